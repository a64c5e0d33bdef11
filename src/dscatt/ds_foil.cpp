/*
 * Computes the beam particles scattered once in the sample and adds those that get through the
 * foil to w.bins. The sample is cut into slabs, the beam is slowed down through them, and for each
 * element the scattered particle's energy is followed back to the surface. The yields are gathered
 * in w.ehist by that energy, and each histogram entry is then slowed through the foil as one
 * group. The slab, energy and histogram arrays of DsWork serve as scratch and are overwritten.
 */
#include "dscatt/ds_foil.h"

#include <algorithm>
#include <cmath>

#include "dscatt/ds_events.h"
#include "dscatt/ds_paths.h"
#include "physics/channels.h"
#include "physics/stopping_grid.h"
#include "toolbox/constants.h"
#include "toolbox/numerics.h"
#include "physics/stopping_tables.h"

namespace vlk {

void DS_ERDA_FOIL(Vlkcom& v, DsWork& w) {
    const int g = w.g;
    const GeometrySetup& gs = v.geometry_setup;
    const SampleLayer& sl = v.sample_layer;
    const int nels = v.sizing.nels;
    const int nlay = v.sample.nlay;
    const FArray<float, 2>& p = v.geo_params.exp_par;
    const float e0 = p(exp_slot::kBeamEnergy, g);
    const StoppingGrid grid = stopping_grid(v, g, 1);
    auto stopping = [&](int k, float e) {
        const int idx = grid.index(e, v.sizing.innstop);
        float s = 0;
        for (int el = 1; el <= nels; ++el) s += w.conc(k, el) * stopping_power(v, el, idx, g, 1);
        // The floor at zero keeps a particle from gaining energy in a slab.
        return std::max(s, 0.0f);
    };

    // Coarse slab grid and the beam's energy at the top of each slab.
    const float step = 2.0f * state_slab_steps(v, v, v.derived_tables, v, g).sublayer / v.derived_tables.cinc(g);
    // Slab s lies between the points s and s + 1, and point 2 is the surface. After the loops k is
    // the deepest point, so the slabs in use are 2 to k - 1.
    int k = 2;
    bool full = false;
    for (int L = 1; L <= nlay && !full; ++L) {
        const int n = step > 0.0f ? int_part_within(sl.thick(L) / step, 1, 1000000000) : 1;
        for (int i = 0; i < n; ++i) {
            w.dx(k) = sl.thick(L) / static_cast<float>(n);
            for (int el = 1; el <= nels; ++el) w.conc(k, el) = v.depth_slab.amnt(el, L);
            if (k == w.max_slabs) {
                full = true;
                break;
            }
            ++k;
        }
    }
    int ns = k;
    w.ebeam(2) = e0;
    for (int s = 2; s <= ns - 1; ++s) {
        w.ebeam(s + 1) = w.ebeam(s) - w.dx(s) * v.derived_tables.factg1(g) * stopping(s, w.ebeam(s));
        // A slab whose far side the beam reaches at or below the minimum energy is left out
        // entirely.
        if (w.ebeam(s + 1) <= gs.emin_geo(g)) {
            ns = s;
            break;
        }
    }

    const float gain = w.bin_width;
    const float emin = ds_cut_energy(v, g);
    float emax = 0;
    float elow = e0;
    for (int i = 1; i <= nels; ++i) {
        w.path.last_point(i) = ns;
        const float ki = kinematic_factor(DsProcess::rbs, gs.m1(g, 1), v.sample_element.m(i),
                                          p(exp_slot::kScatteringAngle, g));
        for (int s = 1; s <= kDsSubTable; ++s) w.path.e2(s, i) = 0.0f;
        w.path.e2(2, i) = ki * e0;
        emax = std::max(emax, w.path.e2(2, i));
        for (int s = 3; s <= ns; ++s) {
            float e = ki * w.ebeam(s);
            bool done = false;
            // The way out crosses the slabs above point s, deepest first: from point 4, slab 3 and
            // then slab 2. Each loss uses the energy on entering the slab.
            for (int c = s - 1; c >= 2; --c) {
                if (e <= emin) {
                    // The particle fell to the cut-off before the surface, so point s - 1 is the
                    // last that counts for this element and deeper points are not tried.
                    w.path.last_point(i) = s - 1;
                    done = true;
                    break;
                }
                e -= v.derived_tables.factg2(g) * w.dx(c) * stopping(c, e);
                w.path.e2(s, i) = e;
            }
            if (done) break;
        }
        elow = std::min(elow, w.path.e2(w.path.last_point(i), i));
    }

    // Energy bins of the scattered beam; a spread narrower than one bin gives one bin.
    const float width = 0.5f * p(exp_slot::kFwhm, g) + gain;
    const int ne = width > 0.0f ? int_part_within((emax - elow) / width, 0, kDsHistBins) : 0;
    // The bin width is stretched so that ne steps span elow to emax exactly; entries run from 0 to
    // ne.
    const float de = ne > 0 ? (emax - elow) / static_cast<float>(ne) : 0.0f;
    for (int b = 0; b <= kDsHistBins; ++b) w.ehist(b) = 0.0f;
    const float sith = v.derived_tables.sith(g), coth = v.derived_tables.coth(g);
    const float scale = p(exp_slot::kCharge, g) * v.derived_tables.cinc(g) * kRutherfordConst;
    DsWork& wk = w;
    const DsProcess saved = wk.process[1];
    // TRIG_FACTOR chooses its formula by w.process[1], so the first event is set to scattering for
    // these calls and restored after the loop.
    wk.process[1] = DsProcess::rbs;
    for (int i = 1; i <= nels; ++i) {
        const float sigma = scale * TRIG_FACTOR(v, wk, sith, coth, i, 1);
        for (int s = 2; s <= w.path.last_point(i) - 1; ++s) {
            const float emid = (w.ebeam(s) + w.ebeam(s + 1)) / 2.0f;
            const float y = sigma * w.conc(s, i) * w.dx(s) / (emid * emid);
            const float eout = (w.path.e2(s, i) + w.path.e2(s + 1, i)) / 2.0f;
            // Rounds to the nearest entry, since entry b stands for the energy elow + b de: with
            // elow = 500 and de = 10, 537 goes to entry 4.
            const int b = de > 0.0f ? std::clamp(channel_int((eout - elow) / de + 0.5f), 0, ne) : 0;
            w.ehist(b) += y;
        }
    }
    wk.process[1] = saved;

    if (!(gs.z1(g, 1) == v.sample_element.z2(gs.recoil_el(g)) || gs.z1(g, 1) == 2)) return;
    const DetectorSetup& det = v.detector_setup;
    const FoilTables& ft = v.foil_tables;
    const float t = det.thfoil(g, 1);
    // Steps of at most about 50 in the units of thfoil, between 1 and 500 of them: a thickness of
    // 120 gives 3 steps of 40.
    const int nf = std::min(static_cast<int>(std::min(t / 50.0f, 1e6f)) + 1, 500);
    const float delta = t / static_cast<float>(nf);
    FArray<float, 1>& counts = w.bins;
    for (int b = ne; b >= 0; --b) {
        float e = static_cast<float>(b) * de + elow;
        bool stopped = false;
        for (int kf = 2; kf <= nf + 1; ++kf) {
            const int idx = grid.index(e, v.sizing.innstop);
            float sf = 0;
            for (int f = 1; f <= det.nelsfoil(g, 1); ++f)
                sf += stopping_power(v, ft.foil2nelstot(f, g, 1), idx, g, 1) * ft.cpfoil(f, g, 1);
            e -= sf * delta / 1000.0f;
            if (e <= emin) {
                stopped = true;
                break;
            }
        }
        // A group that reaches the cut-off inside the foil adds nothing.
        if (stopped) continue;
        // Channels count from 1: an energy of 12 with a bin width of 5 goes to channel 3. The
        // group's whole yield enters that one channel, and channels outside the table are dropped.
        const int ch = channel_int(e / w.bin_width) + 1;
        if (ch >= 1 && ch <= kDsBins) counts(ch) += w.ehist(b);
    }
}

}  // namespace vlk
