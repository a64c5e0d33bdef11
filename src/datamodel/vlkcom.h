// Vlkcom: the state of the program, one object for the whole run, made of records grouped
// by how long they live.
#pragma once

#include <memory>

#include "toolbox/input_words.h"
#include "datamodel/records_batch.h"
#include "datamodel/records_chain.h"
#include "datamodel/records_run.h"
#include "toolbox/interpreter_state.h"
#include "datamodel/records_derived.h"
#include "datamodel/records_detector.h"
#include "datamodel/records_fit.h"
#include "datamodel/records_fit_run.h"
#include "datamodel/records_install.h"
#include "datamodel/records_latent.h"
#include "datamodel/records_geometry.h"
#include "datamodel/records_physics.h"
#include "datamodel/records_pixe.h"
#include "datamodel/records_sample.h"
#include "datamodel/records_simulation.h"
#include "datamodel/records_sizing.h"
#include "datamodel/records_spectra.h"
#include "datamodel/spectrum_index.h"
#include "datamodel/records_structure.h"
#include "datamodel/synthesis_memory.h"
#include "datamodel/run_constants.h"
#include "platform/platform.h"
#include "toolbox/interpreter.h"
#include "toolbox/random.h"
#include "toolbox/words.h"

namespace vlk {

// The state is split by how long its parts live; Vlkcom derives from the six records, so
// every routine still reaches a member as v.<member> while a fit can copy the part it needs.

// Run-wide settings: installation data, command-line options, control files, the batch.
struct RunSettings {
    RunConstants run_constants;
    Installation installation;
    InputWords input;
    InterpreterState interpreter;
    RunOptions run_options;
    BatchEntry batch_entry;
    McmcSettings mcmc_settings;  // Markov-chain settings of the current sample ("mcmc.bi")
    Sizing sizing;               // sizing variables of the batch and of the current sample
};

// The sample's set-up: what the readers and INIT build once per sample; nothing writes it
// afterwards, a fit only reads it. The tables a fit makes again for its best state are in
// RenewedTables; the angle terms of a fitted angle follow the model in the derived tables;
// which spectra to simulate the fit says in its own fit_flags.
struct SampleSetup {
    GeometrySetup geometry_setup;
    DetectorSetup detector_setup;
    FoilTables foil_tables;
    PileupSetup pileup_setup;
    DsSetup ds_setup;
    SpreadSetup spread_setup;
    SampleElement sample_element;
    SampleMolecule sample_molecule;
    MoleculeFitList molecule_fit_list;
    IsotopeKinematics isotope_kinematics;
    XsecTable xsec_table;
    XsecFit xsec_fit;
    SigmacalcTable sigmacalc_table;
    NrpXsec nrp_xsec;
    StoppingSet stopping_set;
    StoppingFit stopping_fit;
    StragglingTables straggling_tables;
    ThinFilmPs thin_film_ps;
    FitTarget fit_target;
    PixeRecords pixe_records;
    bool operator==(const SampleSetup&) const = default;
};

// The tables a fit makes again between evaluations for the structure it keeps (its best
// state: after the layer searches of a sweep, between temperatures, when a run starts or
// takes a new profile), built first by the sample's set-up; each carries the generation of
// its renewal (datamodel/table_generation.h), by which the tables made from it elsewhere
// (the model's spread tables of each state and thread, a thread's background) know to be
// made again. depth_tables: the straggling and depth-program spread tables, with the
// keyword inputs that shape them (f_depth, cte_depth, depth_mode, the straggling and
// program files): the whole record moved, since the routines that read the inputs are the
// ones that read the tables. ds_tables: what the double-scattering calculation keeps for
// the next one and the generation of the background it adds to each spectrum; its settings
// stay in the set-up (ds_setup).
struct RenewedTables {
    DepthTables depth_tables;
    DsTables ds_tables;
    bool operator==(const RenewedTables&) const = default;
};

// The fitted model (datamodel/fitted_model.h) holds what a fit or a Markov chain moves.

// The work of one evaluation: depth grid, channel buffers, kernels, scratch, hand-offs.
struct SpectrumWork {
    // What the synthesis of each spectrum keeps (datamodel/synthesis_memory.h).
    SynthesisMemories synthesis_memory;
    ChannelWork channel_work;
    ResponseTables response_tables;
    DepthSlab depth_slab;
    GammaThickness gamma_thickness;
    XsecWork xsec_work;
    SmoothingWork smoothing_work;
    ScratchBuffers scratch_buffers;
    SimulationState simulation;
    // The synthesis of a summed spectrum on the channels of its data file: the spectrum whose
    // synthesis runs so now (0: none), and the model it reads, the evaluated model with that
    // spectrum's calibration on those channels (simulation/simulation_driver.cpp).
    int file_synthesis_g = 0;
    FittedModel file_model;
};

// Results of one evaluation: total and partial spectra, figures of merit; and the records
// of the fit and the Markov chain built from them (fit_flags: the spectra to simulate).
struct Results {
    SpectrumSet spectrum_set;
    PartialSpectra partial_spectra;
    TrialState trial_state;
    BestState best_state;
    FitFlags fit_flags;
    GridSearch grid_search;
    FitRunState fit_run;
    McmcSteps mcmc_steps;
    McmcDeltas mcmc_deltas;
    McmcStats mcmc_stats;
};

// The whole state of a run, passed by reference to the routines that read or write it. The
// platform layer (console, log, clock, files, outside programs) hangs off it so that a test
// can hand in a fake one; a copy shares it, so a copy that runs in another thread must not
// print (the objective does not).
struct Vlkcom : RunSettings, SampleSetup, RenewedTables, FittedModel, SpectrumWork, Results {
    Vlkcom() : platform(std::make_shared<Platform>()) {}
    explicit Vlkcom(std::shared_ptr<Platform> p) : platform(std::move(p)) {}

