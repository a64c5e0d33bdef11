// Interval means of a tabulated cross section: the synthesis asks for one per element,
// slab and isotope of every simulation, so a lookup must stay a grid index, a stored start
// interval, a step or two and a closed form.
#include <benchmark/benchmark.h>

#include <cmath>

#include "datamodel/vlkcom.h"
#include "physics/xsec_tables.h"
#include "control/spectrum_selection.h"

namespace {

// One backscattering spectrum, one element with a resonance-like table of 400 points up to
// 3000 keV, on a grid of 5000 steps.
void make_table(vlk::Vlkcom& v) {
    using vlk::Bounds;
    constexpr int kMaxnr = 5000, kPoints = 400;
    v.sizing.icross = 5000;
    select_spectrum(v, 1);
    vlk::XsecTable& t = v.xsec_table;
    t.xnr.allocate("xnr", Bounds{0, kMaxnr}, 1, 1);
    t.ynr.allocate("ynr", Bounds{0, kMaxnr}, 1, 1);
    t.yintnr.allocate("yintnr", Bounds{0, kMaxnr}, 1, 1);
    t.nxnr.allocate("nxnr", 1, 1);
    t.indexnr.allocate("indexnr", Bounds{0, v.sizing.icross}, 1, 1);
    t.nonrutcs.allocate("nonrutcs", 1, Bounds{0, v.sizing.icross}, 1);
    t.nonrutcs_ds.allocate("nonrutcs_ds", 1, Bounds{0, v.sizing.icross}, 1);
    v.geometry_setup.scross.allocate("scross", 1);
    v.geometry_setup.is_rbs.allocate("is_rbs", 1);
    v.geometry_setup.is_erda.allocate("is_erda", 1);
    v.ds_setup.ds_on.allocate("ds_on", 1);
    v.geometry_setup.scross(1) = 3200.0f / static_cast<float>(v.sizing.icross);
    v.geometry_setup.is_rbs(1) = true;
    t.nxnr(1, 1) = kPoints;
    for (int i = 1; i <= kPoints; ++i) {
        const float e = 500.0f + 2500.0f * static_cast<float>(i) / kPoints;
        t.xnr(i, 1, 1) = e;
        t.ynr(i, 1, 1) = 1 + 3 * std::exp(-(e - 2000) * (e - 2000) / 800.0f);
    }
    vlk::MAKE_NONRUTCS(v, 1, 1);
}

void BM_INTERPOLATE_CROSSSECTION(benchmark::State& state) {
    vlk::Vlkcom v;
    make_table(v);
    constexpr int kSlabs = 1000;
    for (auto _ : state) {
        float sum = 0.0f;
        // Slabs of 2.5 keV down from the beam energy, as the depth grid walks them.
        for (int k = 0; k < kSlabs; ++k) {
            const float e1 = 3000.0f - 2.5f * static_cast<float>(k);
            sum += vlk::INTERPOLATE_CROSSSECTION(v, v.iong, 1, e1 - 2.5f, e1);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSlabs);
}
BENCHMARK(BM_INTERPOLATE_CROSSSECTION);

}  // namespace
