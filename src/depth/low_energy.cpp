#include "depth/low_energy.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "depth/angular_spread.h"
#include "depth/depth_energies.h"
#include "depth/slab_stopping.h"
#include "depth/spread_rows.h"
#include "depth/stopping_lookup.h"
#include "depth/straggling_tables.h"
#include "depth/synthesis_span.h"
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
    float at(const DepthSlab& ds, float e, float otherwise) {
        if (n < 1) return otherwise;
        int flag = 0;
        return INTERP_XDECREASE_BOTTOMUP(ds.x_depth.flat(), ds.y_depth.flat(), e, p, n, flag);
    }

    // Copies rows 1 .. n of depth(g, el, 1, .) and of `values` into the table.
    template <class Values>
    void take(const SpectrumEvaluation& ev, int el, int rows, Values values) {
        DepthSlab& ds = ev.work.depth_slab;
        for (int k = 1; k <= rows; ++k) {
            ds.x_depth(k) = ev.renewed.depth_tables.depth(ev.g, el, 1, k);
            ds.y_depth(k) = values(k);
        }
        n = rows;
        p = 1;
    }
};

bool tabled_spread(const SpectrumEvaluation& ev, int el) {
    return ev.renewed.depth_tables.depth_mode(ev.g, el) >= DepthMode::kFile && ev.work.simulation.spread_ready;
}

// The beam's reference table: of the elements whose spread comes from a table, the one
// whose table reaches the lowest energy.
Reference beam_reference(const SpectrumEvaluation& ev, const DetectedRange& r) {
    const int g = ev.g;
    const DepthTables& t = ev.renewed.depth_tables;
    Reference ref;
    for (int el = r.first; el <= r.last; ++el) {
        const int n = t.depth_npts(g, el);
        if (!tabled_spread(ev, el) || n < 1) continue;
        // The next-to-last row (the only row of a one-row table).
        const bool lower =
            ref.n < 1 || t.depth(g, el, 1, std::max(n - 1, 1)) < ev.work.depth_slab.x_depth(std::max(ref.n - 1, 1));
        if (lower) ref.take(ev, el, n, [&](int k) { return t.de_depth(g, el, 2, k); });
    }
    return ref;
}

// Initial beam variance: the spread behind the beam foil (of the model's beam energy), or the
// given beam spread, or the default one.
float initial_beam_variance(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    const SpreadSetup& s = ev.setup.spread_setup;
    if (ev.setup.detector_setup.beamfoil_on(g) && s.bes(g) > 0.0f) return ev.derived.beamfoil_state_bes(g);
    const float w = s.md_bes(g) > 0.0f ? s.md_bes(g) : ev.run.run_constants.fwhm_min;
    return w * w / kFwhmSquaredPerVariance;
}

// Straggling variance after a slab, in the rule of computed straggling: the new straggling
// st weighted by the surviving fraction, the old variance carried through by the stopping
// ratio (Tschalar) where the slab and the next one belong to one layer.
float variance_through(const SpectrumEvaluation& ev, float var, float st, float fr, float e_old, float mean, int j,
                       int next, int leg) {
    const int g = ev.g;
    const float s1 = SE(ev, g, e_old, j, leg);
    const DepthSlab& ds = ev.work.depth_slab;
    if (s1 > 0.0f && ds.slab_layer(j) == ds.slab_layer(next)) {
        const float t =
            ev.setup.spread_setup.tschalar_on(g) ? 1.0f + fr * (SE(ev, g, mean, next, leg) / s1 - 1.0f) : 1.0f;
        return st * fr * fr + t * t * var;
    }
    return st * fr * fr + var;
}

// Zeq^2 times the thickness of every slab and its running sum from the surface.
void zeq_paths(const SpectrumEvaluation& ev) {
    DepthSlab& ds = ev.work.depth_slab;
    const int nels = ev.run.sizing.nels;
    std::array<float, 92> c{};
    float z2 = 0.0f;
    ds.tz_tot(1) = 0.0f;
    for (int i = 2; i <= ds.nslab; ++i) {
        if (i == 2 || i == ds.nslab || ds.slab_layer(i) != ds.slab_layer(i - 1)) {
            for (int e = 1; e <= nels; ++e) c[static_cast<std::size_t>(e - 1)] = ds.slab_conc(i, e);
            const float z = ZEQ(ev.run, ev.setup, std::span<const float>(c.data(), static_cast<std::size_t>(nels)));
            z2 = z * z;
        }
        ds.tz(i) = z2 * ds.slab_thick(i);
        ds.tz_tot(i) = ds.tz_tot(i - 1) + ds.tz(i);
    }
}

