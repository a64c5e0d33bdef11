/*
 * Carries an energy variance slab by slab through the depth grid, first for the beam and then for
 * the detected particle, and leaves it per element and depth in the depth tables. STRAGGLING_CALC
 * makes one pass: it rebuilds the grid, then applies the way in, the change at the reaction, the
 * way out, the absorber foil and the detector resolution, as far as the technique has them. These
 * stages update the same variance rows in place and share the energies EIN and ein_el, so their
 * order matters. STRAGGLING makes one such pass, or one per scan point for resonance profiling,
 * and then builds the spread tables.
 */
#include "spread/straggling.h"

#include <algorithm>
#include <cmath>

#include "depth/auto_sublayers.h"
#include "depth/depth_energies.h"
#include "depth/depth_grid.h"
#include "depth/stopping_lookup.h"
#include "depth/straggling_tables.h"
#include "elements/molecule_density.h"
#include "physics/channels.h"
#include "physics/derived_tables.h"
#include "physics/foils.h"
#include "toolbox/constants.h"
#include "toolbox/numerics.h"

namespace vlk {

namespace {

constexpr int kNrpMaxDepth = 250;

// Variance rows V(j) of element iel: depth(g, iel, 3, j).
struct Rows {
    FArray<float, 4>& d;
    int g, iel;
    // Row j belongs to grid point j + 1: row 1 is the spread at EIN(2), before slab 2 is crossed,
    // and row j the spread after slab j.
    float& operator()(int j) { return d(g, iel, 3, j); }
};

void rebuild_grid(Vlkcom& v, int g) {
    // The flag stays down until grid and energies are complete; ROUGHNESS leaves the synthesis
    // span alone while it is down.
    v.simulation.spread_ready = false;
    MOLLAYERM(v);
    const GeometrySetup& gs = v.geometry_setup;
    // A proton backscattering spectrum's straggling is tabulated on slabs twice as thick
    // (the set-up's step stays as it is: the annealing's threads read it meanwhile).
    LAYERM(v, g, gs.is_rbs(g) && gs.z1(g, 1) == 1 ? 2.0f : 1.0f);
    v.simulation.nrp_yield_on = false;
    EDOUT(v, g);
    if (gs.auto_sublayers(g)) LAYERMAUTO(v, g);
    v.simulation.spread_ready = true;
}

// Straggling of slab j's elements along path areal density nt (1e18 at/cm2) at energy e,
// scaled through the slab by the stopping ratio when tschalar_on.
float through_slab(const Vlkcom& v, int g, float var, float e_in, float e_out, int j, float nt, int leg,
                   float e_rule) {
    // An e_rule of zero or less adds no straggling of this slab, but the incoming variance is
    // still scaled.
    const float om2 = e_rule > 0.0f ? STRAGG2_LAYER(v, g, e_rule, j, nt, leg) : 0.0f;
    if (v.spread_setup.tschalar_on(g)) {
        const float s_in = SE(v, g, e_in, j, leg);
        if (s_in > 0.0f) {
            const float r = SE(v, g, e_out, j, leg) / s_in;
            // Energies a little apart lose different amounts in the slab, so the spread scales
            // with the stopping ratio and the variance with its square. With var = 4, a stopping
            // power 1.5 times larger at the exit and om2 = 1, the result is 2.25 * 4 + 1 = 10.
            return r * r * var + om2;
        }
    }
    return var + om2;
}

// Needs V(1) set to the beam variance, since each row builds on the one before. The slab's own
// straggling is taken at its entry energy, whereas the way out uses the exit energy.
void incoming_leg(Vlkcom& v, int g, int iel, Rows V) {
    const FArray<float, 1>& ein = v.depth_slab.EIN;
    const float f1 = v.derived_tables.factg1(g);
    const int last = v.depth_slab.last_point(g, iel);
    for (int j = 2; j <= last; ++j) {
        const float nt = f1 * v.depth_slab.slab_thick(j);
        V(j) = through_slab(v, g, V(j - 1), ein(j), ein(j + 1), j, nt, 1, ein(j));
    }
}

// From the beam energy spread to the spread of the particle leaving each row.
void to_detected(Vlkcom& v, int g, int iel, Rows V) {
    const GeometrySetup& gs = v.geometry_setup;
    const FArray<float, 1>& ein = v.depth_slab.EIN;
    const int n = v.depth_slab.last_point(g, iel);
    if (gs.is_nra(g)) {
        // The reaction energy need not be linear in the beam energy, so the spread is mapped by a
        // difference over one standard deviation centred on e. For V = 4, s is 1; where the
        // reaction energy changes by 0.5 per unit of beam energy, ep - em is 1 and V becomes 1,
        // the same as 0.5 squared times 4.
        for (int j = 1; j <= n - 1; ++j) {
            if (V(j) == 0.0f) continue;
            const float s = 0.5f * std::sqrt(std::max(V(j), 0.0f));
            const float e = ein(j + 1);
            const float ep = reaction_energy(v, v.derived_tables, g, e + s);
            // The floor of e / 100 keeps the lower energy positive when half the deviation exceeds
            // e.
            const float em = reaction_energy(v, v.derived_tables, g, std::max(e - s, e / 100.0f));
            V(j) = (ep - em) * (ep - em);
            if (j == 1) v.depth_slab.ein_el(1, iel) = ep;
        }
        // The loop ends at n - 1 because row j needs EIN(j + 1), so the last row takes its
        // neighbour's value.
        if (n > 1) V(n) = V(n - 1);
    } else if (!gs.is_nrp(g)) {
        const float k = v.derived_tables.recoi(iel, g);
        // Detected energy is k times the beam energy here, so the variance takes k squared.
        // Resonance profiling reaches neither branch and keeps the beam's variance.
        for (int j = 1; j <= n; ++j) V(j) *= k * k;
        v.depth_slab.ein_el(1, iel) = k * ein(2);
    }
}

void outgoing_leg(Vlkcom& v, int g, int iel, Rows V) {
    const GeometrySetup& gs = v.geometry_setup;
    const FArray<float, 1>& ein = v.depth_slab.EIN;
    const float f2 = v.derived_tables.factg2(g);
    const float k = v.derived_tables.recoi(iel, g);
    const int last = v.depth_slab.last_point(g, iel);
    const int nslabs = v.depth_slab.nslab;
    auto start = [&](int j) { return gs.is_nra(g) ? reaction_energy(v, v.derived_tables, g, ein(j)) : k * ein(j); };
    auto cross = [&](int row, int i, float& e) {  // one slab of the way out; false when stopped
        const float p = f2 * v.depth_slab.slab_thick(i);
        const float eb = e;
        e = eb - SE(v, g, eb, i, 2) * p;
        // When the particle stops, the row keeps the variance it had before this slab, and e, now
        // zero or negative, is what the caller stores in ein_el.
        if (e <= 0.0f) return false;
        V(row) = through_slab(v, g, V(row), eb, e, i, p, 2, e);
        return true;
    };
    if (!v.derived_tables.trans_geo(g)) {
        // Particles from point j go back up through slabs j - 1 to 2 and fill row j - 1. Row 1 has
        // no slab to cross, so its energy is the one to_detected set.
        for (int j = 3; j <= last; ++j) {
            float e = start(j);
            for (int i = j - 1; i >= 2; --i) {
                if (!cross(j - 1, i, e)) break;
            }
            v.depth_slab.ein_el(j - 1, iel) = e;
        }
    } else {
        // In transmission the particle leaves through the far side, so point j crosses slabs j to
        // nslabs, and row 1 has the longest way out.
        for (int j = 2; j <= nslabs; ++j) {
            float e = start(j);
            for (int i = j; i <= nslabs; ++i) {
                if (!cross(j - 1, i, e)) break;
            }
            v.depth_slab.ein_el(j - 1, iel) = e;
        }
    }
}

void absorber_foil(Vlkcom& v, int g, int iel, Rows V) {
    const DetectorSetup& ds = v.detector_setup;
    const int n = v.depth_slab.last_point(g, iel);
    const int top = v.run_constants.nfoil_energies;
    for (int jj = 1; jj <= n - 1; ++jj) {
        const float e = v.depth_slab.ein_el(jj, iel);
        // x is the position on the foil tables' evenly spaced energy grid. With afoil = 10, bfoil
        // = 0 and e = 25, x is 2.5, and entries 2 and 3 are averaged equally; energies off the
        // grid take the nearest end entry because i and fr are clamped.
        const float x = ds.afoil(g) != 0.0f ? (e - ds.bfoil(g)) / ds.afoil(g) : 0.0f;
        // The foil grid index is kept inside the foil tables.
        const int i = int_part_within(std::floor(x), 0, top - 1);
        const float fr = std::clamp(x - static_cast<float>(i), 0.0f, 1.0f);
        const float ep = e - ((1.0f - fr) * ds.deltfoil(i, g) + fr * ds.deltfoil(i + 1, g));
        if (ep > 0.0f) {
            const float t = v.spread_setup.tschalar_on(g)
                                ? (1.0f - fr) * ds.tschalar_foil(i, g) + fr * ds.tschalar_foil(i + 1, g)
                                : 1.0f;
            // ein_el still holds the energy before the foil at this point. A particle the foil
            // stops skips this step and ends with energy 0 and its variance unchanged.
            V(jj) = (1.0f - fr) * ds.stragg2_foil(i, g) + fr * ds.stragg2_foil(i + 1, g) + t * V(jj);
        }
        v.depth_slab.ein_el(jj, iel) = std::max(ep, 0.0f);
    }
}

void detector_resolution(Vlkcom& v, int g, int iel, Rows V) {
    const FArray<float, 2>& p = v.geo_params.exp_par;
    if (p(exp_slot::kFwhmSlope, g) == 0.0f) {
        const float s = p(exp_slot::kFwhm, g) / kFwhmPerSigma;
        for (int j = 1; j <= v.depth_slab.nslab; ++j) V(j) += s * s;
    } else {
        // With a slope the width depends on the detected energy of each row, so ein_el must
        // already include the way out and the foil.
        for (int j = 1; j <= v.depth_slab.last_point(g, iel); ++j) {
            const float fwhm = p(exp_slot::kFwhm, g) + p(exp_slot::kFwhmSlope, g) * v.depth_slab.ein_el(j, iel);
            const float s = fwhm / kFwhmPerSigma;
            V(j) += s * s;
        }
    }
}

bool computed(const Vlkcom& v, int g, int iel) { return v.depth_tables.depth_mode(g, iel) == DepthMode::kComputed; }

void store_nrp_rows(Vlkcom& v, int g, int el, int ie) {
    NrpXsec& x = v.nrp_xsec;
    const FArray<float, 1>& ein = v.depth_slab.EIN;
    const FArray<float, 4>& dd = v.depth_tables.de_depth;
    const int n = v.depth_slab.last_point(g, el);
    const int k = v.geometry_setup.pointer_nrp_iong(g);
    // There are n - 1 rows to store, from EIN(2) to EIN(n). Up to 250 are copied as they are; more
    // are resampled to 250, with both ends written exactly.
    if (n > kNrpMaxDepth + 1) {
        x.idepth_nrp(k, ie) = kNrpMaxDepth;
        x.de_depth_nrp(k, ie, 1, 1) = ein(2);
        x.de_depth_nrp(k, ie, 2, 1) = dd(g, el, 1, 1);
        x.de_depth_nrp(k, ie, 1, kNrpMaxDepth) = ein(n);
        x.de_depth_nrp(k, ie, 2, kNrpMaxDepth) = dd(g, el, 1, n - 1);
        for (int m = 2; m <= kNrpMaxDepth - 1; ++m) {
            // xm runs evenly over the grid points from 2 to n. For n = 500 and m = 2 it is 498 /
            // 249 + 2 = 4, which takes EIN(4) and spread row 3, as rows lie one below their grid
            // point.
            const float xm = static_cast<float>(m - 1) * static_cast<float>(n - 2) / 249.0f + 2.0f;
            const int i = static_cast<int>(xm);
            const float w = static_cast<float>(i + 1) - xm;
            x.de_depth_nrp(k, ie, 1, m) = w * ein(i) + (1.0f - w) * ein(i + 1);
            x.de_depth_nrp(k, ie, 2, m) = w * dd(g, el, 1, i - 1) + (1.0f - w) * dd(g, el, 1, i);
        }
    } else {
        x.idepth_nrp(k, ie) = n - 1;
        for (int m = 1; m <= n - 1; ++m) {
            x.de_depth_nrp(k, ie, 1, m) = ein(m + 1);
            x.de_depth_nrp(k, ie, 2, m) = dd(g, el, 1, m);
        }
    }
}

}  // namespace

void STRAGGLING_CALC(Vlkcom& v, int g) {
    rebuild_grid(v, g);
    int first = 1, last = 0;
    TECHNIQUE_EL(v, g, first, last);
    const GeometrySetup& gs = v.geometry_setup;
    SpreadSetup& ss = v.spread_setup;
    if (!v.detector_setup.beamfoil_on(g)) {
        // The beam's own energy spread depends on the set-up alone: made by the first
        // straggling calculation, and never written again (the annealing's threads read it
        // while the fit renews the straggling tables).
        const float w = ss.md_bes(g) > 0.0f ? ss.md_bes(g) : 0.01f;
        // w is a full width at half maximum, turned here into a variance; a width of zero or less
        // counts as 0.01.
        const float bes = w * w / kFwhmSquaredPerVariance;
        if (ss.bes(g) != bes) ss.bes(g) = bes;
    }
    // Behind a beam foil, the spread that the state's beam energy leaves it with.
    float front = 0.0f, beam_variance = ss.bes(g);
    if (v.detector_setup.beamfoil_on(g)) {
        beam_foil_state(v.detector_setup, ss, g, v.geo_params.exp_par(exp_slot::kBeamEnergy, g), front, beam_variance);
    }
    DepthTables& t = v.depth_tables;
    for (int iel = first; iel <= last; ++iel) {
        if (!computed(v, g, iel)) continue;
        Rows V{t.depth, g, iel};
        V(1) = beam_variance;
        if (!gs.is_ndp(g)) incoming_leg(v, g, iel, V);
        // The beam's spread at each depth has to be saved here, because to_detected overwrites V.
        // Slot 2 keeps the variance, to which the roughness adds its own, and slot 1 the standard
        // deviation, which store_nrp_rows copies.
        if (v.xsec_table.res_active(iel, g)) {
            for (int j = 1; j <= v.depth_slab.last_point(g, iel); ++j) {
                t.de_depth(g, iel, 2, j) = V(j);
                t.de_depth(g, iel, 1, j) = std::sqrt(std::max(V(j), 0.0f));
            }
        }
        if (!gs.is_ndp(g)) to_detected(v, g, iel, V);
        outgoing_leg(v, g, iel, V);
    }
    for (int iel = first; iel <= last; ++iel) {
        if (!computed(v, g, iel)) continue;
        Rows V{t.depth, g, iel};
        if (v.detector_setup.foil_on(g) && v.depth_slab.last_point(g, iel) >= 2)
            absorber_foil(v, g, iel, V);
    }
    if (v.detector_setup.foil_on(g)) {
        const int ns = v.depth_slab.nslab;
        for (int iel = first; iel <= last; ++iel) {
            // absorber_foil stops at row n - 1, so the energy at the last grid point is replaced
            // by that of the point before it.
            if (ns >= 2) v.depth_slab.ein_el(ns, iel) = v.depth_slab.ein_el(ns - 1, iel);
        }
    }
    for (int iel = first; iel <= last; ++iel) {
        if (!computed(v, g, iel)) continue;
        Rows V{t.depth, g, iel};
        detector_resolution(v, g, iel, V);
        const int n = v.depth_slab.last_point(g, iel);
        // The rows now hold the complete variance. Slot 1 gets the beam energy at the row's depth
        // and slot 2 the full width, while slot 3 keeps the variance itself.
        t.depth_npts(g, iel) = std::max(n - 1, 0);
        for (int j = 1; j <= n - 1; ++j) {
            t.depth(g, iel, 1, j) = v.depth_slab.EIN(j + 1);
            t.depth(g, iel, 2, j) = kFwhmPerSigma * std::sqrt(std::max(V(j), 0.0f));
        }
        record_spread_fwhm(v, g, iel, t);
        record_spread_energies(v.depth_slab.ein_el, n, g, iel, t);
    }
}

void STRAGGLING(Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    if (gs.is_sims(g)) return;
    v.depth_tables.generation.renew();
    // The rows with roughness of an earlier synthesis no longer match the new tables.
    if (v.depth_slab.rough_spectrum == g) v.depth_slab.rough_spectrum = 0;
    if (!gs.is_nrp(g)) {
        STRAGGLING_CALC(v, g);
        build_spread_tables(v, v, v, g, v.derived_tables);
        return;
    }
    const int el = gs.nr_el(g);
    if (!v.xsec_table.res_active(el, g)) return;
    // The spread rows of every point of the data file: an averaged point is simulated as the
    // mean of its file points, each at its own beam energy.
    const int points = gs.nch(g) * v.nrp_xsec.averaging_factor(g);
    for (int ie = 1; ie <= points; ++ie) {
        const ScanPoint point(v.simulation, ie, scan_energy(v, v, g, ie));
        // This pass overwrites the depth rows, so store_nrp_rows must copy them out before the
        // next scan point.
        STRAGGLING_CALC(v, g);
        store_nrp_rows(v, g, el, ie);
    }
    build_spread_tables(v, v, v, g, v.derived_tables);
}

}  // namespace vlk
