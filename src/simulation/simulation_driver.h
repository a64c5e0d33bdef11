// The simulation of a sample's spectra: the layer compositions brought up to date, the
// dispatch of each spectrum to the synthesis of its technique, and the sums of spectra
// linked into another.
#pragma once

#include <functional>

#include "datamodel/spectrum_evaluation.h"
#include "datamodel/vlkcom.h"

namespace vlk {

// Whether a layer of the sample has a gamma-distributed thickness (its spectra are then
// averaged over thickness points).
bool any_gamma_layer(const FittedModel& model);

// The evaluation of a sample's spectra as a view: the run settings, the set-up, the tables
// the fit renews, the model and the latent switches are read as const; the work, the tables
// derived from the model, the results and the partial spectra are written. A thread that
// owns a work, derived tables and results evaluates a model of its own on a set-up and
// renewed tables it shares with other threads.
struct SampleObjective {
    const RunSettings& run;
    const SampleSetup& setup;
    const RenewedTables& renewed;
    const FittedModel& model;
    const LatentState& latent;
    int isample;
    SpectrumWork& work;
    DerivedTables& derived;
    SpectrumSet& spectra;
    PartialSpectra& partials;

    // The view of spectrum g.
    SpectrumEvaluation spectrum(int g) const {
        return {run, setup, renewed, model, latent, isample, g, work, derived, spectra, partials};
    }
};

// The sample's evaluation on the state v.
inline SampleObjective sample_objective(Vlkcom& v) {
    return {v, v, v, v, v.latent, v.isample, v, v.derived_tables, v.spectrum_set, v.partial_spectra};
}

// What the caller's state lends the evaluation of its view besides the view's own records:
// the platform the count of the spectrum and thickness-point threads is read from (their
// pools are the view's work), and the run's random sequence that Poisson noise draws from
// (the view's run settings are const: the noise is the one synthesis step that writes them).
struct CallerResources {
    Platform& platform;
    RandomSeeds& random;
};

// Those of the state v.
inline CallerResources caller_resources(Vlkcom& v) { return {*v.platform, v.run_constants}; }

// What the caller's state adds around the syntheses of its view, with what it lends beyond
// the view (CallerResources): after each synthesis of spectrum g, the Poisson noise drawn
// from the run's random sequence (when `noise`) and the final synthesis's depth profiles
// (changes_direction: a reaction spectrum whose detected energy changes direction with
// depth, of which no profile is made); the noise alone of spectrum g (`noise`), drawn on a
// spectrum averaged over the thickness points of layers of gamma-distributed thickness once
// the average is made (the points' syntheses draw none); and the combinations of thickness
// points of a spectrum (g = 0: of every spectrum) handed to threads, true when they ran
// there. A view evaluated on its own records (a thread's) has none of them.
struct StateSteps {
    std::function<void(int g, bool changes_direction, bool noise)> after_synthesis;
    std::function<void(int g)> noise;
    std::function<bool(int g)> thickness_points_in_threads;
};

// The synthesis of spectrum g by its technique on the view, then the caller's state steps
// after it; `noise` false for the synthesis at one thickness point of an average, whose
// noise is drawn on the average.
void synthesis_with_steps(const SampleObjective& ob, int g, const StateSteps& steps, bool noise = true);

// The spectra flagged in `recalc` simulated on the view, then every linked spectrum added into
// its target and the windows' first fitted channels set: what CALC_TOTSPC does, for the
// evaluations that may run in threads (simulation/spectrum_workers.h: no final synthesis, no
// latent model, no verbose dumps, no noise, no stopping-curve fit). Layers of
// gamma-distributed thickness are averaged over their thickness points serially.
void simulate_flagged(const SampleObjective& ob, const FArray<bool, 1>& recalc);

// The flagged spectra simulated on the view, one after the other, each followed by the
// caller's state steps: by its technique, or averaged over the thickness points of layers of
// gamma-distributed thickness. The compositions are made before; nothing is linked.
void simulate_flagged_spectra(const SampleObjective& ob, const FArray<bool, 1>& recalc, const StateSteps& steps = {});

// Simulates the spectra flagged in `recalc` on the view (in the spectrum threads when that
// pays, else one after the other with the caller's steps: noise, depth profiles, the
// thickness points' threads), then adds every linked spectrum into its target
// (link_flagged). Writes the view's work, derived tables and results, and draws the noise
// from the caller's random sequence.
void CALC_TOTSPC(const SampleObjective& ob, const FArray<bool, 1>& recalc, const CallerResources& res);

// The same on the state v, for its flags fit_flags.recalc. v.iong is kept.
void CALC_TOTSPC(Vlkcom& v);

// The caller's steps (StateSteps) on the view ob: the noise and profiles after each
// synthesis, and the thickness points' threads when `point_threads`. The steps refer to ob
// and res, which must outlive them.
StateSteps state_steps(const SampleObjective& ob, const CallerResources& res, bool point_threads);
StateSteps state_steps(SampleObjective&&, const CallerResources&, bool) = delete;
StateSteps state_steps(const SampleObjective&, CallerResources&&, bool) = delete;

// What the caller adds to the synthesis of spectrum ev.g made on its view: the noise, drawn
// from `random` when `noise`, and the depth profiles of a backscattering, recoil or reaction
// spectrum.
void state_after_synthesis(const SpectrumEvaluation& ev, RandomSeeds& random, bool changes_direction, bool noise);

// The noise of a backscattering, recoil or reaction spectrum ev.g alone, drawn from `random`.
void state_noise(const SpectrumEvaluation& ev, RandomSeeds& random);

// After the flagged spectra are simulated: their windows' first fitted channels, and each
// linked one added into its target.
void link_flagged(const SampleObjective& ob, const FArray<bool, 1>& recalc);

// Simulates every spectrum of the sample; in the spectrum threads when every spectrum is
// flagged in recalc and the threads pay (simulation/spectrum_workers.h).
void CALC_FUNCTION(Vlkcom& v);

// Simulates spectrum g only; the one-argument form simulates the state's current spectrum.
void CALC_FUNCTION_IONG(Vlkcom& v, int g);
void CALC_FUNCTION_IONG(Vlkcom& v);

// The synthesis of spectrum g on the state's view, with the state's steps after each
// synthesis: by its technique, or averaged over the thickness points when layers have a
// gamma-distributed thickness, the points run serially (the caller's share of the spectrum
// threads runs through it; CALC_TOTSPC, CALC_FUNCTION and CALC_FUNCTION_IONG hand the points
// to threads when that pays: simulation/gamma_threads.h).
void simulate_spectrum(Vlkcom& v, int g);

// The synthesis of spectrum ev.g by its technique, with the layer thicknesses as they stand,
// on the evaluation's view: the tables derived from the model brought up to date, then the
// depth grid and the spectrum; set-up, model and run settings are only read, the work, the
// derived tables and the spectrum's result slot are written. Returns true for a reaction
// spectrum whose detected energy changes direction with depth (no depth profile can be made
// of it). The spectrum threads run it on their own work.
bool simulate_technique(const SpectrumEvaluation& ev);

}  // namespace vlk

