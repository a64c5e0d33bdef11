// Layers with gamma-distributed thickness: a spectrum is simulated once per combination of
// thickness points of those layers and the runs are added with the probability of the
// combination, so the result is the average over the distribution.
#pragma once

#include <functional>

#include "datamodel/vlkcom.h"

namespace vlk {

// Thickness range of a layer of nominal thickness t (1e15 at/cm2) and gamma shape a, rate
// b that leaves the tail probability p out on each side; a failed inversion gives 0 below
// and 2 t / b above.
void gamma_thickness_bounds(float a, float b, float t, float p, float& lo, float& hi);

// thick0 and the work thicknesses thick_point = the model's thickness of every layer, which
// the synthesis reads from then on (points_on); clears the accumulators of spectrum g.
void INITIALISEVARS_GAMMA_IONG(Vlkcom& v, int g);

// Calls leaf(w) at every combination of thickness points of layers ilay .. 1, in the order
// the recursion runs them, with the work thicknesses (thick_point) set to the combination
// and w its probability. Called with nlay after INITIALISEVARS_GAMMA_IONG.
void for_each_thickness_combination(Vlkcom& v, int ilay, const std::function<void(float)>& leaf);

// The synthesis at one combination of thickness points: of spectrum g, or for g = 0 of every
// spectrum of the sample after the layer compositions are rebuilt for the combination.
void simulate_thickness_point(Vlkcom& v, int g);

// Adds the spectra that the synthesis of one combination left in `from` (spectrum g, or
// every spectrum for g = 0) into the accumulated spectra of `to`, with weight w. `from`
// holds the same sample as `to`: `to` itself, or a copy that simulated the combination.
void accumulate_thickness_points(const Vlkcom& from, Vlkcom& to, int g, float w);
// The same from the result records a thread's synthesis of the combination wrote.
void accumulate_thickness_points(const SpectrumSet& spectra, const PartialSpectra& partials, Vlkcom& to, int g,
                                 float w);

// Runs the thickness points of layers ilay .. 1 and, at the leaves, the synthesis of
// spectrum g, accumulated with the weight of the combination. Called with nlay.
void RECURSIVECALL_CALC_FUNCTION_IONG(Vlkcom& v, int g, int ilay);

// The same for every spectrum of the sample at once: at each leaf the layer compositions
// are rebuilt and every spectrum is simulated and accumulated. Called with nlay.
void RECURSIVECALL_CALC_FUNCTION(Vlkcom& v, int ilay);

// The synthesis reads the model's thicknesses again; the accumulated spectra of spectrum g
// become its simulated spectra.
void CLOSEVARS_GAMMA_IONG(Vlkcom& v, int g);

}  // namespace vlk