// Low-energy detected energies of element el (steps along every outgoing path).
void element_paths(const SpectrumEvaluation& ev, int el, float e_low, Reference& ref) {
    const int g = ev.g;
    DepthSlab& ds = ev.work.depth_slab;
    const SampleSetup& setup = ev.setup;
    const int top = ds.nslab + 1;
    const float f2 = ev.derived.factg2(g);
    const float k = ev.derived.recoi(el, g);
    const float e0 = beam_energy(ev, g);
    const bool ready = ev.work.simulation.spread_ready;
    const DepthMode mode = ev.renewed.depth_tables.depth_mode(g, el);
    const bool tabled = tabled_spread(ev, el);
    const SlabStopping& st = ev.work.simulation.slab_stopping;
    SimulationNotes& notes = ev.work.simulation.notes;

    const bool path = setup.spread_setup.as_on(g);
    const bool kinematic = setup.spread_setup.as_stop_on(g);
    int pk = 1;
    const float fk = exit_factors(ev.renewed.depth_tables, notes, g, el, ds.EIN(2), false, kinematic, pk).kinematic;
    ds.eout_el(2, el) = fk * k * ds.EIN(2);
    ds.eout_lowe(el, 2) = ds.eout_el(2, el);
    // The energy spread grows with the kinematic correction of the surface point squared.
    if (kinematic)
        for (int i = 2; i <= top; ++i) ds.lowe_strag(el, i) *= fk * fk;
    if (tabled) {
        ref.take(ev, el, ev.renewed.depth_tables.depth_npts(g, el), [&](int row) { return ev.derived.spread(g, el, 3, row); });
    }
    for (int i = 3; i <= top; ++i) {
        const ExitFactors f = exit_factors(ev.renewed.depth_tables, notes, g, el, ds.EIN(i), path, kinematic, pk);
        float& e = ds.eout_el(i, el);
        e = f.kinematic * k * ds.EIN(i);
        float mean = 0.0f;
        float fr = 1.0f;
        LOWE_DEPT(ev, el, i, e, mean, fr);
        const float vs = ds.lowe_strag(el, i);
        const float vt = tabled ? ref.at(ds, ds.ein_lowe(i), vs) : vs;
        float path = 0.0f;
        for (int j = i - 1; j >= 2; --j) {
            const float dx = f2 * ds.slab_thick(j);
            e -= f.path * dx * slab_se(st, mean, j, 2);
            const float e_old = mean;
            LOWE_DEPT(ev, el, i, e, mean, fr);
            if (mean > e_old) mean = 0.999f * e_old;  // the mean never rises along the path
            ds.eout_lowe(el, i) = mean;
            if (!ready) continue;
            float& var = ds.lowe_strag(el, i);
            if (mode == DepthMode::kComputed) {
                const float st = STRAGG2_LAYER(ev, g, e_old, j, dx, 2);
                var = variance_through(ev, var, st, fr, e_old, mean, j, j + 1, 2);
            } else if (tabled) {
                // The variance moves linearly in the Zeq^2-weighted path from Vs to Vt.
                path += ds.tz(j);
                const float whole = ds.tz_tot(i - 1);
                var = whole > 0.0f ? std::max(0.0f, INTERP2PTS(0.0f, vs, whole, vt, path)) : vt;
            }
        }
        ds.lowe_fluence(g, el, i) = fr;
        // Detected energies fall strictly with depth.
        const float above = ds.eout_el(i - 1, el);
        if (e >= above) e = above - std::min(0.01f, std::min(above, e0) / 100000.0f);
        if (fr < kFluenceEnd || e_low >= mean) {
            ds.last_point(g, el) = i - 1;
            return;
        }
    }
}

