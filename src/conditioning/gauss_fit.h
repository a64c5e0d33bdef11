// Gaussian fits of the peaks and edges that the search of a measured spectrum found: a
// Gaussian with different widths left and right of its centre on a straight background,
// fitted by a grid search. The fits number the points of a curve from 1, point q being
// index q - 1 of the array; window bounds, abscissae and fitted means are on that scale.
#pragma once

#include <array>
#include <span>
#include <vector>

namespace vlk {

// The data of one fit window: m points with abscissae X, values Y (sign applied) and
// their factors V = 1/sqrt(|Y| + 1); xs the starting centre, w the width unit that bounds
// the centre to xs +- 2w. Vectors sized once for the longest window.
struct GaussWindow {
    int m = 0;
    float xs = 0;
    float w = 1;
    std::vector<float> X, Y, V;
};

// Fit parameters: background offset and slope per point, centre, left and right widths,
// height.
using GaussParams = std::array<float, 6>;

// chi^2 of p on the window, after the constraints are applied to p itself (widths at least
// 0.2, centre within xs +- 2w): the mean of the squared residuals divided by V.
float FCHISQ(GaussParams& p, const GaussWindow& win);

// One sweep of the grid search: each parameter in turn is stepped by delta while chi^2
// falls (the step doubled every fifth step), then set to the minimum of the parabola
// through the last three points; its step becomes a quarter of the steps taken times the
// old step. A sweep that made chi^2 worse is undone. chi2: chi^2 after the sweep.
void SGRIDLS(GaussParams& p, GaussParams& delta, const GaussWindow& win, float& chi2);

// Fits s * y over points L..U (point q is y[q - 1]) from the starting centre pos with the
// widths sigL, sigR (used when the window gives no estimate of its own). pos returns the
// mean of the fitted two-sided Gaussian, sigL and sigR the fitted widths. A window of fewer
// than three points, or reaching outside the curve, is not fitted: nothing changes.
void FITG(std::span<const float> y, int L, int U, float& pos, float& sigL, float& sigR, float s,
          float w, GaussWindow& win);

}  // namespace vlk
