// The move of the fitted cross-section table: a few points changed smoothly and locally (a
// centre point below the highest beam energy and, with some chance, its neighbours), kept
// positive, then handed to every spectrum that uses a tabulated cross section for the element.
#include <algorithm>
#include <cmath>
#include <string>

#include "fit/recalc.h"
#include "fit/transit.h"
#include "platform/run_stop.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

// Smallest value of a moved cross-section point.
constexpr float kFloor = 1e-20f;

// Neighbours of the centre moved against it by (U - 0.2) d / divisor, the one after the centre
// first, each with its own deviate.
void move_neighbours(Vlkcom& v, FArray<float, 1>& y, int p, int dist, float d, float divisor) {
    if (R(v) >= 0.5f) return;
    for (const int i : {p + dist, p - dist}) {
        y(i) = std::max(y(i) - (R(v) - 0.2f) * d / divisor, kFloor);
    }
}

}  // namespace

void check_fitted_xsec_points(Vlkcom& v) {
    const XsecFit& x = v.xsec_fit;
    if (!x.xnr_fitted) return;
    const int n = v.xsec_table.nxnr(x.xnr_fit_el, x.xnr_fit_geo);
    if (n >= kLeastFittedXsecPoints) return;
    std::string file;
    for (int entry = 1; entry <= 2 && file.empty(); ++entry) {
        file = fmt::trim(v.xsec_table.nonrut_file(x.xnr_fit_el, x.xnr_fit_geo, entry));
    }
    fatal(*v.platform, " The fitted cross section of " + fmt::trim(v.sample_element.el_name(x.xnr_fit_el)) +
                           " in spectrum" + fmt::I(x.xnr_fit_geo, 3) + (file.empty() ? "" : " (file " + file + ")") +
                           " has " + std::to_string(n) + " points; a fit that moves its points needs at least " +
                           std::to_string(kLeastFittedXsecPoints));
}

void TRANSIT_XNR(Vlkcom& v) {
    const XsecFit& xf = v.xsec_fit;
    const int el = xf.xnr_fit_el, geo = xf.xnr_fit_geo;
    const int n = v.xsec_table.nxnr(el, geo);
    // The centres run from point 11 to n - 2 and their neighbours reach two points further.
    if (n < kLeastFittedXsecPoints) check_fitted_xsec_points(v);
    FArray<float, 1>& y = v.fitted_tables.ynr_fit;
    const float emax = v.sample.max_beam_energy;
    const float scale = std::sqrt(v.fit_run.var);
    const int passes = n / 50 + 1;
    for (int pass = 1; pass <= passes; ++pass) {
        const int p = 11 + static_cast<int>(R(v) * static_cast<float>(n - 12));
        if (v.xsec_table.xnr(p, el, geo) > emax) continue;
        R(v);  // a deviate the move does not use, drawn to keep the sequence
        const float u = R(v);
        const float d = scale * RGAUSS(v) * (0.02f * y(p) + 0.025f * (u + 1.0f) * std::abs(y(p - 1) - y(p + 1)));
        y(p) = std::max(y(p) + d, kFloor);
        move_neighbours(v, y, p, 1, d, 2.0f);
        move_neighbours(v, y, p, 2, d, 3.0f);
    }
    RECALC_NONRUTCS(v);
}

}  // namespace vlk
