// One sweep of the Markov chain over the fitted parameter groups: each group (or block of a
// group) gets a random proposal, what it affects is simulated again, and the Metropolis rule
// at unit temperature accepts it (the group's values become the trial snapshot) or rejects
// it (the group's values come back from the snapshot).
#pragma once

#include <functional>
#include <string_view>

#include "datamodel/vlkcom.h"
#include "fit/gridls.h"

namespace vlk {

// What the sweep evaluates and calls. Empty members mean the sample's own: the figure of
// merit of sample_figure_of_merit (NXRIDODA over the spectra marked in recalc), and no
// re-estimation of step lengths after an accepted layer merge. `after_merge` runs once after
// a merge pass accepted a join while the previous per-layer pass had accepted nothing; the
// chain hands in the latent re-estimation of the thickness steps (when thicknesses are
// fitted) and of the concentration steps (when compositions are fitted). Tests inject
// their own figure of merit.
struct SweepHooks {
    FigureOfMerit fom;
    std::function<void(Vlkcom&)> after_merge;

    float evaluate(Vlkcom& v) const;
};

// The Metropolis rule at unit temperature: a figure not above x2_old always passes, a worse
// one with probability exp((x2_old - x2_new) / 2) (one uniform deviate drawn); a figure that
// is not a number never passes.
bool metropolis_accepts(Vlkcom& v, float x2_old, float x2_new);

// A move of the sample or of every spectrum: every spectrum simulated again (x2_new), the
// rule applied, a trace line written (" accept lt", " accept gt" or " reject gt" with both
// figures, after `lead` when given); on rejection the figures chig of all spectra come back.
void ACC_REJ(Vlkcom& v, float x2_old, float& x2_new, bool& accepted, const SweepHooks& hooks = {},
             std::string_view lead = {});

// A move of the experiment parameters of spectrum g: that spectrum and every later one
// with a batch link simulated again, each on its own; the rule applied without a trace; on
// rejection the figures of all spectra come back. Every recalc flag is set afterwards.
void ACC_REJ_IONG(Vlkcom& v, int g, float x2_old, float& x2_new, bool& accepted, const SweepHooks& hooks = {});

// One chain step: the groups in their fixed order (cross-section points, stopping
// coefficients, layer count, stoichiometries, sub-molecule fractions and densities, layers,
// roughness, the experiment parameters of each spectrum, the correlated calibration, the
// multiple-scattering polynomials), then the whole trial snapshot restored and evaluated.
// x2 holds the chain's figure on entry and the figure of the final state on return; the
// trial snapshot must hold the chain's state on entry (SAVE before the first sweep).
void TRANSIT_LATENT(Vlkcom& v, float& x2, const SweepHooks& hooks = {});

}  // namespace vlk
