# Read by ctest after the test programs' lists: the tests known to take longest under the
# sanitizers start first, longest first, so that a run with a cold cost record (a fresh
# clone, as CI has) does not end with one of them running alone. Costs above the whole runs
# on mutated examples (1000) start before them. ctest passes over a name it does not know.
set(vlk_test_costs
    # the tests that run threads (test_threads): already first (2000), longest first
    AnnealThreads.OwnObjectiveFitInFourThreadsCopiesNoStateAndEqualsTheSerialFit:3100
    AnnealThreads.FitInFourThreadsEqualsTheSerialFit:3000
    GammaPointThreads.PointsInThreadsGiveTheSerialResultsBitForBit:2900
    ChainThreads.ChainOfThreeSpectraInThreeThreadsEqualsTheSerialChain:2800
    FitSpectrumThreads.FitWithSetupMovesInThreeThreadsEqualsTheSerialFit:2700
    AnnealThreads.ModelOnlyReplicasEvaluateEveryMoveKindAsTheChainAndARestoreDo:2600
    AnnealThreads.StartTemperatureMovesInFourThreadsEqualTheSerialOnes:2500
    AnnealThreads.GridSearchWithStatesEvaluatedAheadEqualsTheSerialOne:2450
    AnnealThreads.HeldThreadsNeitherHoldTheChainNorMixUpTheBatches:2400
    # the others of half a minute and more
    FitSetup.AnnealingRenewsItsTablesOutsideTheSetUp:1950
    Objective.LeavesModelAndSetUpAloneAndRepeatsBitForBit:1900
    SynthesisMemory.SetUpAndModelAreThoseOfBeforeTheFirstEvaluationAfterEveryEvaluation:1800
    BadSampleInput.EndsTheRunNamingTheFileAndWritesNoResult:1700
    DoubleScatteringErda.ContributionsAddUpToTheSpectrumAndFillTheExtendedFile:1600
    SimulateSpectrum.TakesTheSpectrumFromItsArgumentNotFromTheState:1500)

