/*
 * Limits how far a fit may move the beam energy, so that the choice of a table made at set-up
 * holds over the whole reach. One function reads the reach from the beam-energy slot; the other
 * compares it with a table's span and writes narrower limits back to that slot. With several
 * tables, the reach has to be read again before each call, or an earlier narrowing would be lost.
 */
#include "physics/table_reach.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "datamodel/input_places.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

std::string kev(float e) { return fmt::shortest(e) + " keV"; }

}  // namespace

BeamReach fitted_beam_reach(const Vlkcom& v, int g) {
    const GeoParams& gp = v.geo_params;
    constexpr int k = exp_slot::kBeamEnergy;
    BeamReach r;
    if (v.run_options.option_number == 0 || v.run_options.talk_char == 'r') return r;
    if (!gp.fit_par(k, g) || !(gp.chpar(k, g) > 0.0f)) return r;
    r.fitted = true;
    r.x = gp.xparx(g, k, 3);
    // Taking x into the minimum and maximum guarantees lo <= x <= hi, which the narrowing below
    // relies on.
    r.lo = std::min(gp.xparx(g, k, 1), r.x);
    r.hi = std::max(gp.xparx(g, k, 2), r.x);
    return r;
}

void keep_reach_to_table(Vlkcom& v, int g, const BeamReach& reach, const TableSpan& span, bool taken,
                         const std::string& table) {
    if (!reach.fitted) return;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    float lo = reach.lo, hi = reach.hi;
    std::string outside;
    if (taken) {
        // Taken table: the reach is cut to the span. A reach of 1500 to 2500 keV and a span of
        // 1800 to 2200 keV leave 1800 to 2200, and both cut ends are reported.
        lo = std::max(lo, span.lo);
        hi = std::min(hi, span.hi);
        if (reach.lo < lo) outside = kev(reach.lo) + " to " + kev(span.lo);
        if (reach.hi > hi) outside += (outside.empty() ? "" : " and ") + kev(span.hi) + " to " + kev(reach.hi);
    } else if (span.lo <= span.hi && reach.x < span.lo && reach.hi >= span.lo) {
        // The span includes its ends, so the limit is the nearest float below span.lo; stopping at
        // span.lo itself would still take the table.
        hi = std::nextafter(span.lo, -kInf);
        outside = kev(span.lo) + " to " + kev(reach.hi);
    } else if (span.lo <= span.hi && reach.x > span.hi && reach.lo <= span.hi) {
        lo = std::nextafter(span.hi, kInf);
        outside = kev(reach.lo) + " to " + kev(span.hi);
    }
    if (outside.empty()) return;
    GeoParams& gp = v.geo_params;
    constexpr int k = exp_slot::kBeamEnergy;
    gp.xparx(g, k, 1) = lo;
    gp.xparx(g, k, 2) = hi;
    float& amplitude = gp.chpar(k, g);
    // The amplitude shrinks to the distance from x to the farther limit, and never grows: x = 2000
    // with limits 1900 and 2050 allows at most 100.
    amplitude = std::min(amplitude, std::max(hi - reach.x, reach.x - lo));
    const std::string reach_text = kev(reach.lo) + " to " + kev(reach.hi);
    const std::string why = taken ? ", and a run beyond them runs without it: the fit's reach of " + reach_text +
                                        " passes them (" + outside + ")"
                                  : ", and a run at " + kev(reach.x) +
                                        " (line 4) runs without it: the fit's reach of " + reach_text +
                                        " enters them (" + outside + ")";
    v.platform->message(" Geometry " + header_line_where(v, g, geo_header::kBeamEnergy) + ": the " + table +
                        " serves beam energies from " + kev(span.lo) + " to " + kev(span.hi) + why +
                        "; the fit moves the beam energy only from " + kev(lo) + " to " + kev(hi));
}

}  // namespace vlk
