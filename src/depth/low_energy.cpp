#include "depth/low_energy.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "depth/angular_spread.h"
#include "depth/depth_energies.h"
#include "depth/slab_stopping.h"
#include "depth/stopping_lookup.h"
#include "depth/straggling_tables.h"
#include "physics/derived_tables.h"
#include "physics/mixture_z.h"
#include "toolbox/constants.h"
#include "toolbox/numerics.h"

namespace vlk {
namespace {

// Fraction of the particles above zero energy below which a path ends.
constexpr float kFluenceEnd = 0.1f;

// A reference energy table (energies decreasing with the row) and the variance at each
// energy, held in x_depth / y_depth, with its search position.
struct Reference {
    int n = 0;
    int p = 1;

    // The variance at energy e; `otherwise` when there is no table.
    float at(Vlkcom& v, float e, float otherwise) {
        if (n < 1) return otherwise;
        int flag = 0;
        return INTERP_XDECREASE_BOTTOMUP(v.depth_slab.x_depth.flat(), v.depth_slab.y_depth.flat(), e, p, n, flag);
    }

    // Copies rows 1 .. n of depth(g, el, 1, .) and of `values` into the table.
    template <class Values>
    void take(Vlkcom& v, int g, int el, int rows, Values values) {
        DepthSlab& ds = v.depth_slab;
        for (int k = 1; k <= rows; ++k) {
            ds.x_depth(k) = v.depth_tables.depth(g, el, 1, k);
            ds.y_depth(k) = values(k);
        }
        n = rows;
        p = 1;
    }
};

bool tabled_spread(const Vlkcom& v, int g, int el) {
    return v.depth_tables.depth_mode(g, el) >= DepthMode::kFile && v.simulation.spread_ready;
}

// The beam's reference table: of the elements whose spread comes from a table, the one
// whose table reaches the lowest energy.
Reference beam_reference(Vlkcom& v, int g, const DetectedRange& r) {
    Reference ref;
    const FArray<float, 4>& depth = v.depth_tables.depth;
    for (int el = r.first; el <= r.last; ++el) {
        const int n = v.depth_tables.depth_npts(g, el);
        if (!tabled_spread(v, g, el) || n < 1) continue;
        // The next-to-last row (the only row of a one-row table).
        const bool lower = ref.n < 1 || depth(g, el, 1, std::max(n - 1, 1)) < v.depth_slab.x_depth(std::max(ref.n - 1, 1));
        if (lower) ref.take(v, g, el, n, [&](int k) { return v.depth_tables.de_depth(g, el, 2, k); });
    }
    return ref;
}

// Initial beam variance: the spread behind the beam foil, or the given beam spread, or the
// default one.
float initial_beam_variance(const Vlkcom& v, int g) {
    const SpreadSetup& s = v.spread_setup;
    if (v.detector_setup.beamfoil_on(g) && s.bes(g) > 0.0f) return s.bes(g);
    const float w = s.md_bes(g) > 0.0f ? s.md_bes(g) : v.run_constants.fwhm_min;
    return w * w / kFwhmSquaredPerVariance;
}

// Straggling variance after a slab, in the rule of computed straggling: the new straggling
// st weighted by the surviving fraction, the old variance carried through by the stopping
// ratio (Tschalar) where the slab and the next one belong to one layer.
float variance_through(const Vlkcom& v, int g, float var, float st, float fr, float e_old, float mean, int j,
                       int next, int leg) {
    const float s1 = SE(v, g, e_old, j, leg);
    const DepthSlab& ds = v.depth_slab;
    if (s1 > 0.0f && ds.slab_layer(j) == ds.slab_layer(next)) {
        const float t = v.spread_setup.tschalar_on(g) ? 1.0f + fr * (SE(v, g, mean, next, leg) / s1 - 1.0f) : 1.0f;
        return st * fr * fr + t * t * var;
    }
    return st * fr * fr + var;
}

// Zeq^2 times the thickness of every slab and its running sum from the surface.
void zeq_paths(Vlkcom& v) {
    DepthSlab& ds = v.depth_slab;
    const int nels = v.sizing.nels;
    std::array<float, 92> c{};
    float z2 = 0.0f;
    ds.tz_tot(1) = 0.0f;
    for (int i = 2; i <= ds.nslab; ++i) {
        if (i == 2 || i == ds.nslab || ds.slab_layer(i) != ds.slab_layer(i - 1)) {
            for (int e = 1; e <= nels; ++e) c[static_cast<std::size_t>(e - 1)] = ds.slab_conc(i, e);
            const float z = ZEQ(v, std::span<const float>(c.data(), static_cast<std::size_t>(nels)));
            z2 = z * z;
        }
        ds.tz(i) = z2 * ds.slab_thick(i);
        ds.tz_tot(i) = ds.tz_tot(i - 1) + ds.tz(i);
    }
}

// Low-energy detected energies of element el (steps along every outgoing path).
void element_paths(Vlkcom& v, int g, int el, float e_low, Reference& ref) {
    DepthSlab& ds = v.depth_slab;
    const int top = ds.nslab + 1;
    const float f2 = v.geometry_setup.factg2(g);
    const float k = v.isotope_kinematics.recoi(el, g);
    const float e0 = beam_energy(v, g);
    const bool ready = v.simulation.spread_ready;
    const DepthMode mode = v.depth_tables.depth_mode(g, el);
    const bool tabled = tabled_spread(v, g, el);
    const SlabStopping& st = v.simulation.slab_stopping;

    const bool path = v.spread_setup.as_on(g);
    const bool kinematic = v.spread_setup.as_stop_on(g);
    int pk = 1;
    const float fk = exit_factors(v, g, el, ds.EIN(2), false, kinematic, pk).kinematic;
    ds.eout_el(2, el) = fk * k * ds.EIN(2);
    ds.eout_lowe(el, 2) = ds.eout_el(2, el);
    // The energy spread grows with the kinematic correction of the surface point squared.
    if (kinematic)
        for (int i = 2; i <= top; ++i) ds.lowe_strag(el, i) *= fk * fk;
    if (tabled) {
        ref.take(v, g, el, v.depth_tables.depth_npts(g, el),
                 [&](int row) { return v.derived_tables.spread(g, el, 3, row); });
    }
    for (int i = 3; i <= top; ++i) {
        const ExitFactors f = exit_factors(v, g, el, ds.EIN(i), path, kinematic, pk);
        float& e = ds.eout_el(i, el);
        e = f.kinematic * k * ds.EIN(i);
        float mean = 0.0f;
        float fr = 1.0f;
        LOWE_DEPT(v, el, i, e, mean, fr);
        const float vs = ds.lowe_strag(el, i);
        const float vt = tabled ? ref.at(v, ds.ein_lowe(i), vs) : vs;
        float path = 0.0f;
        for (int j = i - 1; j >= 2; --j) {
            const float dx = f2 * ds.slab_thick(j);
            e -= f.path * dx * slab_se(st, mean, j, 2);
            const float e_old = mean;
            LOWE_DEPT(v, el, i, e, mean, fr);
            if (mean > e_old) mean = 0.999f * e_old;  // the mean never rises along the path
            ds.eout_lowe(el, i) = mean;
            if (!ready) continue;
            float& var = ds.lowe_strag(el, i);
            if (mode == DepthMode::kComputed) {
                const float st = STRAGG2_LAYER(v, g, e_old, j, dx, 2);
                var = variance_through(v, g, var, st, fr, e_old, mean, j, j + 1, 2);
            } else if (tabled) {
                // The variance moves linearly in the Zeq^2-weighted path from Vs to Vt.
                path += ds.tz(j);
                const float whole = ds.tz_tot(i - 1);
                var = whole > 0.0f ? std::max(0.0f, INTERP2PTS(0.0f, vs, whole, vt, path)) : vt;
            }
        }
        v.depth_slab.lowe_fluence(g, el, i) = fr;
        // Detected energies fall strictly with depth.
        const float above = ds.eout_el(i - 1, el);
        if (e >= above) e = above - std::min(0.01f, std::min(above, e0) / 100000.0f);
        if (fr < kFluenceEnd || e_low >= mean) {
            v.depth_slab.last_point(g, el) = i - 1;
            return;
        }
    }
}

// The element's depth spread table rebuilt from the low-energy variances, with the
// detector resolution added as a variance and the first row smoothed.
void rebuild_spread_table(Vlkcom& v, int g, int el) {
    DepthTables& t = v.depth_tables;
    const DepthSlab& ds = v.depth_slab;
    const int lp = v.depth_slab.last_point(g, el);
    const float res = v.geo_params.exp_par(exp_slot::kFwhm, g) / kFwhmPerSigma;
    t.depth_npts(g, el) = lp - 1;
    for (int k = 1; k <= lp; ++k) {
        t.depth(g, el, 1, k) = ds.EIN(k + 1);
        t.depth(g, el, 3, k) = ds.lowe_strag(el, k + 1) + res * res;
        t.depth(g, el, 2, k) = kFwhmPerSigma * std::sqrt(std::max(t.depth(g, el, 3, k), 0.0f));
    }
    if (lp >= 2) {
        t.depth(g, el, 3, 1) = (3.0f * t.depth(g, el, 3, 1) + t.depth(g, el, 3, 2)) * 0.25f;
        t.depth(g, el, 2, 1) = kFwhmPerSigma * std::sqrt(std::max(t.depth(g, el, 3, 1), 0.0f));
    }
    record_spread_fwhm(v, g, el, t);
}

}  // namespace

void low_energy_beam(Vlkcom& v, int g, const DetectedRange& r) {
    DepthSlab& ds = v.depth_slab;
    const int elf = r.first;
    const float var0 = initial_beam_variance(v, g);
    for (int el = r.first; el <= r.last; ++el) ds.lowe_strag(el, 2) = var0;
    // Entries the beam loop leaves alone start from no spread, not from an earlier grid.
    for (int k = 3; k <= ds.nslab + 1; ++k) ds.lowe_strag(elf, k) = 0.0f;
    Reference ref = beam_reference(v, g, r);

    const float f1 = v.geometry_setup.factg1(g);
    const float emin = v.geometry_setup.emin_geo(g);
    const DepthMode mode = v.depth_tables.depth_mode(g, elf);
    const bool ready = v.simulation.spread_ready;
    const SlabStopping& st = v.simulation.slab_stopping;
    // A resonance-profiling yield counts, per slab, only the part of the beam above zero.
    const bool nrp_flux = v.geometry_setup.is_nrp(g) && v.simulation.nrp_yield_on;
    const bool spread = v.spread_setup.as_on(g);
    int pos = 1;
    float mean = beam_energy(v, g);
    ds.EIN(2) = mean;
    ds.ein_lowe(2) = mean;
    for (int i = 2; i <= ds.nslab; ++i) {
        const float dx = f1 * ds.slab_thick(i);
        float f = 1.0f;
        if (spread) S_ANGULAR_SPREAD(v, g, elf, ds.EIN(i), 1, pos, f);
        ds.ein_lowe(i) = mean;
        ds.EIN(i + 1) = ds.EIN(i) - f * dx * slab_se(st, mean, i, 1);
        const float e_old = mean;
        float fr = 1.0f;
        LOWE_DEPT(v, elf, i, ds.EIN(i + 1), mean, fr);
        ds.ein_lowe(i + 1) = mean;
        if (nrp_flux) ds.flux_nrp(i - 1) = fr;
        if (ready && mode == DepthMode::kComputed) {
            const float s = STRAGG2_LAYER(v, g, e_old, i, dx, 1);
            ds.lowe_strag(elf, i + 1) = variance_through(v, g, ds.lowe_strag(elf, i), s, fr, e_old, mean, i, i + 1, 1);
        } else if (ready && mode >= DepthMode::kFile) {
            ds.lowe_strag(elf, i + 1) = ref.at(v, e_old, ds.lowe_strag(elf, i + 1));
        }
        if (emin >= ds.EIN(i + 1) || fr < kFluenceEnd) {
            ds.EIN(i + 1) = std::max(0.0f, ds.EIN(i + 1));
            ds.nslab = i;
            break;
        }
    }
}

void low_energy_after_beam(Vlkcom& v, int g, const DetectedRange& r) {
    DepthSlab& ds = v.depth_slab;
    for (int el = r.first + 1; el <= r.last; ++el)
        for (int k = 2; k <= ds.nslab + 1; ++k) ds.lowe_strag(el, k) = ds.lowe_strag(r.first, k);
    bool tabled = false;
    for (int el = r.first; el <= r.last; ++el) {
        v.depth_slab.lowe_fluence(g, el, 2) = 1.0f;
        tabled = tabled || tabled_spread(v, g, el);
    }
    if (tabled) zeq_paths(v);
}

void low_energy_reflection(Vlkcom& v, int g, const DetectedRange& r) {
    DepthSlab& ds = v.depth_slab;
    const bool ready = v.simulation.spread_ready;
    Reference ref;
    for (int el = r.first; el <= r.last; ++el) {
        if (!v.isotope_kinematics.flag_calc_el(el, g)) continue;
        // The resonance averaging of the element takes its beam spread from these variances.
        const int lp = v.depth_slab.last_point(g, el);
        const bool computed = v.depth_tables.depth_mode(g, r.first) == DepthMode::kComputed;
        if (computed && ready && v.xsec_table.res_active(el, g) && lp > 0) {
            for (int k = 1; k <= lp; ++k) {
                v.depth_tables.de_depth(g, el, 2, k) = ds.lowe_strag(el, k + 1);
                v.depth_tables.de_depth(g, el, 1, k) = std::sqrt(std::max(ds.lowe_strag(el, k + 1), 0.0f));
            }
        }
        element_paths(v, g, el, r.e_low, ref);
    }
    for (int k = 2; k <= ds.nslab; ++k) ds.EIN(k) = ds.ein_lowe(k);
    bool rebuilt = false;
    for (int el = r.first; el <= r.last; ++el) {
        const bool computed = v.depth_tables.depth_mode(g, el) == DepthMode::kComputed;
        if (v.isotope_kinematics.flag_calc_el(el, g) && computed && ready) {
            rebuild_spread_table(v, g, el);
            rebuilt = true;
        }
    }
    if (rebuilt) build_spread_tables(v, v, v, g, v.derived_tables);
}

}  // namespace vlk
