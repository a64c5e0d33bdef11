// Layers with gamma-distributed thickness: a spectrum is simulated once per combination of
// thickness points of those layers and the runs are added with the probability of the
// combination, so the result is the average over the distribution.
#pragma once

#include <functional>

#include "datamodel/vlkcom.h"
#include "simulation/simulation_driver.h"

namespace vlk {

// Thickness range of a layer of nominal thickness t (1e15 at/cm2) and gamma shape a, rate
// b that leaves the tail probability p out on each side; a failed inversion gives 0 below
// and 2 t / b above.
void gamma_thickness_bounds(float a, float b, float t, float p, float& lo, float& hi);

// The recursion runs on the view of the sample's evaluation (simulation_driver.h): the run
// settings, the set-up and the model are read as const, and the thickness points go into the
// view's work (gamma_thickness.thick_point, read by the synthesis while points_on is set),
// never into the model; the accumulated spectra are the view's results. The caller's
// state, when it runs the recursion, adds its own steps after each synthesis (StateSteps).

// thick0 and the work thicknesses thick_point = the model's thickness of every layer, which
// the synthesis reads from then on (points_on); clears the accumulators of spectrum g.
void INITIALISEVARS_GAMMA_IONG(const SampleObjective& ob, int g);

// Calls leaf(w) at every combination of thickness points of layers ilay .. 1, in the order
// the recursion runs them, with the work thicknesses (thick_point) set to the combination
// and w its probability. Called with nlay after INITIALISEVARS_GAMMA_IONG.
void for_each_thickness_combination(const SampleObjective& ob, int ilay, const std::function<void(float)>& leaf);

// The synthesis at one combination of thickness points: of spectrum g, or for g = 0 of every
// spectrum of the sample after the layer compositions are rebuilt for the combination; each
// synthesis followed by the caller's state steps, if any.
void simulate_thickness_point(const SampleObjective& ob, int g, const StateSteps& steps = {});

// Adds the spectra that the synthesis of one combination left in `spectra` and `partials`
// (spectrum g, or every spectrum for g = 0) into the accumulated spectra of the view `to`,
// with weight w: the view's own results, or those of a thread that simulated the
// combination.
void accumulate_thickness_points(const SpectrumSet& spectra, const PartialSpectra& partials, const SampleObjective& to,
                                 int g, float w);

// Runs the thickness points of layers ilay .. 1 and, at the leaves, the synthesis of
// spectrum g, accumulated with the weight of the combination. Called with nlay.
void RECURSIVECALL_CALC_FUNCTION_IONG(const SampleObjective& ob, int g, int ilay, const StateSteps& steps = {});

// The same for every spectrum of the sample at once: at each leaf the layer compositions
// are rebuilt and every spectrum is simulated and accumulated. Called with nlay.
void RECURSIVECALL_CALC_FUNCTION(const SampleObjective& ob, int ilay, const StateSteps& steps = {});

// The synthesis reads the model's thicknesses again; the accumulated spectra of spectrum g
// become its simulated spectra.
void CLOSEVARS_GAMMA_IONG(const SampleObjective& ob, int g);

// The whole average of spectrum g (or, for g = 0, of every spectrum of the sample) over the
// combinations of thickness points: the accumulators cleared, every combination simulated
// and added (by the caller's threads when its steps hand them there, else serially), and
// the averages made the simulated spectra, which then receive the caller's noise (its steps'
// `noise`; the points' syntheses draw none). However it ends, a failure inside included, the
// synthesis reads the model's thicknesses again.
void simulate_thickness_points(const SampleObjective& ob, int g, const StateSteps& steps = {});

}  // namespace vlk
