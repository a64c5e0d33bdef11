#include "dscatt/ds_sum.h"

#include <algorithm>
#include <cmath>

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

namespace vlk {

bool build_slab_grid(const Vlkcom& v, DsWork& w) {
    const int g = w.g;
    const GeometrySetup& gs = v.geometry_setup;
    const int nels = v.sizing.nels;
    const int nlay = v.sample.nlay;
    const float step = ds_slab_coarseness(v, g) * gs.sublayer_step(g) / v.derived_tables.cinc(g);
    const float fine_step = v.ds_setup.xdmin_ds(g) * gs.sublayer_step(g) / v.derived_tables.cinc(g);
    const bool coarse = ds_settings(v, g).coarse;
    // Slabs of a layer at a step; at least 2.
    auto slabs = [&](int L, float at) {
        return at > 0.0f ? std::max(2, static_cast<int>(std::min(layer_thickness(v, L) / at, 1e9f))) : 2;
    };
    int k = 2;
    bool cut = false;
    w.slab_layer(1) = 0;
    w.dx(1) = 0.0f;
    for (int L = 1; L <= nlay && !cut; ++L) {
        int n = slabs(L, step);
        if (coarse) n = std::max(n, std::min(slabs(L, fine_step), kDsCoarseKeepSlabs));
        const float d = layer_thickness(v, L) / static_cast<float>(n);
        for (int i = 0; i < n; ++i) {
            w.dx(k) = d;
            for (int el = 1; el <= nels; ++el) w.conc(k, el) = v.depth_slab.amnt(el, L);
            w.rem(k) = layer_thickness(v, L) - static_cast<float>(i) * d;
            w.slab_layer(k) = L;
            if (k == w.max_slabs) {
                cut = i < n - 1 || L < nlay;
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
    return cut;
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
            ANGLES_DS_INI(w, v.ds_tables.np(g), true);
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
            const int gi = std::clamp(static_cast<int>(eb / gs.scross(g) + 0.5f), 0, v.sizing.icross);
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

float ds_progress(int k, int nslab) {
    return static_cast<float>(k - 1) / (static_cast<float>(nslab - 2) * 4.0f / 5.0f) * 100.0f;
}

void DOUBLE_SCATT_CALC(Vlkcom& v, DsWork& w) {
    const int g = w.g;
    const GeometrySetup& gs = v.geometry_setup;
    const DsSettings set = ds_settings(v, g);
    w.trend[1] = w.trend[2] = w.trend[3] = 0;
    for (int t = 1; t <= 3; ++t) w.path.trend[t] = 0;
    w.nprogress = 0;
    ANGLES_DS_INI(w, v.ds_tables.np(g), set.grazing);
    v.ds_tables.np(g) = w.np;
    ANGLES_DS(v, w);
    for (int j = 1; j <= w.np; ++j) w.forward(j) = w.theta_in(j) <= kPi / 2.0f;

    if (build_slab_grid(v, w)) {
        v.platform->message(" Double scattering: the depth grid ends at " + fmt::list(w.max_slabs) +
                            " slabs; the deeper part of the sample is not summed");
    }
    w.coarse = set.coarse;
    build_exit_table(v, w, v.geo_params.exp_par(exp_slot::kBeamEnergy, g));
    build_layer_stopping(v, w);
    // Half as far again as the walk of least stopping, and ten sub-slabs: no particle of the
    // pass gets beyond it.
    const float step = v.ds_setup.xdmin_ds(g) * gs.beam_energy_range(g, w.ipart);
    w.path_reach = 1.5f * ds_path_reach(v, g, w.ipart) + 10.0f * step;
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

    if (!w.threads) w.threads = std::make_shared<DsThreads>(thread_count_setting(*v.platform), v.sizing.nels);
    const int nlay = v.sample.nlay;
    int previous = -1;
    for (int k = 2; k <= w.nslab - 1; ++k) {
        if (k == 2 || (w.slab_layer(k) != w.slab_layer(k - 1) && set.grazing)) GEOM_DS(v, w, k);
        w.threads->sum_slab(v, w, k);
        const int t = w.trend[1] + w.trend[2] + w.trend[3];
        if (t == previous && previous != 0 && w.slab_layer(k) == nlay) break;
        previous = t;
        if (k % 10 == 0 && w.nprogress < w.progress.extent(1)) w.progress(++w.nprogress) = ds_progress(k, w.nslab);
    }
}

}  // namespace vlk
