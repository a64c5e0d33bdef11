// The double-scattering spectrum of 100e15 at/cm2 of gold on a thick silicon substrate,
// 2 MeV 4He at 165 degrees, 500 directions: one whole DOUBLE_SCATT (both the summation and
// the convolution), computed every time (no cache), the directions summed in state.range(0)
// threads (VLK_THREADS).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "dscatt/double_scattering.h"
#include "dscatt/ds_fixture.h"
#include "simulation/sample_fixture.h"

namespace {

using namespace vlk::testing;

struct GoldOnSilicon {
    SimSample s;
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "vlk_bench_dscatt";
    GoldOnSilicon() : s({kGoldDef, kSiliconDef}, {{100.0f, {1.0f, 0.0f}}, {10000.0f, {0.0f, 1.0f}}}, {.step = 10.0f}) {
        vlk::Vlkcom& v = s.v;
        std::filesystem::create_directories(dir);
        v.run_options.batch_file = (dir / "run.spc").string();
        switch_double_scattering_on(v, {.np = 500, .xdmin = 1.5f, .reject = 0.03f, .path_step = 10.0f,
                                        .screening = vlk::Screening::kAndersen});
    }
    ~GoldOnSilicon() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_DoubleScatteringGoldOnSilicon(benchmark::State& state) {
    ::setenv("VLK_THREADS", std::to_string(state.range(0)).c_str(), 1);
    GoldOnSilicon g;
    for (auto _ : state) {
        vlk::DOUBLE_SCATT(g.s.v, g.s.v.iong);
        benchmark::DoNotOptimize(g.s.v.channel_work.counts(500));
    }
    ::unsetenv("VLK_THREADS");
    state.counters["threads"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_DoubleScatteringGoldOnSilicon)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
