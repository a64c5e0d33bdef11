// The sums of the recorded main-chain states from which the means and standard deviations
// of every sampled quantity are made.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Row of erc/erc2 that holds, in the layer search, the amount of each molecule (1e15
// at/cm2) between the surface and the deepest depth the spectra of the state probe. It lies
// beyond every layer row (at most maxlay, 100).
inline constexpr int kSampleTotalsRow = 500;

// Adds the current state of the sample to the accumulators of mcmc_stats: the fitted
// stoichiometries, sub-molecule fractions and densities, the depth profile on the 500-bin
// grid (depth-profile search) or the concentrations and thickness of every layer, the
// molecule totals down to the probed depth and that depth (layer search), the fitted
// stopping curve, the fitted cross-section points and the roughness parameters in use.
// Every value v adds v and v*v, both in double, to its sum and its sum of squares, so that
// a quantity that never changes has a deviation of 0. The totals reach the deepest depth the
// spectra of the state probe, found from the state as the result files find it
// (state_probed_depth: whatever channels the state's last synthesis worked on, and
// whichever state it was of).
void ERMEDAV(Vlkcom& v);

// ERMEDAV with the deepest probed depth of the state given (1e15 at/cm2; infinity: the
// spectra see the whole sample).
void ERMEDAV(Vlkcom& v, float probed_depth);

}  // namespace vlk
