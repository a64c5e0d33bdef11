// What the Markov chain needs before its first step: cleared accumulators, the 500-bin depth
// grid on which the sampled depth profiles are averaged, room for the chain to change the
// layer structure (a thicker last layer, layers split into sublayers), and the step sizes of
// the fitted stopping coefficients and cross-section points.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Number of bins of the averaged depth profile.
inline constexpr int kDepthBins = 500;

// The chain averages depth profiles (depth-profile search): the number of layers may change,
// or "mcmc.bi" asked for a profile search.
bool depth_profile_search(const Vlkcom& v);
// The chain averages layer by layer (layer search): the number of layers is fixed and
// thicknesses or compositions are fitted, or "mcmc.bi" asked for a layer search; never
// together with the depth-profile search.
bool layer_search(const Vlkcom& v);

// The depth of each of the 500 bins (mcmc_stats.xerc) for the layers thick(1..nlay), whose
// last layer has already been thickened: every layer gets 500 div nlay bins spread evenly
// over it, except that the first third of the last layer's bins spans the thickness of the
// layer above it (at least the mean layer thickness), the rest the last layer; the bins left
// over continue beyond the sample with the last layer's spacing.
void fill_depth_grid(Vlkcom& v);

// Prepares the current sample for the chain; the driver has kept the fitted state with
// SAVE_ABSMIN just before. Sets var (0.005, or 0.1 with a fixed number of layers), zeroes the
// accumulators of the quantities the chain will sum, frees the depth windows of molecules
// present in the deepest layer when thicknesses are fitted, and, when the number of layers
// may change, thickens the last layer by a fifth of the total, builds the depth grid and
// splits every layer into sublayers (two unless roughness is on or there are too many layers;
// the smallest layer thickness follows). Tunes the stopping-coefficient steps and sets the
// cross-section point steps to 5 % of their values. Refreshes layer_penalty_ref.
void MCMC_INI_MCMC(Vlkcom& v);

// Tunes grid_search.dmcoeff(1..8) so that one step of each fitted stopping coefficient,
// the others at their fitted values, changes the stopping curve of the beam leg by 2.5 % to
// 10 % at its worst point (random factors from R), then limits each step to 0.5 % .. 50 %
// of its coefficient and to 100.
// Points where the reference curve is 0 are not compared; a coefficient whose step does not
// settle within a bounded number of trials keeps its last trial step; a step never ends 0.
// The fitted coefficients and their table are left as they were on entry.
void DETERMINE_DMCOEFF(Vlkcom& v);

}  // namespace vlk
