// The pile-up models on the largest reduced spectrum (511 channels, which is not reduced
// further): the pulse-pair models cost of the order of n^3 time-window evaluations, the
// fast models (2n)^2 channel lookups per iteration. Five iterations, as in a fit.
#include <benchmark/benchmark.h>

#include <cmath>

#include "conditioning/pileup.h"
#include "control/fundamental.h"
#include "datamodel/sample_arrays.h"
#include "control/spectrum_selection.h"

namespace {

void setup(vlk::Vlkcom& v, int n, int model, int pulse_type) {
    vlk::FUNDAMENTAL(v, "/nonexistent");
    v.isample = 1;
    select_spectrum(v, 1);
    vlk::GeometrySetup& gs = v.geometry_setup;
    gs.nch.allocate("nch", 1);
    gs.xcmprfct.allocate("xcmprfct", 1);
    v.geo_params.exp_par.allocate("exp_par", 11, 1);
#define VLK_ALLOCATE_ONE(record, when, type, rank, name, extents) v.record.name.allocate(#name, 1);
    VLK_PILEUP_SETUP_ARRAYS(VLK_ALLOCATE_ONE)
#undef VLK_ALLOCATE_ONE
    v.spectrum_set.data.allocate("data", n, 1);
    for (auto* a : {&v.channel_work.counts, &v.channel_work.pup, &v.channel_work.pupgains,
                    &v.channel_work.puplosses})
        a->allocate("channel_work", n);
    // Every scratch vector with its length rule, n channels.
    vlk::SampleExtents x;
    x.scratch = n;
#define VLK_ALLOCATE_SCRATCH(record, when, type, rank, name, extents) \
    v.record.name.allocate(#name, VLK_UNPAREN extents);
    VLK_SCRATCH_BUFFERS_ARRAYS(VLK_ALLOCATE_SCRATCH)
#undef VLK_ALLOCATE_SCRATCH
    v.smoothing_work.daxx.allocate("daxx", vlk::Bounds{0, n - 1});
    gs.nch(1) = n;
    gs.xcmprfct(1) = 1;
    v.geo_params.exp_par(vlk::exp_slot::kGain, 1) = 4.0f;
    v.geo_params.exp_par(vlk::exp_slot::kOffset, 1) = 20.0f;
    vlk::PileupSetup& p = v.pileup_setup;
    p.pileup_model(1) = model;
    p.pilupfct(1) = 1e-6f;
    p.TpTw(1) = 1.9f;
    p.realtime(1) = 100.0f;
    p.pulse_type(1) = pulse_type;
    p.r_molodtsov(1) = 1000.0f;
    p.gamma_amsel(1) = 0.2f;
    // A backscattering-like spectrum: a plateau with a surface peak, about 2e5 counts/s.
    for (int i = 1; i <= n; ++i) {
        const float x = static_cast<float>(i);
        v.spectrum_set.data(i, 1) =
            (i < 420 ? 3000.0f + 2.0f * x : 50.0f) + 2e4f * std::exp(-(x - 300) * (x - 300) / 50);
    }
}

void BM_Pileup(benchmark::State& state) {
    vlk::Vlkcom v;
    setup(v, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
          static_cast<int>(state.range(2)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(vlk::pileup_spectrum(v));
    }
}
// Arguments: channels, pile-up model, pulse type.
BENCHMARK(BM_Pileup)->Args({511, 1, 2})->Args({511, 2, 2})->Args({511, 3, 2})
    ->Args({511, 4, 1})->Args({511, 4, 2})->Unit(benchmark::kMillisecond);

}  // namespace
