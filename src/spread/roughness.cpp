#include "spread/roughness.h"

#include <algorithm>
#include <cmath>

#include "depth/depth_energies.h"
#include "depth/depth_grid.h"
#include "depth/synthesis_span.h"
#include "physics/channels.h"
#include "spread/inclusions.h"
#include "spread/roughness_models.h"
#include "toolbox/constants.h"

namespace vlk {
namespace {

// The model of slot 1 (layer models 1, 4 or 6), on the exit side or the beam side.
bool slot1_on(const Sample& s) { return s.rough_code(1) == 1; }

void beam_side(const SpectrumEvaluation& ev) {
    const Sample& s = ev.model.sample;
    DepthSlab& ds = ev.work.depth_slab;
    // Every point is cleared on every pass, the end point included, so that nothing carries
    // from one synthesis to the next.
    ds.de_rough2.fill(0.0f);
    if (!ev.setup.geometry_setup.rough_geo_on(ev.g)) return;
    if (slot1_on(s)) {
        if (s.rough_model(4) == 1) DE_ROUGH_4(ev);
        else if (s.rough_model(6) == 1) DE_ROUGH_6(ev);
        else DE_ROUGH_1(ev);
    }
    if (s.rough_code(2) == 1) DE_ROUGH_2(ev);
    if (s.rough_code(3) == 1) DE_ROUGH_3(ev);
    if (s.flag_sphere) DE_ROUGH_SPHERE(ev);
    if (s.flag_cylinder) DE_ROUGH_CYLINDER(ev);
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
void merge_rows(const SpectrumEvaluation& ev, int iel) {
    const int g = ev.g;
    DepthSlab& ds = ev.work.depth_slab;
    const DepthTables& t = ev.renewed.depth_tables;
    const FArray<float, 4>& spread = ev.derived.spread;  // with the model's resolution
    const bool beam = ev.setup.geometry_setup.rough_geo_on(g);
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

void ROUGH_S(const SpectrumEvaluation& ev, int iel) {
    const Sample& s = ev.model.sample;
    DepthSlab& ds = ev.work.depth_slab;
    for (int k = 1; k <= static_cast<int>(ds.rough2.ubound(1)); ++k) ds.rough2(k, iel) = 0.0f;
    if (slot1_on(s)) {
        if (s.rough_model(1) == 1) ROUGH_1(ev, iel);
        else if (s.rough_model(4) == 1) ROUGH_4(ev, iel);
        else if (s.rough_model(6) == 1) ROUGH_6(ev, iel);
    }
    if (s.rough_code(2) == 1) ROUGH_2(ev, iel);
    if (s.rough_code(3) == 1) ROUGH_3(ev, iel);
    if (s.flag_sphere) ROUGH_SPHERE(ev, iel);
    if (s.flag_cylinder) ROUGH_CYLINDER(ev, iel);
    merge_rows(ev, iel);
}

namespace {

// The roughness terms of the grid whose energies have just been computed, and the rows.
void roughness_rows(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    DepthSlab& ds = ev.work.depth_slab;
    beam_side(ev);
    int first = 1;
    int last = ev.run.sizing.nels;
    technique_element_range(ev.run, ev.setup, g, first, last);
    ds.rough_rows_on.fill(false);
    for (int iel = first; iel <= last; ++iel)
        if (ev.renewed.depth_tables.depth_mode(g, iel) >= DepthMode::kComputed) ROUGH_S(ev, iel);
    ds.rough_spectrum = g;
}

}  // namespace

void ROUGHNESS(const SpectrumEvaluation& ev) {
    if (!ev.model.sample.roughness_on) return;
    // The energies are computed from the tables' own rows.
    ev.work.depth_slab.rough_spectrum = 0;
    EDOUT(ev);
    roughness_rows(ev);
    // The spread of the roughness carries particles from further below the windows than the
    // tables' alone, and into more channels: the span is set anew with it, and when that
    // widens it, the grid is built and its energies and rows are made anew down to the
    // lower floor. The span of a synthesis thus follows the rows of its own pass, never
    // those an earlier one left.
    DepthSlab& ds = ev.work.depth_slab;
    if (ev.work.simulation.spread_ready && ds.span_spectrum == ev.g) {
        const int lo = ds.span_lo;
        const int hi = ds.span_hi;
        const float floor = ds.grid_floor;
        ds.span_roughness = true;
        set_synthesis_span(ev);
        if (ds.span_lo < lo || ds.span_hi > hi || ds.grid_floor < floor) {
            LAYERM(ev);
            ds.rough_spectrum = 0;
            EDOUT(ev);
            roughness_rows(ev);
        }
        ds.span_roughness = false;
    }
    reach_through_roughness(ev);
}

void ROUGHNESS(Vlkcom& v, int g) { ROUGHNESS(spectrum_evaluation(v, g)); }

}  // namespace vlk