// The tables the pass rebuilds live in the work; their first use in a sample makes them
// (again when the sample's extents have changed since).
void hold_low_energy_tables(const SpectrumEvaluation& ev) {
    DepthSlab& ds = ev.work.depth_slab;
    const int ngeom = ev.run.sizing.ngeom(ev.isample);
    const int nels = ev.run.sizing.nels;
    const int points = ev.run.sizing.inlays + 1;
    if (ds.lowe_rows.allocated() && ds.lowe_rows.ubound(1) == ngeom && ds.lowe_rows.ubound(2) == nels &&
        ds.lowe_spread.ubound(4) == points)
        return;
    ds.lowe_rows.allocate("lowe_rows", ngeom, nels, 3);
    ds.lowe_spread.allocate("lowe_spread", ngeom, nels, 4, points);
    ds.lowe_beam.allocate("lowe_beam", ngeom, nels, 2, points);
}

// The element's beam spread at the grid points from the low-energy variances, in place of
// the set-up's for the resonance averaging.
void hold_beam_rows(const SpectrumEvaluation& ev, int el, int lp) {
    const int g = ev.g;
    DepthSlab& ds = ev.work.depth_slab;
    for (int k = 1; k <= lp; ++k) {
        ds.lowe_beam(g, el, 2, k) = ds.lowe_strag(el, k + 1);
        ds.lowe_beam(g, el, 1, k) = std::sqrt(std::max(ds.lowe_strag(el, k + 1), 0.0f));
    }
    ds.lowe_rows(g, el, 2) = 1;
}

// The element's depth spread table rebuilt from the low-energy variances, with the
// detector resolution added as a variance and the first row smoothed; the fourth row is
// the set-up's.
void rebuild_spread_table(const SpectrumEvaluation& ev, int el) {
    const int g = ev.g;
    DepthSlab& ds = ev.work.depth_slab;
    FArray<float, 4>& t = ds.lowe_spread;
    const int lp = ds.last_point(g, el);
    const float res = ev.model.geo_params.exp_par(exp_slot::kFwhm, g) / kFwhmPerSigma;
    const std::int64_t rows = std::min<std::int64_t>(lp, t.ubound(4));
    for (int k = 1; k <= rows; ++k) {
        t(g, el, 1, k) = ds.EIN(k + 1);
        t(g, el, 3, k) = ds.lowe_strag(el, k + 1) + res * res;
        t(g, el, 2, k) = kFwhmPerSigma * std::sqrt(std::max(t(g, el, 3, k), 0.0f));
        t(g, el, 4, k) = ev.renewed.depth_tables.depth(g, el, 4, k);
    }
    if (lp >= 2) {
        t(g, el, 3, 1) = (3.0f * t(g, el, 3, 1) + t(g, el, 3, 2)) * 0.25f;
        t(g, el, 2, 1) = kFwhmPerSigma * std::sqrt(std::max(t(g, el, 3, 1), 0.0f));
    }
    ds.lowe_rows(g, el, 1) = 1;
    ds.lowe_rows(g, el, 3) = lp - 1;
}

}  // namespace

