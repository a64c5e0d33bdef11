#include "spread/roughness.h"

#include <algorithm>
#include <cmath>

#include "depth/depth_energies.h"
#include "physics/channels.h"
#include "spread/inclusions.h"
#include "spread/roughness_models.h"
#include "toolbox/constants.h"

namespace vlk {
namespace {

// The model of slot 1 (layer models 1, 4 or 6), on the exit side or the beam side.
bool slot1_on(const Vlkcom& v) { return v.sample.rough_code(1) == 1; }

void beam_side(Vlkcom& v, int g) {
    const Sample& s = v.sample;
    DepthSlab& ds = v.depth_slab;
    // Every point is cleared on every pass, the end point included, so that nothing carries
    // from one synthesis to the next.
    ds.de_rough2.fill(0.0f);
    if (!v.geometry_setup.rough_geo_on(g)) return;
    if (slot1_on(v)) {
        if (s.rough_model(4) == 1) DE_ROUGH_4(v, g);
        else if (s.rough_model(6) == 1) DE_ROUGH_6(v, g);
        else DE_ROUGH_1(v, g);
    }
    if (s.rough_code(2) == 1) DE_ROUGH_2(v, g);
    if (s.rough_code(3) == 1) DE_ROUGH_3(v, g);
    if (s.flag_sphere) DE_ROUGH_SPHERE(v, g);
    if (s.flag_cylinder) DE_ROUGH_CYLINDER(v, g);
}

struct Point {
    float r = 0;  // detected-energy variance
    float d = 0;  // beam-energy variance
};

// The variances at row energy E, searched from point `s` on (s follows the rows down);
// `last` is kept when the search window has passed E.
Point point_at(const DepthSlab& ds, int iel, int lp, float E, int& s, Point last) {
    auto at = [&](int k) { return Point{ds.rough2(k, iel), ds.de_rough2(k)}; };
    for (int k = s; k <= lp - 1; ++k) {
        const float e1 = ds.EIN(k);
        const float e2 = ds.EIN(k + 1);
        if (!(e1 >= E && E >= e2)) continue;
        s = k;
        if (E == e2) return at(k + 1);
        const float f = (E - e1) / (e2 - e1);
        return {ds.rough2(k, iel) + (ds.rough2(k + 1, iel) - ds.rough2(k, iel)) * f,
                ds.de_rough2(k) + (ds.de_rough2(k + 1) - ds.de_rough2(k)) * f};
    }
    if (E > ds.EIN(2)) return at(2);
    if (E < ds.EIN(lp)) return at(lp);
    return last;
}

// Rows of element iel with the variances of the grid: roughness variance, the FWHM of the
// whole spread, and the beam-energy standard deviation (with roughness only where the
// spectrum averages cross sections over the beam energy).
void merge_rows(Vlkcom& v, int g, int iel) {
    DepthSlab& ds = v.depth_slab;
    const DepthTables& t = v.depth_tables;
    const FArray<float, 4>& spread = v.derived_tables.spread;  // with the model's resolution
    const bool beam = v.geometry_setup.rough_geo_on(g);
    const int lp = ds.last_point(g, iel);
    const int n = t.depth_npts(g, iel);
    int s = 2;
    Point p;
    for (int j = 1; j <= n; ++j) {
        if (lp >= 2) p = point_at(ds, iel, lp, spread(g, iel, 1, j), s, p);
        ds.rough_row2(j, iel) = p.r;
        ds.rough_beam_sigma(j, iel) = beam ? std::sqrt(std::max(t.de_depth(g, iel, 2, j) + p.d, 0.0f))
                                           : t.de_depth(g, iel, 1, j);
        ds.rough_fwhm(j, iel) = kFwhmPerSigma * std::sqrt(std::max(spread(g, iel, 3, j) + p.r, 0.0f));
    }
    ds.rough_rows_on(iel) = true;
}

}  // namespace

void ROUGH_S(Vlkcom& v, int g, int iel) {
    const Sample& s = v.sample;
    DepthSlab& ds = v.depth_slab;
    for (int k = 1; k <= static_cast<int>(ds.rough2.ubound(1)); ++k) ds.rough2(k, iel) = 0.0f;
    if (slot1_on(v)) {
        if (s.rough_model(1) == 1) ROUGH_1(v, g, iel);
        else if (s.rough_model(4) == 1) ROUGH_4(v, g, iel);
        else if (s.rough_model(6) == 1) ROUGH_6(v, g, iel);
    }
    if (s.rough_code(2) == 1) ROUGH_2(v, g, iel);
    if (s.rough_code(3) == 1) ROUGH_3(v, g, iel);
    if (s.flag_sphere) ROUGH_SPHERE(v, g, iel);
    if (s.flag_cylinder) ROUGH_CYLINDER(v, g, iel);
    merge_rows(v, g, iel);
}

void ROUGHNESS(Vlkcom& v, int g) {
    if (!v.sample.roughness_on) return;
    DepthSlab& ds = v.depth_slab;
    // The energies are computed from the tables' own rows.
    ds.rough_spectrum = 0;
    EDOUT(v, g);
    beam_side(v, g);
    int first = 1;
    int last = v.sizing.nels;
    TECHNIQUE_EL(v, g, first, last);
    ds.rough_rows_on.fill(false);
    for (int iel = first; iel <= last; ++iel)
        if (v.depth_tables.depth_mode(g, iel) >= DepthMode::kComputed) ROUGH_S(v, g, iel);
    ds.rough_spectrum = g;
}

}  // namespace vlk
