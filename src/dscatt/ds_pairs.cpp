#include "dscatt/ds_pairs.h"

#include <algorithm>
#include <vector>

#include "toolbox/numerics.h"

namespace vlk {

namespace {

void apply_codes(const Vlkcom& v, DsWork& w, int nels) {
    const int g = w.g;
    for (int i = 1; i <= nels; ++i) {
        const int code = v.ds_tables.calc_ds(g, i);
        for (FArray<bool, 2>* t : {&w.prec_fwd, &w.prec_bwd}) {
            FArray<bool, 2>& p = *t;
            switch (code) {
                case 0:
                    for (int k = 1; k <= nels; ++k)
                        if (v.ds_tables.calc_ds(g, k) == 0) p(i, k) = p(k, i) = false;
                    break;
                case -1:
                    for (int k = 1; k <= nels; ++k) p(i, k) = p(k, i) = false;
                    break;
                case 2:
                    for (int k = 1; k <= nels; ++k) p(k, i) = false;
                    break;
                case 3:
                    for (int k = 1; k <= nels; ++k) p(i, k) = false;
                    break;
                case 4: p(i, i) = false; break;
                default: break;
            }
        }
    }
}

void reject_weak_pairs(Vlkcom& v, DsWork& w, int nels) {
    const int g = w.g;
    const GeometrySetup& gs = v.geometry_setup;
    const int nlay = v.sample.nlay;
    // Each layer weighs with its atoms down to the depth where the beam has lost a tenth of
    // the energy it enters the layer with: deeper, few twice-scattered particles leave the
    // sample with energy to spare. A thick substrate thus weighs what it gives under a film,
    // neither its whole thickness (which would drop the film's own pairs) nor the film's
    // (which dropped the substrate's pairs under a heavy film: a quarter of gold on
    // silicon's background). Counted from the layer's top, not the surface: a film in which
    // the beam loses a tenth left every layer below it without weight, and its pairs were
    // all dropped (under 2000e15 at/cm2 of gold at 2 MeV, half the background).
    std::vector<double> wl(static_cast<std::size_t>(nlay + 1), 0.0);
    float e_deep = 0;
    for (int k = 2; k <= w.nslab - 1; ++k) {
        const int L = w.slab_layer(k);
        if (L < 1 || L > nlay) continue;
        if (k == 2 || L != w.slab_layer(k - 1)) e_deep = 0.9f * w.ebeam(k);
        if (w.ebeam(k) > e_deep) wl[static_cast<std::size_t>(L)] += w.dx(k);
    }

    const int npair = 2 * nels * nels;
    std::vector<float> list(static_cast<std::size_t>(npair), 0.0f);
    double total = 0;
    for (int i1 = w.el_lo[1]; i1 <= w.el_hi[1]; ++i1) {
        for (int i2 = w.el_lo[2]; i2 <= w.el_hi[2]; ++i2) {
            bool weighted = gs.is_rbs(g);
            if (!weighted && gs.is_erda(g)) weighted = w.ipart == 2 || (w.ipart == 1 && i2 == gs.recoil_el(g));
            double fwd = 0, bwd = 0;
            if (weighted) {
                for (int L = 1; L <= nlay; ++L) {
                    const double a = v.depth_slab.amnt(i1, L) * wl[static_cast<std::size_t>(L)];
                    for (int L2 = 1; L2 <= nlay; ++L2) {
                        const double b = a * v.depth_slab.amnt(i2, L2) * wl[static_cast<std::size_t>(L2)];
                        if (L2 >= L) fwd += b;
                        if (L2 <= L) bwd += b;
                    }
                }
                const double z1 = v.sample_element.z2(i1), z2 = v.sample_element.z2(i2);
                fwd *= z1 * z1 * z2 * z2;
                bwd *= z1 * z1 * z2 * z2;
            }
            const auto e = static_cast<std::size_t>(i1 - 1 + nels * (i2 - 1));
            list[e] = static_cast<float>(fwd);
            list[static_cast<std::size_t>(npair / 2) + e] = static_cast<float>(bwd);
            total += fwd + bwd;
        }
    }
    std::span<int> idx = w.order.flat().first(static_cast<std::size_t>(npair));
    for (int k = 1; k <= npair; ++k) idx[static_cast<std::size_t>(k - 1)] = k;
    SHELL(npair, list, idx);
    // The pairs are left out on a share of their own, at most kDsPairReject of the weight:
    // the weights are products of atoms and charges, blind to the energies at the events,
    // and the share the directions give up would drop pairs that carry much of the counts
    // (silicon then gold under 2000e15 at/cm2 of gold weigh 1 % and give half the counts).
    const double threshold = total * ds_pair_share(v, g);
    double c = 0;
    for (int k = 0; k < npair; ++k) {
        const int e = idx[static_cast<std::size_t>(k)];
        c += list[static_cast<std::size_t>(e - 1)];
        if (!(c < threshold)) break;
        const bool backward = e > npair / 2;
        const int r = (backward ? e - npair / 2 : e) - 1;
        const int i1 = r % nels + 1, i2 = r / nels + 1;
        (backward ? w.prec_bwd : w.prec_fwd)(i1, i2) = false;
    }

    if (v.ds_setup.ds_nolow(g)) {
        int zmax = 0;
        for (int i = 1; i <= nels; ++i) {
            for (int k = 1; k <= nels; ++k)
                if (w.prec_fwd(i, k) || w.prec_bwd(i, k)) zmax = std::max(zmax, v.sample_element.z2(i));
        }
        for (int i = 1; i <= nels; ++i) {
            const int z = v.sample_element.z2(i);
            const double r = zmax > 0 ? static_cast<double>(z) / zmax : 0.0;
            int code = 1;
            if (r < static_cast<double>(4.0f / 13.0f)) {
                code = z >= 22 ? 0 : -1;
            } else if (r < static_cast<double>(7.0f / 13.0f)) {
                code = z >= 22 ? 1 : 0;
            }
            v.ds_tables.calc_ds(g, i) = code;
        }
    }
}

}  // namespace

void PRECEDENCES(Vlkcom& v, DsWork& w) {
    const int nels = v.sizing.nels;
    const int nlay = v.sample.nlay;
    for (int i = 1; i <= nels; ++i)
        for (int k = 1; k <= nels; ++k) w.prec_fwd(i, k) = w.prec_bwd(i, k) = false;
    for (int i1 = w.el_lo[1]; i1 <= w.el_hi[1]; ++i1) {
        int top = 0, bottom = 0;
        for (int L = 1; L <= nlay; ++L) {
            if (v.depth_slab.amnt(i1, L) > 0.0f) {
                if (top == 0) top = L;
                bottom = L;
            }
        }
        if (top == 0) continue;
        for (int i2 = w.el_lo[2]; i2 <= w.el_hi[2]; ++i2) {
            for (int L = 1; L <= nlay; ++L) {
                if (!(v.depth_slab.amnt(i2, L) > 0.0f)) continue;
                if (L >= top) w.prec_fwd(i1, i2) = true;
                if (L <= bottom) w.prec_bwd(i1, i2) = true;
            }
        }
    }
    const bool autop = ds_settings(v, w.g).auto_pairs;
    if (autop) reject_weak_pairs(v, w, nels);
    if (!autop || v.ds_setup.ds_nolow(w.g)) apply_codes(v, w, nels);
    for (int i = 1; i <= nels; ++i) w.allow1(i) = false;
    for (int i1 = w.el_lo[1]; i1 <= w.el_hi[1]; ++i1)
        for (int i2 = w.el_lo[2]; i2 <= w.el_hi[2]; ++i2)
            if (w.prec_fwd(i1, i2) || w.prec_bwd(i1, i2)) w.allow1(i1) = true;
}

}  // namespace vlk
