#include "fit/correction_limits.h"

#include <algorithm>

namespace vlk {

namespace {

// Coefficient k of the polynomial into the band u (1 -+ step) around its reference u, the
// ends ordered by the sign of u.
void clamp_coefficient(Vlkcom& v, int iel, int k, int ispec) {
    const float u = v.ms_poly.xmspolyx(iel, k, ispec);
    const float step = v.run_options.mspoly_step;
    const float a = u * (1 - step), b = u * (1 + step);
    const float lo = std::min(a, b), hi = std::max(a, b);
    float& c = v.ms_poly.mspoly(iel, k, ispec);
    if (c > hi) {
        c = hi;
    } else if (c < lo) {
        c = lo;
    }
}

}  // namespace

void LIMITMS(Vlkcom& v, int iel, int ispec) {
    MsPoly& ms = v.ms_poly;
    if (ms.ms_mode(iel, ispec) == 2) return;
    for (int k = 1; k <= 3; ++k) clamp_coefficient(v, iel, k, ispec);
    const float l = static_cast<float>(ms.ms_limit(iel, ispec));
    auto c = [&](int k) -> float& { return ms.mspoly(iel, k, ispec); };
    // Without a cut-off channel there is no condition to meet: c4 stays.
    if (l != 0) c(4) = (ms.val_cutoff(iel, ispec) - c(1) - c(2) * l - c(3) * l * l) / (l * l * l);
}

void LIMITMS1(Vlkcom& v, int iel, float x, float y, int ispec) {
    MsPoly& ms = v.ms_poly;
    if (ms.ms_mode(iel, ispec) == 2) return;
    clamp_coefficient(v, iel, 3, ispec);
    const float l = static_cast<float>(ms.ms_limit(iel, ispec));
    auto c = [&](int k) -> float& { return ms.mspoly(iel, k, ispec); };
    // An anchor at the cut-off channel fixes no slope: c2 stays, c1 keeps the anchor.
    if (x != l) c(2) = (y - ms.val_cutoff(iel, ispec) - c(3) * (x * x - l * l) - c(4) * (x * x * x - l * l * l)) / (x - l);
    c(1) = y - c(2) * x - c(3) * x * x - c(4) * x * x * x;
    clamp_coefficient(v, iel, 1, ispec);
    clamp_coefficient(v, iel, 2, ispec);
}

void LIMIT_SIGMA_FUNCTION(Vlkcom& v, int ispec) {
    FArray<float, 3>& p = v.geo_params.vals_sigma_function;
    for (int j = 1; j <= 3; ++j) {
        if (p(ispec, j, 1) < p(ispec, j, 2)) p(ispec, j, 1) = p(ispec, j, 2);
        if (p(ispec, j, 1) > p(ispec, j, 3)) p(ispec, j, 1) = p(ispec, j, 3);
    }
    for (int j = 1; j <= 2; ++j) p(ispec, j, 1) = std::max(p(ispec, j, 1), 0.0f);
    if (p(ispec, 3, 1) < 0 && p(ispec, 3, 1) < -0.5f * p(ispec, 2, 1)) p(ispec, 3, 1) = -0.5f * p(ispec, 2, 1);
}

void LIMIT_SIGMA_DATA(Vlkcom& v, int ipt, int iel, int ispec) {
    const XsecTable& t = v.xsec_table;
    FArray<float, 2>& y = v.fitted_tables.ynr_sens;
    const float x = t.xnr(ipt, iel, ispec);
    const float xy = x * y(ipt, ispec);
    if (ipt > 1) {
        const float before = t.xnr(ipt - 1, iel, ispec) * y(ipt - 1, ispec);
        if (before > xy) y(ipt, ispec) = before / x;
    }
    if (ipt < t.nxnr(iel, ispec)) {
        const float after = t.xnr(ipt + 1, iel, ispec) * y(ipt + 1, ispec);
        if (xy > after) y(ipt, ispec) = after / x;
    }
}

}  // namespace vlk