    FittedModel& model() { return *this; }
    const FittedModel& model() const { return *this; }
    SampleSetup& setup() { return *this; }
    const SampleSetup& setup() const { return *this; }
    RenewedTables& renewed() { return *this; }
    const RenewedTables& renewed() const { return *this; }

    std::shared_ptr<Platform> platform;

    // Tables derived from the model (datamodel/records_derived.h): every copy of the state
    // keeps its own, rebuilt by its evaluations when the model values they read have moved.
    DerivedTables derived_tables;

    // The latent-variable model of the Markov chain.
    LatentState latent;
    // Scalars of the sample's Markov chain (proposal scale, sweep results).
    ChainState chain;

    // Current position: sample of the batch, spectrum (geometry) of the sample. The spectrum
    // is chosen by the run drivers only; below them it is an argument.
    int isample = 0;
    SpectrumIndex iong;
};

// The thicknesses of the layers as the synthesis sees them: the model's, or while the
// recursion over gamma-distributed thicknesses runs, its current thickness points (work,
// never written into the model).
inline const FArray<float, 1>& layer_thicknesses(const Vlkcom& v) {
    return v.gamma_thickness.points_on ? v.gamma_thickness.thick_point : v.sample_layer.thick;
}
inline float layer_thickness(const Vlkcom& v, int l) { return layer_thicknesses(v)(l); }

// The toolbox routines work on their own records; a routine that holds the shared state
// calls them through these, on the state's copy of the record.
inline void PARSE(Vlkcom& v) { PARSE(v.input); }
inline void STANDARD_A132(Vlkcom& v) { STANDARD_A132(v.input); }
inline float R(Vlkcom& v) { return R(v.run_constants); }
inline float RGAUSS(Vlkcom& v) { return RGAUSS(v.run_constants); }
inline float RPOISSON(Vlkcom& v, float mean) { return RPOISSON(v.run_constants, mean); }
inline void INIT_FORMULA(Vlkcom& v, std::string& formula,
                         const std::vector<std::string>& var_names, std::string& status) {
    INIT_FORMULA(v.interpreter, formula, var_names, status);
}
inline void RECOG_VARIABLES(Vlkcom& v, const std::string& formula,
                            const std::vector<std::string>& var_names) {
    RECOG_VARIABLES(v.interpreter, formula, var_names);
}
inline float EVALUATE(Vlkcom& v, std::span<const float> values) {
    return EVALUATE(v.interpreter, values);
}
inline void DESTROYFUNC(Vlkcom& v) { DESTROYFUNC(v.interpreter); }

}  // namespace vlk
