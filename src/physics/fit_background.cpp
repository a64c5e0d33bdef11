/*
 * Adds plural-scattering terms to the simulated background and derives start values for an
 * exponential one from measured counts. The two functions are independent: the first accumulates
 * into back for spectrum iong, the second reads data of spectrum ndp_iong and leaves its result in
 * geo_params. The second fits a line to logarithms of counts, then uses that curve to choose the
 * two points of a steeper or shallower final line.
 */
#include "physics/fit_background.h"

#include <algorithm>
#include <cmath>

#include "toolbox/numerics.h"

namespace vlk {

void THINPLUR(Vlkcom& v) {
    const int g = v.iong;
    const GeometrySetup& geo = v.geometry_setup;
    if (geo.is_pixe(g) || geo.is_sims(g) || geo.is_nrp(g)) return;
    const int n = geo.nch(g);
    const float omega = v.detector_setup.omega(g);
    if (n <= 0 || omega == 0.0f) return;
    const float q = v.geo_params.exp_par(exp_slot::kCharge, g);
    const ThinFilmPs& tf = v.thin_film_ps;
    for (int i = 1; i <= v.sizing.nels; ++i) {
        const int f = tf.tf_first(i, g);
        if (f == 0) continue;
        const int l = tf.tf_last(i, g);
        const float c = tf.cpstf(i, g);
        auto term = [&](int ch) {
            const float d = static_cast<float>(l - std::max(ch, f));
            return c * q * (d * d) / omega;
        };
        const float flat = term(f);
        for (int ch = 1; ch <= std::min(f, n); ++ch) v.spectrum_set.back(ch, g) += flat;
        // Starts at 1 even when f is negative and stops at l - 1, since the term is 0 at l. With f
        // = 100 and l = 103, channels up to 100 get 9 units of c * q / omega, 101 gets 4 and 102
        // gets 1.
        for (int ch = std::max(f, 0) + 1; ch <= std::min(l - 1, n); ++ch) v.spectrum_set.back(ch, g) += term(ch);
    }
}

bool GUESS_NDPEXP(Vlkcom& v) {
    const GeometrySetup& geo = v.geometry_setup;
    // Cleared before the first check, so each return of false leaves both at 0.
    v.geo_params.ndp_amp = 0.0f;
    v.geo_params.ndp_slope = 0.0f;
    const int s = geo.ndp_iong;
    if (s < 1 || s > v.sizing.ngeom(v.isample) || !geo.is_ndp(s)) return false;
    const int n = geo.nch(s);
    auto y = [&](int ch) { return v.spectrum_set.data(ch, s); };

    // Peak in the first quarter of the channels.
    int i0 = 0;
    float ymax = -1e30f;
    for (int ch = 1; ch <= n / 4; ++ch) {
        if (y(ch) > ymax) {
            ymax = y(ch);
            i0 = ch;
        }
    }
    if (i0 == 0 || ymax <= 0.0f) return false;

    // The falling counts after the peak, each new lowest one a point of the first line.
    ScratchBuffers& w = v.scratch_buffers;
    int npts = 1;
    w.ndp_line_x(1) = static_cast<float>(i0);
    w.ndp_line_y(1) = std::log10(ymax);
    float lowest = ymax;
    // Stopping at the first count that is not positive keeps log10 defined; the points fall
    // strictly, so the fitted slope is negative.
    for (int ch = i0 + 1; ch <= n && y(ch) > 0.0f; ++ch) {
        if (y(ch) < lowest) {
            lowest = y(ch);
            ++npts;
            w.ndp_line_x(npts) = static_cast<float>(ch);
            w.ndp_line_y(npts) = std::log10(lowest);
        }
    }
    if (npts < 2) return false;
    float b1 = 0.0f;
    float a1 = 0.0f;
    LINREG(w.ndp_line_x.column(), w.ndp_line_y.column(), npts, b1, a1);
    for (int ch = 1; ch <= n; ++ch) w.ndp_curve(ch) = std::pow(10.0f, a1 + b1 * static_cast<float>(ch));

    // Deepest dip below the first curve while the curve is above 1% of its peak value.
    const float f0 = w.ndp_curve(i0);
    int i1 = 0;
    // Starting at 1 admits only channels strictly below the curve.
    float best = 1.0f;
    for (int ch = i0; ch <= n && y(ch) > 0.0f; ++ch) {
        const float f = w.ndp_curve(ch);
        if (f / f0 >= 0.01f && y(ch) / f < best) {
            best = y(ch) / f;
            i1 = ch;
        }
    }
    // With i1 equal to i0 the second line would have two points at one channel and no slope.
    if (i1 == 0 || i1 == i0) {
        // No channel after the peak dips below the first line: that line is taken.
        v.geo_params.ndp_amp = std::pow(10.0f, a1);
        v.geo_params.ndp_slope = b1;
        return true;
    }

    w.ndp_line_x(1) = static_cast<float>(i0);
    w.ndp_line_y(1) = std::log10(f0);
    w.ndp_line_x(2) = static_cast<float>(i1);
    // A curve value of 100 and a count of 20 give (60 + 100) / 4 = 40.
    w.ndp_line_y(2) = std::log10((3.0f * y(i1) + w.ndp_curve(i1)) / 4.0f);
    float b2 = 0.0f;
    float a2 = 0.0f;
    LINREG(w.ndp_line_x.column(), w.ndp_line_y.column(), 2, b2, a2);
    v.geo_params.ndp_amp = std::pow(10.0f, a2);
    v.geo_params.ndp_slope = b2;
    return true;
}

}  // namespace vlk
