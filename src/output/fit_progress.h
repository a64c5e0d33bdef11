// The one-line progress reports of a fit, on the console and in the sample's log: the
// annealing's temperature step (PRINTFIT) and the grid search's sweep (PRINTOLD).
#pragma once

#include <string>

#include "datamodel/vlkcom.h"

namespace vlk {

// " T=" t (E8.3) "  X2=" x2 (E9.4) "  Best=" best (E9.4).
std::string fit_progress_line(float t, float x2, float best);
// " X2 = " x2 (E9.4).
std::string sweep_progress_line(float x2);

// The annealing's line with the best figure of merit so far: the log first, then the
// console.
void PRINTFIT(const Vlkcom& v, float t, float x2);
// The grid search's line: the console first, then the log.
void PRINTOLD(const Vlkcom& v, float x2);
// Both show a figure over no point compared (fit_run.nothing_compared) as " Infinity".

// The figure as the progress lines show it: infinity when no point is compared
// (fit_run.nothing_compared), never the 0 of a perfect fit that a sum over nothing gives.
float shown_figure(const Vlkcom& v, float x2);

}  // namespace vlk
