#include "depth/resonance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>

#include "depth/depth_energies.h"
#include "depth/resonance_xsec.h"
#include "depth/rough_rows.h"
#include "depth/spread_rows.h"
#include "depth/stopping_lookup.h"
#include "physics/fitted_xsec.h"
#include "physics/xsec_tables.h"
#include "toolbox/format.h"
#include "toolbox/numerics.h"

namespace vlk {
namespace {

constexpr int kBins = kResonanceBins;

// Energy at the detector right after the event, for a beam energy e.
float event_energy(const EvaluationReads& v, int g, int el, float e) {
    if (v.setup.geometry_setup.is_nra(g)) return reaction_energy(v.setup, v.derived, g, e);
    return v.derived.recoi(el, g) * e;
}

// Beam energy at the bottom of the slab below point j; 0 below the last point of the grid
// (the entry past it holds nothing of this grid).
float slab_bottom_energy(const EvaluationReads& v, int j) {
    const DepthSlab& ds = v.work.depth_slab;
    return j <= ds.nslab ? ds.EIN(j + 1) : 0.0f;
}

// Mean beam energy of the slab below point j (the point's own energy at the bottom of the
// grid or below a slab of no energy loss).
float slab_mean_energy(const EvaluationReads& v, int j, float e2) {
    const DepthSlab& ds = v.work.depth_slab;
    const float e1 = ds.EIN(j);
    if (e2 == 0.0f || (j > 2 && e1 == ds.EIN(j - 1))) return e1;
    return (e1 + e2) / 2.0f;
}

void write_dump(const SpectrumEvaluation& ev, int j, float em) {
    const int g = ev.g;
    ev.work.simulation.notes.line(fmt::Line().list("e.dat", g).str());
    std::string text = fmt::Line().list("iong", g, em, beam_energy(ev, g), j).str() + '\n';
    const int last = std::min<std::int64_t>(j + 10, ev.work.depth_slab.EIN.ubound(1));
    for (int k = 1; k <= static_cast<int>(last); ++k)
        text += fmt::Line().list(k, ev.work.depth_slab.EIN(k)).str() + '\n';
    ev.work.simulation.notes.file("e.dat", std::move(text));
}

// Beam energy spread (standard deviation) at energy em from the element's spread table.
float spread_at(const EvaluationReads& v, int g, int el, float em, int& pos) {
    const DepthSlab& ds = v.work.depth_slab;
    const FArray<float, 4>& d = spread_energy_table(ds, v.renewed.depth_tables, g, el);
    const FArray<float, 4>& de = beam_spread_table(ds, v.renewed.depth_tables, g, el);
    // With the roughness of the current synthesis when it has it.
    const bool rough = rough_rows_held(v.work, g, el);
    const FArray<float, 2>& r = v.work.depth_slab.rough_beam_sigma;
    auto s = [&](int k) { return rough ? r(k, el) : de(g, el, 1, k); };
    const int n = spread_npts(ds, v.renewed.depth_tables, g, el);
    if (n < 1) return 0.0f;
    if (em > d(g, el, 1, 1)) return s(1);
    for (int k = std::max(pos, 2); k <= n; ++k) {
        if (d(g, el, 1, k) <= em && em <= d(g, el, 1, k - 1)) {
            pos = k;
            return INTERP2PTS(d(g, el, 1, k - 1), s(k - 1), d(g, el, 1, k), s(k), em);
        }
    }
    return s(n);
}

struct Sums {
    float w = 0;  // weights
    float s = 0;  // weighted cross sections
    float e = 0;  // weighted detected energies
};

// Rutherford energy dependence times the gridded ratio, bins inside [elo, ehi].
Sums ratio_sums(const EvaluationReads& v, int g, int el, float em, float h, float range, const float* p,
                float& sigma0) {
    auto r = [&v](int e, int j, int s) { return xsec_on_grid(v.setup, v.derived, e, j, s); };
    const float step = v.setup.geometry_setup.scross(g);
    const int top = v.run.sizing.icross;
    const float ehi = std::min(em + range, static_cast<float>(top) * step);
    const float elo = std::max({2.0f * em - ehi, em / 10.0f, beam_energy(v, g) / 1000.0f});
    const int k0 = int_part_within(0.5f + em / step, 0, top);
    sigma0 = r(el, k0, g) / (em * em);
    Sums t;
    for (int m = -kBins; m <= kBins; ++m) {
        const float e = em + static_cast<float>(m) * h;
        if (!(elo <= e && e <= ehi)) continue;
        const int k = std::min(static_cast<int>(e / step), top);
        const float f = k < top ? e / step - static_cast<float>(k) : 0.0f;
        const float ratio = k < top ? (1.0f - f) * r(el, k, g) + f * r(el, k + 1, g) : r(el, k, g);
        const float w = p[std::abs(m)];
        const float s = w / (e * e) * ratio;
        t.w += w;
        t.s += s;
        t.e += s * event_energy(v, g, el, e);
    }
    return t;
}

// The element's tabulated cross section, each bin taking its mean over the bin.
Sums table_sums(const EvaluationReads& v, int g, int el, float em, float h, const float* p, float e1, float e2,
                float& sigma0) {
    sigma0 = INTERPOLATE_CROSSSECTION(v.run, v.setup, v.derived, g, el, e2, e1);
    auto bin = [&](float e, float w, Sums& t) {
        const float s = INTERPOLATE_CROSSSECTION(v.run, v.setup, v.derived, g, el, e - h / 2.0f, e + h / 2.0f) * w;
        t.w += w;
        t.s += s;
        t.e += s * event_energy(v, g, el, e);
    };
    Sums t;
    bin(em, p[0], t);
    for (int b = 1; b <= kBins; ++b) bin(em + static_cast<float>(b) * h, p[b], t);
    for (int b = 1; b <= kBins; ++b) {
        const float e = em - static_cast<float>(b) * h;
        if (e < 0.0f) break;
        bin(e, p[b], t);
    }
    return t;
}

}  // namespace

void RESONANCE(const SpectrumEvaluation& ev, int j, int el, int& pos) {
    const int g = ev.g;
    const EvaluationReads v(ev);
    DepthSlab& ds = ev.work.depth_slab;
    float& factor = ev.work.depth_slab.res_nonrutcs(el, j, g);
    const float e1 = ds.EIN(j);
    const float e2 = slab_bottom_energy(v, j);
    const float em = slab_mean_energy(v, j, e2);
    const float de = ev.setup.geometry_setup.is_nra(g)
                         ? reaction_energy(ev.setup, ev.derived, g, e1) - reaction_energy(ev.setup, ev.derived, g, em)
                         : (e1 - em) * ev.derived.recoi(el, g);
    if (em > beam_energy(v, g) + ev.model.geo_params.chpar(exp_slot::kBeamEnergy, g))
        write_dump(ev, j, em);
    if (em < 0.0f) {
        ds.eout_el(j, el) = 0.0f;
        factor = 1.0f;
        return;
    }
    const float sigma = spread_at(v, g, el, em, pos);
    if (!(sigma > 0.0f)) {
        factor = 1.0f;
        return;
    }
    const float range = kResonanceRange * sigma;
    const float h = range / static_cast<float>(kBins);
    std::array<float, kBins + 1> p{};
    gaussian_bin_weights(h, sigma, kBins, p.data());
    float sigma0 = 0;
    const Sums t = ev.setup.xsec_table.nonrut_on(el, g) ? table_sums(v, g, el, em, h, p.data(), e1, e2, sigma0)
                                                             : ratio_sums(v, g, el, em, h, range, p.data(), sigma0);
    if (!(t.s > 0.0f)) {
        ds.eout_el(j, el) = 0.0f;
        factor = 1.0f;
        return;
    }
    ds.eout_el(j, el) = de + t.e / t.s;
    factor = sigma0 > 0.0f ? (t.s / t.w) / sigma0 : 1.0f;
}

void RESONANCE(Vlkcom& v, int g, int j, int el, int& pos) { RESONANCE(spectrum_evaluation(v, g), j, el, pos); }

}  // namespace vlk
