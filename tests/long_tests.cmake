# Read by ctest after the test programs' lists: the tests known to take longest under the
# sanitizers start first, longest first, so that a run with a cold cost record (a fresh
# clone, as CI has) does not end with one of them running alone. Costs above the whole runs
# on mutated examples (1000) start before them. ctest passes over a name it does not know.
foreach(entry IN ITEMS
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
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 cost)
  set_tests_properties("${name}" PROPERTIES COST ${cost})
endforeach()