void low_energy_beam(const SpectrumEvaluation& ev, const DetectedRange& r) {
    const int g = ev.g;
    const SampleSetup& setup = ev.setup;
    DepthSlab& ds = ev.work.depth_slab;
    const int elf = r.first;
    const float var0 = initial_beam_variance(ev);
    for (int el = r.first; el <= r.last; ++el) ds.lowe_strag(el, 2) = var0;
    // Entries the beam loop leaves alone start from no spread, not from an earlier grid.
    for (int k = 3; k <= ds.nslab + 1; ++k) ds.lowe_strag(elf, k) = 0.0f;
    Reference ref = beam_reference(ev, r);

    const float f1 = ev.derived.factg1(g);
    const float emin = grid_floor(ev.work, setup, g);
    const DepthMode mode = ev.renewed.depth_tables.depth_mode(g, elf);
    const bool ready = ev.work.simulation.spread_ready;
    const SlabStopping& st = ev.work.simulation.slab_stopping;
    SimulationNotes& notes = ev.work.simulation.notes;
    // A resonance-profiling yield counts, per slab, only the part of the beam above zero.
    const bool nrp_flux = setup.geometry_setup.is_nrp(g) && ev.work.simulation.nrp_yield_on;
    const bool spread = setup.spread_setup.as_on(g);
    int pos = 1;
    float mean = beam_energy(ev, g);
    ds.EIN(2) = mean;
    ds.ein_lowe(2) = mean;
    for (int i = 2; i <= ds.nslab; ++i) {
        const float dx = f1 * ds.slab_thick(i);
        float f = 1.0f;
        if (spread) angular_path_factor(ev.renewed.depth_tables, notes, g, elf, ds.EIN(i), 1, pos, f);
        ds.ein_lowe(i) = mean;
        ds.EIN(i + 1) = ds.EIN(i) - f * dx * slab_se(st, mean, i, 1);
        const float e_old = mean;
        float fr = 1.0f;
        LOWE_DEPT(ev, elf, i, ds.EIN(i + 1), mean, fr);
        ds.ein_lowe(i + 1) = mean;
        if (nrp_flux) ds.flux_nrp(i - 1) = fr;
        if (ready && mode == DepthMode::kComputed) {
            const float s = STRAGG2_LAYER(ev, g, e_old, i, dx, 1);
            ds.lowe_strag(elf, i + 1) = variance_through(ev, ds.lowe_strag(elf, i), s, fr, e_old, mean, i, i + 1, 1);
        } else if (ready && mode >= DepthMode::kFile) {
            ds.lowe_strag(elf, i + 1) = ref.at(ds, e_old, ds.lowe_strag(elf, i + 1));
        }
        if (emin >= ds.EIN(i + 1) || fr < kFluenceEnd) {
            ds.EIN(i + 1) = std::max(0.0f, ds.EIN(i + 1));
            ds.nslab = i;
            break;
        }
    }
}

void low_energy_after_beam(const SpectrumEvaluation& ev, const DetectedRange& r) {
    DepthSlab& ds = ev.work.depth_slab;
    for (int el = r.first + 1; el <= r.last; ++el)
        for (int k = 2; k <= ds.nslab + 1; ++k) ds.lowe_strag(el, k) = ds.lowe_strag(r.first, k);
    bool tabled = false;
    for (int el = r.first; el <= r.last; ++el) {
        ds.lowe_fluence(ev.g, el, 2) = 1.0f;
        tabled = tabled || tabled_spread(ev, el);
    }
    if (tabled) zeq_paths(ev);
}

void low_energy_reflection(const SpectrumEvaluation& ev, const DetectedRange& r) {
    const int g = ev.g;
    const SampleSetup& setup = ev.setup;
    DepthSlab& ds = ev.work.depth_slab;
    const bool ready = ev.work.simulation.spread_ready;
    const auto computed = [&](int el) { return ev.renewed.depth_tables.depth_mode(g, el) == DepthMode::kComputed; };
    // Only this synthesis's rows are held: an element it does not rebuild reads the set-up's.
    hold_low_energy_tables(ev);
    for (int el = r.first; el <= r.last; ++el)
        for (int c = 1; c <= 3; ++c) ds.lowe_rows(g, el, c) = 0;
    Reference ref;
    for (int el = r.first; el <= r.last; ++el) {
        if (!ev.derived.flag_calc_el(el, g)) continue;
        // The resonance averaging of the element takes its beam spread from these variances
        // (of an element whose table the pass rebuilds, so its rows follow the same grid).
        const int lp = ds.last_point(g, el);
        if (computed(r.first) && computed(el) && ready && setup.xsec_table.res_active(el, g) && lp > 0)
            hold_beam_rows(ev, el, lp);
        element_paths(ev, el, r.e_low, ref);
    }
    for (int k = 2; k <= ds.nslab; ++k) ds.EIN(k) = ds.ein_lowe(k);
    for (int el = r.first; el <= r.last; ++el) {
        if (ev.derived.flag_calc_el(el, g) && computed(el) && ready) rebuild_spread_table(ev, el);
    }
}

}  // namespace vlk
