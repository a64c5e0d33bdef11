// The local grid search: sweeps of GRIDLS from the state in the model until the figure of
// merit settles (OLDBAG, after a fit), or a few sweeps inside a larger move (OLDBAG_MCMC).
#pragma once

#include "datamodel/vlkcom.h"
#include "fit/gridls.h"

namespace vlk {

// The starting increments of every fitted quantity (the grid steps of GRIDLS). In a search
// inside a move (`inside_move`) the multiple-scattering steps follow mspoly_step, and the
// steps of the formula parameters, the depth-profile sensitivities, the cross-section points
// and the stopping coefficients are left as they are.
void set_grid_increments(Vlkcom& v, bool inside_move);

// Refines the state in the model, whose figure of merit is fit_run.x2best, by sweeps until
// one changes the figure by no more than x2_tol_fine (relative), at most fit_run.max_sweeps
// sweeps. After every sweep the result files are written and the progress line printed.
void OLDBAG(Vlkcom& v, const FigureOfMerit& fom = {});

// Two to six sweeps (drawn at random) from the current state, without the cross-section
// points, ending early when a sweep changes the figure by no more than
// max(x2_tol_fine, 0.01) (relative); the stopping-coefficient steps are handed back
// unchanged and x2best is left alone.
void OLDBAG_MCMC(Vlkcom& v, const FigureOfMerit& fom = {});

}  // namespace vlk
