// Resolution kernels built per second: the synthesis rebuilds the kernel of a spectrum
// before every convolution, so ICONV runs once per simulated spectrum of every trial move,
// and the depth spread builds one for nearly every deposit.
#include <benchmark/benchmark.h>

#include "datamodel/vlkcom.h"
#include "physics/detector_response.h"
#include "control/spectrum_selection.h"

namespace {

void BM_ICONV(benchmark::State& state) {
    constexpr int kChannels = 4096;
    vlk::Vlkcom v;
    select_spectrum(v, 1);
    v.run_constants.sqrt_2pi = 2.5066283f;
    v.geo_params.exp_par.allocate("exp_par", 11, 1);
    v.geometry_setup.nch.allocate("nch", 1);
    v.synthesis_memory.allocate(1);
    v.synthesis_memory.allocate_kernels(kChannels);
    v.response_tables.aux_rj.allocate("aux_rj", vlk::Bounds{0, 4 * kChannels + 1});
    v.geometry_setup.nch(1) = kChannels;
    v.geo_params.exp_par(vlk::exp_slot::kGain, 1) = 1.0f;  // keV/channel
    v.geo_params.exp_par(vlk::exp_slot::kFwhm, 1) = static_cast<float>(state.range(0)) * 2.35482f;  // sigma
    for (auto _ : state) {
        vlk::ICONV(v, v.iong);
        benchmark::DoNotOptimize(v.synthesis_memory(1).dsigmad(0));
    }
}
BENCHMARK(BM_ICONV)->Arg(2)->Arg(20);

// The depth spread's kernels: one built per deposit, its width a little off the last one's.
// Widths around sigma = range / 10 channels (counter h: the half width of the last kernel).
void BM_SimpsonGaussKernel(benchmark::State& state) {
    static float w[8200];
    const float base = static_cast<float>(state.range(0)) / 10.0f;
    float sigma = base;
    int h = 0;
    for (auto _ : state) {
        sigma *= 1.0001f;
        if (sigma > 1.2f * base) sigma = base;
        h = vlk::simpson_gauss_kernel(sigma, 8192, w);
        benchmark::DoNotOptimize(w[0]);
    }
    state.counters["h"] = h;
}
BENCHMARK(BM_SimpsonGaussKernel)->Arg(20)->Arg(50)->Arg(200);

}  // namespace
