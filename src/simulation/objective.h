// The objective function of the fit: the flagged spectra simulated again, a figure of
// merit per spectrum against the fit targets, the penalty on the number of layers, and
// the sum over the spectra fitted in their own right.
#pragma once

#include "datamodel/spectrum_evaluation.h"
#include "datamodel/vlkcom.h"
#include "simulation/simulation_driver.h"

namespace vlk {

// What the objective reads besides the set-up and the model that a fit changes while threads
// evaluate models on a set-up they share: the spectra to simulate again, the cut-off of the
// damped figure and the layer penalty's reference. They are handed to the objective, not
// read from the set-up or the work.
struct ObjectiveFlags {
    const FArray<bool, 1>& recalc;
    float log_cutoff_sq = 0;
    float layer_penalty_ref = 0;
};

// The flags of the state v as they stand.
inline ObjectiveFlags objective_flags(const Vlkcom& v) {
    return {v.fit_flags.recalc, v.run_options.log_cutoff_sq, v.simulation.layer_penalty_ref};
}

// Simulates what is flagged and returns the figure of merit of the current sample: the
// state's adapter. The simulation (CALC_TOTSPC) runs on the state's view with what the state
// lends beyond it (the platform of the spectrum and thickness-point threads, the run's
// random sequence for the noise); the figures are those of the view form below
// (sample_figures).
void NXRIDODA(Vlkcom& v, float& x2);

// The same on the view, for the evaluations that may run in threads
// (evaluation_may_run_in_threads): the flagged spectra simulated (layers of gamma-distributed
// thickness averaged over their thickness points serially), the linked ones added, then the
// figures. Writes only the view's work, derived tables, results and partial spectra.
float NXRIDODA(const SampleObjective& ob, const ObjectiveFlags& flags);

// The figures of merit of the flagged spectra (with the layer penalty) into chig, and their
// sum over the spectra fitted in their own right; the spectra already simulated.
float sample_figures(const SampleObjective& ob, const ObjectiveFlags& flags);

// Figure of merit of the evaluated spectrum from its totspc column (or its PIXE lines) into
// its slot chig(g): plain squares, or damped logarithmically above log_cutoff_sq. Reads the
// set-up, the model and the run settings as const; writes the slot and the work's npts_x2.
void spectrum_figure_plain(const SpectrumEvaluation& ev);
void spectrum_figure_log(const SpectrumEvaluation& ev);

// The same for spectrum ispec of the state.
void CALC_IONG_PURE(Vlkcom& v, int ispec);
void CALC_IONG_LOG(Vlkcom& v, int ispec);

// Flags for recalculation the spectra linked to spectrum ispec.
void CHECK_RECALC_IONG(Vlkcom& v, int ispec);

// Figure of merit of the stopping-fit mode.
void X2_FITSC(Vlkcom& v, float& x2);

}  // namespace vlk
