// Run options of the whole run: the command line and console answers, the control files
// ("vlk.tcn", "vlk.ord", "non_ruth.cor") and the Markov-chain settings ("mcmc.bi").
// Set once by READTCN before any sample; they hold for the whole batch, except the fit
// switches (restored from their saved copies for every sample) and log_cutoff (raised by
// the annealing).
//
// The grid-size defaults and limits read from "vlk.tcn" (inlays_default, icross_default,
// innstop_default, icross_limit) and nzeta live in Sizing (datamodel/records_sizing.h).
#pragma once

#include <string>

#include "toolbox/farray.h"

namespace vlk {

// Simulated-annealing schedule: one of the five presets, the local-search settings or the
// custom schedule of "vlk.tcn". Options without a schedule leave the values at zero.
struct AnnealSchedule {
    bool operator==(const AnnealSchedule&) const = default;
    float initial_acceptance = 0;  // acceptance probability at the start temperature
    float cooling_c1 = 0;          // cooling factor c0 + c1 * L / lmarkov_max
    float cooling_c0 = 0;
    float lmarkov_a = 0;           // chain length L = int((int(3 a n^2) + b) / m), capped
    float lmarkov_b = 0;
    int lmarkov_max = 0;           // cap of the chain length, at least 1 when read
    float x2_tol = 0;              // relative tolerance of the stop test
    float x2_tol_fine = 0;         // finer tolerance: second stage and local search
    float Tf = 0;                  // final temperature
    float early_stop_fraction = 0; // fraction of L whose accepted moves end a temperature
    float layer_penalty = 0;       // figure of merit times P / (100 - f * layers)
    int run_mode = 0;              // 1 by default: the local grid search follows the annealing
    bool simann_from_prf = false;  // the annealing starts from the profile file
};

struct RunOptions {
    bool operator==(const RunOptions&) const = default;
    RunOptions() {
        command_args.allocate("command_args", 10);
        sample_switches.allocate("sample_switches", 359);
        fit_switches_saved.allocate("fit_switches_saved", 3);
        chpar_default.allocate("chpar_default", 5);
        fit_par_default.allocate("fit_par_default", 5);
        pbp_window.allocate("pbp_window", 2);
    }

    // ---- Command line and console answers.
    // The positional arguments 1..10, each 132 characters (blank when not given).
    FArray<std::string, 1> command_args;
    // Name of the batch file: the batch name as given, with ".spc" appended.
    std::string batch_file;
    // Code of the option character minus that of "0": 0 simulation only (also for p),
    // 1..5 presets, 6 and 9 custom schedule, 72 local search (x).
    int option_number = 0;
    bool local_search = false;
    bool pure_simulation = false;
    // Command character of the handshake file "talk.w": 'r' while a REPEAT run is under way,
    // '0' until one has been read.
    char talk_char = '0';
    bool poisson_noise = false;
    int fit_method = 0;            // 1: simulated annealing (the only optimiser)

    // Figure of merit: normalised or not; plain sum of squares, or log-damped with a cut-off.
    bool x2_normalised = false;
    bool x2_plain = false;
    float log_cutoff0 = 0;         // cut-off given by the user, at least 1
    float log_cutoff0_sq = 0;
    float log_cutoff = 0;          // working cut-off, raised by the annealing
    float log_cutoff_sq = 0;
    float log_cutoff_ref = 0;      // 10: log_cutoff0 is echoed only when it differs

    // Switches from arguments 3 to 7, or from "vlk.tcn" in the custom schedule.
    int max_channels = 0;          // measured spectra with more channels are compressed
    int fwhm_convolution = 0;      // 0/1
    int isotopic_distribution = 0; // 0/1
    int smooth_data = 0;           // 0/1
    int point_by_point = 0;        // 0/1

    // Sample selection: 1 = sample processed, anything else = skipped (samples 1..359).
    FArray<int, 1> sample_switches;
    // Each sample's profile comes from the profile file written for it by an earlier run.
    bool prf_from_batch = false;

    // ---- Annealing schedule.
    AnnealSchedule schedule;

    // ---- Sample model (thicknesses in 1e15 at/cm2).
    float xdminx = 0;              // smallest thickness step, 3..200
    float maxthick = 0;            // largest total thickness, 5000..500000
    float maxthick_copy = 0;       // copy read by the stopping tables
    int nlini = 0;                 // layers of the annealing's initial guess, 10..50

    // ---- Fit switches (0/1) and per-geometry defaults.
    int fit_nlayers = 0;           // 1 forces the two below to 1
    int fit_thickness = 0;
    int fit_composition = 0;
    // The three switches as set here (layers, thickness, composition); copied back into
    // them at the start of every sample.
    FArray<int, 1> fit_switches_saved;
    // Slots 1 gain, 2 offset, 3 unused (0), 4 charge x solid angle, 5 quadratic term.
    FArray<float, 1> chpar_default;  // default change amplitude
    FArray<int, 1> fit_par_default;  // 1: the parameter is fitted by default
    int mspoly_fit = 0;            // fit the multiple-scattering correction polynomials
    float mspoly_step = 0;         // relative band of their first three coefficients
    int ndp_amp_fit = 0;           // move the amplitude of the NDP exponential background
    int ndp_slope_fit = 0;         // move its slope
    float ndp_amp_step = 0;
    float ndp_slope_step = 0;

    // ---- Point-by-point correction profile ("non_ruth.cor").
    int pbp_par = 0;               // element (position in the element list); 0 = none
    std::string pbp_file;          // 12 characters: base of the profile file names
    FArray<int, 1> pbp_window;     // points left out at the start (1) and at the end (2)
};

// Markov-chain error analysis of the current sample ("mcmc.bi"); the per-sample
// initialisation resets these to the values below before reading the file.
struct McmcSettings {
    bool operator==(const McmcSettings&) const = default;
    int mcmc_length = 0;           // transitions of the chain; 0 or less: none
    int bi_search = 0;             // 0 none, 1 depth profile, 2 layer thickness and composition
    int mcmc_fake_data = 0;        // 0: measured spectra; otherwise simulated with Poisson noise
    int mcmc_error_from_data = 1;  // 0: channel variance from the misfit; otherwise from data
    bool bi_mcmc = false;          // the error analysis runs after the fit
    bool bi_profile_search = false;  // the chain also moves the profile
};

}  // namespace vlk
