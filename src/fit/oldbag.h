// The local grid search: sweeps of GRIDLS from the state in the model until the figure of
// merit settles (OLDBAG, after a fit), or a few sweeps inside a larger move (OLDBAG_MCMC).
#pragma once

#include <functional>

#include "datamodel/vlkcom.h"
#include "fit/gridls.h"

namespace vlk {

// The starting increments of every fitted quantity (the grid steps of GRIDLS). In a search
// inside a move (`inside_move`) the multiple-scattering steps follow mspoly_step, and the
// steps of the formula parameters, the depth-profile sensitivities, the cross-section points
// and the stopping coefficients are left as they are.
void set_grid_increments(Vlkcom& v, bool inside_move);

// What the grid search measures, renews and writes. Empty members mean the sample's own:
// the figure of merit of sample_figure_of_merit, renew_double_scattering_backgrounds and
// WRITE(v, 0). Tests hand in their own.
struct GridHooks {
    FigureOfMerit fom;
    // Computes the double-scattering background afresh for the state in the model; true
    // when the sample has one.
    std::function<bool(Vlkcom&)> renew_background;
    // The result files after a sweep.
    std::function<void(Vlkcom&)> write;
};

// The most times the grid search computes the background afresh for the state its sweeps
// settled on.
inline constexpr int kMaxSettledRenewals = 3;

// Refines the state in the model, whose figure of merit is fit_run.x2best, by sweeps until
// one changes the figure by no more than x2_tol_fine (relative), at most fit_run.max_sweeps
// sweeps. After every sweep the result files are written and the progress line printed.
// The double-scattering background follows the search: computed afresh before a sweep when
// the figure has moved by more than ds_recalc_factor times itself since it was last
// computed, and for the state the sweeps settle on (or the last sweep leaves), which is
// then evaluated under it; when that moves the figure by more than x2_tol_fine the sweeps
// go on, at most kMaxSettledRenewals times. The search ends on the state of the last
// renewal: x2best (and best_state.chig0x) are its figures under its own background.
void OLDBAG(Vlkcom& v, const GridHooks& hooks = {});

// Two to six sweeps (drawn at random) from the current state, without the cross-section
// points, ending early when a sweep changes the figure by no more than
// max(x2_tol_fine, 0.01) (relative); the stopping-coefficient steps are handed back
// unchanged and x2best is left alone.
void OLDBAG_MCMC(Vlkcom& v, const FigureOfMerit& fom = {});

}  // namespace vlk
