// Uniform draws per second: the generator is called in every trial move of the annealing
// and Markov chains, so one step must stay a handful of integer operations.
#include <benchmark/benchmark.h>

#include "toolbox/random.h"
#include "datamodel/vlkcom.h"

namespace {

void BM_R(benchmark::State& state) {
    vlk::Vlkcom v;
    v.run_constants.seed1 = 12345;
    v.run_constants.seed2 = 67890;
    constexpr int kDraws = 1024;
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kDraws; ++i) sum += vlk::R(v);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_R);

void BM_RGAUSS(benchmark::State& state) {
    vlk::Vlkcom v;
    v.run_constants.seed1 = 12345;
    v.run_constants.seed2 = 67890;
    constexpr int kDraws = 1024;
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < kDraws; ++i) sum += vlk::RGAUSS(v);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_RGAUSS);

}  // namespace
