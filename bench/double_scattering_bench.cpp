// The double-scattering spectrum of 100e15 at/cm2 of gold on a thick silicon substrate,
// 2 MeV 4He at 165 degrees, 500 directions: one whole DOUBLE_SCATT (both the summation and
// the convolution), computed every time (no cache). The summation runs on one thread.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "dscatt/double_scattering.h"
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
        vlk::DsSetup& ds = v.ds_setup;
        ds.ds_on(1) = true;
        ds.np(1) = 500;
        ds.a_cutoff(1) = 20.0f * 3.1415927f / 180.0f;
        ds.p_cutoff(1) = 2.0f;
        ds.xdmin_ds(1) = 1.5f;
        ds.ds_reject(1) = 0.03f;
        ds.ds_co(1) = 1.5f;
        ds.ds_corr(1) = 1.0f;
        ds.ds_screening_off(1) = true;
        ds.screen_code(1) = vlk::Screening::kAndersen;
        for (int e = 1; e <= 2; ++e) ds.calc_ds(1, e) = 1;
        for (int leg = 1; leg <= 2; ++leg) v.geometry_setup.beam_energy_range(1, leg) = 10.0f;
        v.geometry_setup.emin_geo(1) = 50.0f;
        v.detector_setup.omega(1) = 1.0f;
        v.geo_params.exp_par(vlk::exp_slot::kFwhm, 1) = 15.0f;
        for (int e = 1; e <= 2; ++e)
            for (int i = 0; i <= v.sizing.icross; ++i) v.xsec_table.nonrutcs_ds(e, i, 1) = 1.0f;
    }
    ~GoldOnSilicon() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_DoubleScatteringGoldOnSilicon(benchmark::State& state) {
    GoldOnSilicon g;
    for (auto _ : state) {
        vlk::DOUBLE_SCATT(g.s.v);
        benchmark::DoNotOptimize(g.s.v.channel_work.counts(500));
    }
}
BENCHMARK(BM_DoubleScatteringGoldOnSilicon)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
