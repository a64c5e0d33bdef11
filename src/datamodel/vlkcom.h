// Vlkcom: the shared state of the program, one object for the whole run, passed by
// reference to every routine that reads or writes it. Its members are the records of the
// data model; the platform layer (console, log, clock, files, outside programs) hangs off
// it so that a test can hand in a fake one.
#pragma once

#include <memory>

#include "toolbox/input_words.h"
#include "datamodel/records_batch.h"
#include "datamodel/records_run.h"
#include "toolbox/interpreter_state.h"
#include "datamodel/records_detector.h"
#include "datamodel/records_fit.h"
#include "datamodel/records_install.h"
#include "datamodel/records_geometry.h"
#include "datamodel/records_physics.h"
#include "datamodel/records_pixe.h"
#include "datamodel/records_sample.h"
#include "datamodel/records_simulation.h"
#include "datamodel/records_sizing.h"
#include "datamodel/records_spectra.h"
#include "datamodel/records_structure.h"
#include "datamodel/run_constants.h"
#include "platform/platform.h"
#include "toolbox/interpreter.h"
#include "toolbox/random.h"
#include "toolbox/words.h"

namespace vlk {

struct Vlkcom {
    Vlkcom() : platform(std::make_unique<Platform>()) {}
    explicit Vlkcom(std::unique_ptr<Platform> p) : platform(std::move(p)) {}

    std::unique_ptr<Platform> platform;

    RunConstants run_constants;
    Installation installation;
    InputWords input;
    InterpreterState interpreter;

    // Run options (command line, control files) and the batch tables.
    RunOptions run_options;
    BatchEntry batch_entry;
    // Markov-chain settings of the current sample ("mcmc.bi").
    McmcSettings mcmc_settings;

    // Sizing variables of the batch and of the current sample.
    Sizing sizing;

    // The sample as its structure file describes it (not allocated: fixed sizes).
    Sample sample;

    // Per-sample records, allocated by ALLOC_VARS_1 and ALLOC_VARS_2 and released by
    // DEALLOC_VARS, as their lists say (datamodel/sample_arrays.h).
    GeometrySetup geometry_setup;
    GeoParams geo_params;
    DetectorSetup detector_setup;
    FoilTables foil_tables;
    PileupSetup pileup_setup;
    DsSetup ds_setup;
    SpreadSetup spread_setup;
    ResponseTables response_tables;
    SampleElement sample_element;
    SampleLayer sample_layer;
    GammaThickness gamma_thickness;
    SampleMolecule sample_molecule;
    SampleSubmolecule sample_submolecule;
    MoleculeFitList molecule_fit_list;
    IsotopeKinematics isotope_kinematics;
    XsecTable xsec_table;
    XsecWork xsec_work;
    XsecFit xsec_fit;
    SigmacalcTable sigmacalc_table;
    NrpXsec nrp_xsec;
    StoppingSet stopping_set;
    StoppingFit stopping_fit;
    StragglingTables straggling_tables;
    DepthTables depth_tables;
    MsPoly ms_poly;
    ThinFilmPs thin_film_ps;
    SpectrumSet spectrum_set;
    PartialSpectra partial_spectra;
    ChannelWork channel_work;
    DepthSlab depth_slab;
    FitTarget fit_target;
    SmoothingWork smoothing_work;
    ScratchBuffers scratch_buffers;
    TrialState trial_state;
    BestState best_state;
    GridSearch grid_search;
    McmcSteps mcmc_steps;
    McmcDeltas mcmc_deltas;
    McmcStats mcmc_stats;
    PixeRecords pixe_records;
    SimulationState simulation;

    // Current position: sample of the batch, spectrum (geometry) of the sample.
    int isample = 0;
    int iong = 0;
};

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