# The long numeric runs: whole fits and annealings, chains, walks of many accepted moves, the
# REPEAT sessions of every technique. They are labelled "long": the strict build (scripts/test
# with VLK_STRICT) leaves them out, as the sanitizers find little in them that the readers'
# tests, the short whole runs of every technique and the ThreadSanitizer stage do not find
# already, while they took over half of its test time; the optimised build runs them, and the
# ThreadSanitizer build those that run threads. (The whole runs on mutated examples are
# labelled where they are made, tests/CMakeLists.txt.) ctest -N -L long lists them.
set(vlk_long_tests
    # test_threads: fits, a grid search and a chain in threads against the serial ones
    AnnealThreads.FitInFourThreadsEqualsTheSerialFit
    AnnealThreads.GridSearchWithStatesEvaluatedAheadEqualsTheSerialOne
    FitSpectrumThreads.FitWithSetupMovesInThreeThreadsEqualsTheSerialFit
    ChainThreads.ChainOfThreeSpectraInThreeThreadsEqualsTheSerialChain
    # fits and annealings of a whole sample
    FitSetup.AnnealingRenewsItsTablesOutsideTheSetUp
    FigureOfMerit.AWindowEndingOnCountsFitsTheTruthAndTheFitsFigureIsTheWrittenOne
    FigureOfMerit.PrintedFigureIsThatOfTheWrittenSpectrumWhicheverRunWroteIt
    DoubleScatteringFit.FiguresOfTheFitAndOfTheSpectrumWrittenAgree
    DoubleScatteringFit.AnAngleFitsFinalStateIsThatOfASimulationOfTheState
    AngleFit.FigureWithoutDoubleScatteringIsThePartialOfTheStateReached
    AngleFit.RecoilsBehindAFoilFollowTheFittedAngle
    DoubleScatteringFit.NumericGridSwitchFollowsTheFittedExit
    CompressedSpectra.AnOffsetFittedOnSummedChannelsIsTheFilesOffset
    NrpScanFit.BeamEnergyOffsetOfTheWholeScanIsFitted
    NrpScanFit.BeamSpreadIsFitted
    NrpScanFit.OffsetOfAnAveragedScanIsFoundBeforeTheLayersBendToIt
    # two whole runs of the recoil example with other foils (7 s under the sanitizers)
    ErdaExample.AFoilThatLetsTheScatteredBeamThroughIsSaid
    # nine whole runs of four spectra (the summing path runs in the program's other tests)
    CompressedSpectra.SummedChannelsMatchTheSimulationOfTheSummedSpectrum
    DoubleScatteringBinning.CountsFollowTheSampleNotTheChannels
    # whole runs at three thickness steps, the finest near 15 s a run with double scattering
    # (passed under the sanitizers: 3 minutes for the single scattering alone)
    ThicknessStepGridRun.SmallestStepSimulatesAsTheDefaultStep
    ThicknessStepGridRun.SmallestStepSimulatesTheDoubleScatteringAsTheDefaultStep
    DoubleScatteringBinning.EveryPresetKeepsTheSubstrateUnderAHeavyFilm
    DoubleScatteringSetUp.SummedChannelsUnfoldedRunAndReport
    # whole runs of every double-scattering preset against the two-event integration, and
    # the integration on a grid twice as fine (those skipped until the geometry of the
    # calculation is mended are listed too)
    TwoEventIntegral.DoubleScatteringUnderAGoldFilmIsConverged
    DsOracleRun.SingleScatteringIsTheIntegrationsInEverySetUpForm
    DsOracleRun.PresetsForProtonsAtNormalIncidence
    DsOracleRun.PresetsUnderALightFilmOnAHeavySubstrate
    DsOracleRun.PresetsAtNormalIncidenceUnderPlatinum
    DsOracleRun.PresetsAtNormalIncidenceWrittenAsGeneral
    DsOracleRun.PresetsTiltedIbm
    DsOracleRun.PresetsTiltedGeneralInThePlaneOfIncidence
    DsOracleRun.PresetsGeneralOutOfThePlaneOfIncidence
    DsOracleRun.PresetsCornell
    DsOracleRun.PresetsGrazingExit
    DsOracleRun.PresetsForwardGeneral
    DoubleScatteringGeometry.OneSetUpGivesOneBackgroundInEveryForm
    DoubleScatteringGeometry.EveryFormAndMirrorImageOfASetUpGivesOneBackgroundAndOneSetting
    DoubleScatteringGeometry.AnErdaSetUpWrittenInEitherFormGivesOneBackground
    # three whole fits by the local search and four simulations of a small Au on Si sample
    GeneralAnglesFitRun.FittedAnglesFormASetUpWithinTheirAmplitudes
    # three whole fits at angles line 7 refuses beyond their ends, each run again alone
    Line7EdgesFitRun.FitsWhoseAmplitudesReachRefusedAnglesEndOnSetUpsLine7Takes
    # two whole fits of the angle and the charge by the local search, each run again alone
    AngleXsecFitRun.FitOfTheAngleEndsOnItsStatesFigureAndTheTruthsCharge
    # a whole fit at a grazing exit
    GrazingExitFitRun.TheFitsFigureIsThatOfTheSpectrumItWrites
    # three whole fits of a beam energy behind a beam foil, alone and beside a proton
    # spectrum, each run again alone
    BeamFoilBesideRun.FittedEnergyInFrontOfTheFoilIsTheOneARunOfItTakesWhicheverSpectrumIsFirst
    # three whole fits of the beam energy (one behind a beam foil), each run again alone
    BeamEnergyReachRun.FittedBeamEnergiesAreOnesLine4TakesAndRunsOfThemGiveTheFitsFigure
    BeamEnergyReachRun.FitsOverATableEndOnTheFigureOfARunOfTheirState
    BeamEnergyReachRun.AResonanceScanFitEndsOnTheFigureOfARunOfItsOffset
    # a whole fit of the quadratic calibration term, run again alone
    QuadraticCalibrationRun.FitOfTheTermEndsOnTheFigureOfARunOfItsState
    # three whole fits of the detector resolution, each run again alone
    ResolutionFitRun.ConstantTermBesideAnEnergyTermFitsAndARunOfItsStateGivesItsFigure
    # several whole simulations of each of three samples, compared bit for bit
    NotProbedLayer.ChangesNoWindowChannel
    # whole evaluations of the examples repeated in other orders, threads or spectra and
    # compared bit for bit: a minute each under the sanitizers; AddressSanitizer sees the same
    # evaluations in the shorter tests, and ThreadSanitizer runs the threaded ones
    SimulateSpectrum.TakesTheSpectrumFromItsArgumentNotFromTheState
    Objective.LeavesModelAndSetUpAloneAndRepeatsBitForBit
    SynthesisMemory.SetUpAndModelAreThoseOfBeforeTheFirstEvaluationAfterEveryEvaluation
    AnnealThreads.EvaluationOfAModelDoesNotDependOnTheEvaluationsBeforeIt
    AnnealThreads.ModelOnlyReplicasEvaluateEveryMoveKindAsTheChainAndARestoreDo
    AnnealThreads.StartTemperatureMovesInFourThreadsEqualTheSerialOnes
    AnnealThreads.FitThatAcceptsMostMovesUphillAndDownhillEqualsTheSerialFit
    GammaPointThreads.PointsInThreadsGiveTheSerialResultsBitForBit
    # five examples set up again with rough interfaces and thick foils, each cut at its depth
    ProbedDepthCut.RoughInterfacesAndThickFoilsLeaveTheWindowsAsTheyAre
    # six whole runs: a rough sample and one behind a thick foil, whole and cut
    CutIdentityRun.CutAtThePrintedDepthTheWindowKeepsItsCounts
    CutIdentityRun.CutAnywhereBelowThePrintedDepthTheShiftAndThePartialStay
    # a walk of accepted moves, each model evaluated twice
    WorkReuse.EveryModelOfAWalkOfAcceptedMovesGivesTheFiguresOfAFreshWork
    # REPEAT sessions of every technique (the RBS and NDP examples' run in every build)
    RepeatGeometry.EditsOfOtherTechniquesGiveTheFilesOfAFreshSession
    # skipped in any build without optimisation (their own check): left out of the strict
    # build, they do not make their fixtures' whole runs there for nothing
    ChainRoughnessRun.Model4RoughnessIsSampledAndReportedUnderHeadings
    ChainRoughnessRun.Model1RoughnessIsSampledAndReportedUnderHeadings
    ChainScanComposition.ScanAloneMovesEveryFilmConcentrationByItsCountingStatistics
    FigureOfMerit.AnnealingPrintsTheFigureOfTheWrittenSpectrum
    FigureOfMeritJoint.EachSpectrumOfAJointFitPrintsTheFitsFigureAsItsOwn
    LocalSearchFit.AnnealingFromAnEvenGuessFitsTheAuPeak
    LocalSearchFit.SlowerAnnealingRecoversTheAuAndOxideAmounts
    LocalSearchFit.MarkovChainGivesTheAuThicknessSpreadOfCountingStatistics
    LocalSearchFit.MarkovChainOnFakeDataSamplesAroundTheFit
    NrpExample.JointRunWindowsOfTheScan
    ProbedTotalsRun.PresetAnnealingAndChainHoldingItsTwentyLayers
    RoughTotalsRun.ChainWithAFittedRoughnessTotalsAddUpToTheProbedDepth
    # the same path as the model-4 NiSi case, which runs in every build
    RoughTotalsRun.SimulatedTotalsAddUpToTheProbedDepthWithModel1AndUnderAu
    # the set-ups of the EBS (an R33 table) and ERDA (a foil) examples and of a double-
    # scattering background: seconds each under the sanitizers; the other RBS cases run in
    # every build
    ChainOnTheFitsState.EbsErdaAndDoubleScatteringTotalsReachTheDepthOfTheResultFiles
    RecoilTotalsRun.ChainOfRbsWithErdaCountsTheSubstrateDownToTheProbedDepth
    RefusalPlaces.SetUpsThatWouldSimulateNothingOrExtrapolate
    RoughFit.GammaThicknessesFitTheMeasuredSpectrumBetterThanSmoothLayers
    SyntheticNoise.LayerOfGammaDistributedThicknessHasThePoissonVariance
    SyntheticNoise.PureSimulationDrawsItAfterItsOwnPileUp
    DoubleScattering.ThickGoldAddsAFewPerCentBelowTheEdgeAndNothingAbove)

# cmake/gtest_groups.cmake reads the two lists when it makes a program's tests: each case
# named in them is a test of its own under its own name, the others run a suite's cases
# together.
if(VLK_TEST_LISTS_ONLY)
  return()
endif()
foreach(entry IN LISTS vlk_test_costs)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 cost)
  set_tests_properties("${name}" PROPERTIES COST ${cost})
endforeach()
foreach(name IN LISTS vlk_long_tests)
  set_tests_properties("${name}" PROPERTIES LABELS long)
endforeach()
