#include "dscatt/ds_sum.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "depth/grid_stretch.h"
#include "dscatt/ds_cells.h"
#include "dscatt/ds_events.h"
#include "dscatt/ds_grid.h"
#include "dscatt/ds_loss.h"
#include "dscatt/ds_pairs.h"
#include "dscatt/ds_paths.h"
#include "dscatt/ds_projection.h"
#include "dscatt/ds_threads.h"
#include "physics/fitted_xsec.h"
#include "platform/thread_count.h"
#include "physics/stopping_grid.h"
#include "toolbox/constants.h"
#include "toolbox/format.h"
#include "physics/stopping_tables.h"
#include "toolbox/numerics.h"

namespace vlk {

namespace {

// The margin on the depth where the beam falls to the floor, as the walk of beam_floor_depth
// finds it: the grid's slabs walk the beam in steps of their own.
constexpr float kDsNeedMargin = 1.15f;
// The share of the beam energy that walk loses per step.
constexpr float kDsNeedWalkShare = 0.005f;
// The share of the grid's slabs the stretched layers are planned to take.
constexpr float kDsStretchBudget = 0.97f;
// What is left of a layer below its last whole step is a slab of its own when it exceeds
// this share of the step, and joins the slab above otherwise.
constexpr float kDsLeftJoined = 1e-3f;

// The depth (1e15 at/cm2) where the beam of spectrum g falls to the spectrum's lowest
// energy, with a margin, no deeper than `whole`: the first events of the grid happen above it.
float beam_floor_depth(const Vlkcom& v, int g, float whole, float step) {
    const StoppingGrid grid = stopping_grid(v, g, 1);
    const float e0 = v.geo_params.exp_par(exp_slot::kBeamEnergy, g);
    const float floor = v.geometry_setup.emin_geo(g);
    const float f1 = v.derived_tables.factg1(g);
    float e = e0, x = 0.0f;
    for (int L = 1; L <= v.sample.nlay; ++L) {
        float left = layer_thickness(v, L);
        while (left > 0.0f) {
            const int p = grid.index(e, v.sizing.innstop);
            float s = 0;
            for (int el = 1; el <= v.sizing.nels; ++el) s += v.depth_slab.amnt(el, L) * stopping_power(v, el, p, g, 1);
            const float per = f1 * std::max(s, 0.0f);
            const float dx = per > 0.0f ? std::min(left, std::max(step, kDsNeedWalkShare * e0 / per)) : left;
            e -= dx * per;
            x += dx;
            left -= dx;
            if (!(e > floor)) return std::min(whole, kDsNeedMargin * x);
        }
    }
    return whole;
}

// The slabs of every layer: `at_step[L]` at the step, into w.layer_stretch the factors by
// which the thick layers' steps grow where the slabs at the step would run out above the
// depth the beam reaches (depth/grid_stretch.h); all 1 where they do not.
void plan_ds_stretch(const Vlkcom& v, DsWork& w, const std::vector<int>& at_step, float step) {
    const int g = w.g;
    const int nlay = v.sample.nlay;
    w.layer_stretch.assign(static_cast<std::size_t>(nlay) + 1, 1.0f);
    w.needed_depth = 0.0f;
    long long total = 0;
    float whole = 0.0f;
    for (int L = 1; L <= nlay; ++L) {
        total += at_step[static_cast<std::size_t>(L)];
        whole += layer_thickness(v, L);
    }
    if (total <= w.max_slabs - 1) return;
    const float need = beam_floor_depth(v, g, whole, step);
    w.needed_depth = need;
    // The slabs down to the depth needed, a layer's n slabs taken in proportion to its part
    // above it.
    w.layer_need.assign(static_cast<std::size_t>(nlay), 0.0f);
    float top = 0.0f, sum = 0.0f;
    for (int L = 1; L <= nlay; ++L) {
        const float th = layer_thickness(v, L);
        const float part = std::clamp(need - top, 0.0f, th);
        const float m = th > 0.0f ? static_cast<float>(at_step[static_cast<std::size_t>(L)]) * part / th : 0.0f;
        w.layer_need[static_cast<std::size_t>(L - 1)] = m;
        sum += m;
        top += th;
    }
    if (sum <= static_cast<float>(w.max_slabs - 2)) return;
    const std::span<const float> m(w.layer_need.data(), w.layer_need.size());
    float budget = kDsStretchBudget * static_cast<float>(w.max_slabs - 2);
    for (int tries = 0; tries < 8; ++tries) {
        const float cap = stretch_cap(m, budget);
        float used = 0.0f;
        top = 0.0f;
        for (int L = 1; L <= nlay; ++L) {
            const float f = stretch_factor(m[static_cast<std::size_t>(L - 1)], cap);
            w.layer_stretch[static_cast<std::size_t>(L)] = f;
            const int n = std::max(2, static_cast<int>(static_cast<float>(at_step[static_cast<std::size_t>(L)]) / f));
            const float th = layer_thickness(v, L);
            const float part = std::clamp(need - top, 0.0f, th);
            if (th > 0.0f) used += static_cast<float>(n) * part / th;
            top += th;
        }
        if (used <= static_cast<float>(w.max_slabs - 2)) break;
        budget *= 0.9f;
    }
}

}  // namespace

bool build_slab_grid(const Vlkcom& v, DsWork& w) {
    const int g = w.g;
    const GeometrySetup& gs = v.geometry_setup;
    const int nels = v.sizing.nels;
    const int nlay = v.sample.nlay;
    const float sublayer = state_slab_steps(v, v, v.derived_tables, v, g).sublayer;
    const float step = ds_slab_coarseness(v, g) * sublayer / v.derived_tables.cinc(g);
    const float fine_step = ds_path_coarseness(v, g) * sublayer / v.derived_tables.cinc(g);
    const bool coarse = ds_settings(v, g).coarse;
    // The slabs of layer L at the step `at`. A layer of two steps or more is cut into slabs
    // of the step from its top, and what is left below the last whole step is a slab of its
    // own (joined to the slab above when under a thousandth of the step): the grid of a
    // layer cut short is that of the whole layer ending at the cut, so a sample cut below
    // the depth it is seen to keeps the slabs, and so the background, of the part it keeps.
    // (Slabs of equal thickness moved every slab of the layer with its bottom, and a last
    // slab of one step to two moved the first events of up to a step of the layer's bottom
    // a step up.) A thinner layer has 2 slabs of equal thickness; on the coarse grid a layer
    // keeps at least the equal slabs of the fine step, up to kDsCoarseKeepSlabs, when they
    // are more than its whole steps.
    struct LayerSlabs {
        int n = 2;
        float d = 0.0f;   // the thickness of every slab but the last
        float last = 0.0f;
    };
    auto layer_slabs = [&](int L, float at) {
        const float th = layer_thickness(v, L);
        LayerSlabs out;
        // The whole steps, within 1e9 before the conversion (a NaN gives none).
        const int whole = at > 0.0f ? int_part_within(th / at, 0, 1000000000) : 0;
        const float steps = at > 0.0f && whole > 0 ? th / at : 0.0f;
        int keep = 2;
        if (coarse && fine_step > 0.0f)
            keep = std::max(keep, std::min(int_part_within(th / fine_step, 0, 1000000000), kDsCoarseKeepSlabs));
        if (steps >= 2.0f && whole >= keep) {
            const float left = th - static_cast<float>(whole) * at;
            out.n = left > kDsLeftJoined * at ? whole + 1 : whole;
            out.d = at;
            out.last = th - static_cast<float>(out.n - 1) * at;
        } else {
            out.n = std::max(keep, whole);
            out.d = out.last = th / static_cast<float>(out.n);
        }
        return out;
    };
    std::vector<int> at_step(static_cast<std::size_t>(nlay) + 1, 0);
    for (int L = 1; L <= nlay; ++L) at_step[static_cast<std::size_t>(L)] = layer_slabs(L, step).n;
    plan_ds_stretch(v, w, at_step, step);
    int k = 2;
    bool cut = false;
    w.slab_layer(1) = 0;
    w.dx(1) = 0.0f;
    for (int L = 1; L <= nlay && !cut; ++L) {
        const float f = w.layer_stretch[static_cast<std::size_t>(L)];
        const LayerSlabs s = layer_slabs(L, f > 1.0f ? f * step : step);
        for (int i = 0; i < s.n; ++i) {
            w.dx(k) = i < s.n - 1 ? s.d : s.last;
            for (int el = 1; el <= nels; ++el) w.conc(k, el) = v.depth_slab.amnt(el, L);
            w.rem(k) = layer_thickness(v, L) - static_cast<float>(i) * s.d;
            w.slab_layer(k) = L;
            if (k == w.max_slabs) {
                cut = i < s.n - 1 || L < nlay;
                break;
            }
            ++k;
        }
    }
    w.grid_end = k;
    w.grid_cut = cut;
    float pin = 0, pout = 0;
    w.path_in(1) = w.path_out(1) = 0.0f;
    for (int m = 2; m <= w.grid_end - 1; ++m) {
        pin += v.derived_tables.cinc(g) * w.dx(m);
        pout += 1000.0f * v.derived_tables.factg2(g) * w.dx(m);
        w.path_in(m) = pin;
        w.path_out(m) = pout;
    }
    if (w.grid_end == w.max_slabs) {
        w.path_in(w.grid_end) = pin + v.derived_tables.cinc(g) * w.dx(w.grid_end);
        w.path_out(w.grid_end) = pout + 1000.0f * v.derived_tables.factg2(g) * w.dx(w.grid_end);
    }
    w.ebeam(2) = v.geo_params.exp_par(exp_slot::kBeamEnergy, g);
    w.nslab = w.grid_end;
    const StoppingGrid grid = stopping_grid(v, g, 1);
    for (int m = 2; m <= w.grid_end - 1; ++m) {
        const float e = w.ebeam(m);
        const int p = grid.index(e, v.sizing.innstop);
        float s = 0;
        for (int el = 1; el <= nels; ++el) s += w.conc(m, el) * stopping_power(v, el, p, g, 1);
        w.ebeam(m + 1) = e - w.dx(m) * v.derived_tables.factg1(g) * std::max(s, 0.0f);
        if (w.ebeam(m + 1) <= gs.emin_geo(g)) {
            w.nslab = m;
            break;
        }
    }
    // Cut short where the beam still lies above the floor at the grid's end.
    return cut && w.nslab == w.grid_end;
}

void GEOM_DS(const Vlkcom& v, DsWork& w, int k) {
    const int g = w.g;
    if (ds_settings(v, g).grazing) {
        const float old_phi = w.phi(1);
        const float alpha = w.geo.alpha;
        w.theta(1) = kPi * 90.001f / 180.0f;
        w.phi(1) = 0.0f;
        w.theta_in(1) = kPi - w.theta(1);
        w.psi1(1) = first_event_angle(alpha, w.theta(1), w.phi(1));
        w.psi2(1) = SCAT2(w.geo, w.theta(1), w.phi(1));
        prepare_screening(v, w, 1);
        RECOI_SIG(v, w, 1, w.domega, w.ycoef);
        LAYERM_SAMPLE(v, w, w.path, k, true, 1);
        ELOSS_SAMPLE(v, w, w.path, k, 1);
        const int layer = w.slab_layer(k);
        int heaviest = 0;
        float best = 0;
        for (int i = w.el_lo[1]; i <= w.el_hi[1]; ++i) {
            if (!w.allow1(i)) continue;
            const float z = static_cast<float>(v.sample_element.z2(i));
            const float x = z * z * v.depth_slab.amnt(i, layer);
            if (x > best) {
                best = x;
                heaviest = i;
            }
        }
        float width = w.mid_width;
        w.phi(1) = old_phi;
        if (heaviest != 0) {
            ELOSS_OUT(v, w, w.path, heaviest, 1);
            const float len = w.path.cum_len(std::clamp(w.path.nsub_el(heaviest), 1, kDsSubTable));
            if (len > 0.0f) width = 8.0f * std::atan(layer_thickness(v, layer) / len);
        }
        if (w.mid_width <= width) {
            ANGLES_DS_INI(w, ds_directions(v, g), true);
        } else {
            ANGLES_DS_INI_GRAZING(w, width);
        }
        ANGLES_DS(v, w);
        for (int j = 1; j <= w.np; ++j) w.forward(j) = w.theta_in(j) <= kPi / 2.0f;
    }
    for (int j = 1; j <= w.np; ++j) RECOI_SIG(v, w, j, w.domega, w.ycoef);
}

void sum_direction(const Vlkcom& v, const DsWork& w, DsPath& path, int k, int j, DsCounts& out) {
    if (!w.dir_ok(j) || !(w.regular(j) || w.keep(j))) return;
    const int g = w.g;
    const GeometrySetup& gs = v.geometry_setup;
    const float eb = w.first_energy(k);
    LAYERM_SAMPLE(v, w, path, k, w.forward(j), j);
    ELOSS_SAMPLE(v, w, path, k, j);
    const FArray<bool, 2>& allowed = w.forward(j) ? w.prec_fwd : w.prec_bwd;
    for (int i1 = w.el_lo[1]; i1 <= w.el_hi[1]; ++i1) {
        if (!w.allow1(i1) || !(w.conc(k, i1) > 0.0f)) continue;
        const float s1 = SCREEN1(v, w, i1, eb, j);
        ELOSS_OUT(v, w, path, i1, j, &allowed);
        float first = w.cs1(i1, j) * s1 * w.conc(k, i1) * w.dx(k) * w.trans(k) / (eb * eb);
        const bool table1 = v.sigmacalc_table.sigmacalc(i1, g, 1);
        if (!table1 && (gs.is_rbs(g) || (gs.is_erda(g) && w.process[1] == DsProcess::erd))) {
            const int gi = int_part_within(eb / gs.scross(g) + 0.5f, 0, v.sizing.icross);
            first *= xsec_on_grid_ds(v, i1, gi, g);
        }
        const int m = path.nsub_el(i1);
        for (int i2 = w.el_lo[2]; i2 <= w.el_hi[2]; ++i2) {
            if (!allowed(i1, i2)) continue;
            path.yield = first;
            for (int s = 1; s <= m; ++s) {
                path.slab_atoms(s) = path.sub_conc(s, i2) * path.sub_len(s);
                path.eout_iso(s) = path.e2(s, i2);
            }
            path.eout_iso(m + 1) = path.eout_iso(m);
            EXPAND_DS(v, w, path, k, i1, i2, j, out);
        }
    }
}

float ds_progress(int k, int last) {
    if (last <= 1) return 100.0f;
    return static_cast<float>(k - 1) / static_cast<float>(last - 1) * 100.0f;
}

void DOUBLE_SCATT_CALC(Vlkcom& v, DsWork& w) {
    const int g = w.g;
    const DsSettings set = ds_settings(v, g);
    w.trend[1] = w.trend[2] = w.trend[3] = 0;
    for (int t = 1; t <= 3; ++t) w.path.trend[t] = 0;
    w.nprogress = 0;
    w.last_slab = 1;
    ANGLES_DS_INI(w, ds_directions(v, g), set.grazing);
    v.ds_tables.np(g) = w.np;
    ANGLES_DS(v, w);
    for (int j = 1; j <= w.np; ++j) w.forward(j) = w.theta_in(j) <= kPi / 2.0f;

    if (build_slab_grid(v, w)) {
        float reached = 0.0f;
        for (int m = 2; m <= w.grid_end; ++m) reached += w.dx(m);
        auto depth = [](float x) { return fmt::adjustl_trim(fmt::E(x, 11, 4)); };
        const std::string need = w.needed_depth > reached ? ", above the " + depth(w.needed_depth) + " the beam reaches" : "";
        v.platform->message(" Double scattering: the depth grid ends after its " + std::to_string(w.max_slabs) +
                            " slabs (vlk.tcn line 23) at " + depth(reached) + " 1e15 at/cm2" + need +
                            " with the thickness step of line 15 (" + fmt::shortest(v.run_options.xdminx) +
                            "); the deeper part of the sample is not summed: raise line 23 or line 15");
    }
    w.coarse = set.coarse;
    build_exit_table(v, w, v.geo_params.exp_par(exp_slot::kBeamEnergy, g));
    build_layer_stopping(v, w);
    // Half as far again as the walk of least stopping, and ten sub-slabs: no particle of the
    // pass gets beyond it. Where that reach would take more sub-slabs at the run's step than
    // a path holds, the sub-slabs lengthen so that the path holds it.
    const float walk = 1.5f * ds_path_reach(v, g, w.ipart);
    w.sub_step = ds_sub_step(v, g, w.ipart, walk, w.max_subslabs);
    w.path_reach = walk + 10.0f * w.sub_step;
    PRECEDENCES(v, w);
    if (set.no_particle_loss) {
        for (int k = 1; k <= w.nslab; ++k) w.trans(k) = 1.0f;
    } else {
        for (int k = 1; k <= w.nslab; ++k) w.trans(k) = 1.0f;
        w.domega = 4.0f * kPi * 1000.0f / static_cast<float>(w.np);
        PARTICLE_LOSS(v, w);
    }
    w.domega = 4.0f * kPi * 1000.0f / static_cast<float>(w.np);
    w.ycoef = 1e6f * kElementaryCharge * kRutherfordConst * kRutherfordConst * v.derived_tables.cinc(g) *
              v.geo_params.exp_par(exp_slot::kCharge, g);

    if (!w.threads) w.threads = std::make_shared<DsThreads>(thread_count_setting(*v.platform), v.sizing.nels, w.max_slabs);
    const int nlay = v.sample.nlay;
    int previous = -1;
    for (int k = 2; k <= w.nslab - 1; ++k) {
        if (k == 2 || (w.slab_layer(k) != w.slab_layer(k - 1) && set.grazing)) GEOM_DS(v, w, k);
        w.threads->sum_slab(v, w, k);
        w.last_slab = k;
        const int t = w.trend[1] + w.trend[2] + w.trend[3];
        if (t == previous && previous != 0 && w.slab_layer(k) == nlay) break;
        previous = t;
        if (k % 10 == 0 && w.nprogress < w.progress_slab.extent(1)) w.progress_slab(++w.nprogress) = k;
    }
}

}  // namespace vlk
