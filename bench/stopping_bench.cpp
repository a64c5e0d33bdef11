// Building the stopping tables of the bundled RBS example (2027 keV 4He, Au on SiO2 on Si,
// ZBL 2000 stopping, 1000 energy steps on each leg), and the table look-up of the simulation.
// The whole build should take well under 5 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_state.h"
#include "control/fundamental.h"
#include "datamodel/alloc_blocks.h"
#include "datamodel/vlkcom.h"
#include "elements/data_files.h"
#include "physics/stopping_grid.h"
#include "physics/stopping_tables.h"

namespace {

std::unique_ptr<vlk::Vlkcom> rbs_example() {
    auto v = vlk::bench::one_spectrum_state(3, 8192, 500);

    vlk::GeometrySetup& g = v->geometry_setup;
    for (int leg = 1; leg <= 2; ++leg) {
        g.z1(1, leg) = 2;
        g.m1(1, leg) = 4.0026f;
    }
    g.is_rbs(1) = true;
    // Energy step in keV: 2027 * 1.05 / 1000 = 2.128, so 1000 steps end near 2128 keV, 5 percent
    // above the beam.
    g.xnnstop(1) = 2027.0f * 1.05f / 1000.0f;
    v->geo_params.exp_par(vlk::exp_slot::kBeamEnergy, 1) = 2027.0f;
    const int z[] = {79, 14, 8};
    const float m[] = {196.967f, 28.086f, 15.999f};
    // No kinematics routine is called in this set-up, so the factors are entered by hand; for
    // gold, 0.9225 * 2027 gives about 1870 keV after scattering.
    const float k[] = {0.9225f, 0.5657f, 0.3635f};
    for (int i = 1; i <= 3; ++i) {
        v->sample_element.z2(i) = z[i - 1];
        v->sample_element.m(i) = m[i - 1];
        v->derived_tables.recoi(i, 1) = k[i - 1];
        vlk::DATAIN(*v, v->iong, z[i - 1], m[i - 1], i);
        for (int leg = 1; leg <= 2; ++leg) {
            // Index order differs: the element comes last in stop_model but before the leg in
            // scalese.
            v->stopping_set.stop_model(1, leg, i) = vlk::StoppingModel::kZbl2000;
            v->stopping_set.scalese(1, i, leg) = 1.0f;
        }
    }
    vlk::NDATAIN(*v);
    vlk::load_stopc(*v);
    v->run_options.xdminx = 20.0f;
    v->run_options.maxthick = v->run_options.maxthick_copy = 100000.0f;
    return v;
}

void BM_StoppingTablesOfTheRbsExample(benchmark::State& state) {
    auto v = rbs_example();
    // Set-up and data loading stay outside the loop, so an iteration times one ISTOP call on the
    // same state.
    for (auto _ : state) {
        vlk::ISTOP(*v);
        benchmark::DoNotOptimize(v->stopping_set.nnstop(1, 500, 1, 1));
    }
}
BENCHMARK(BM_StoppingTablesOfTheRbsExample)->Unit(benchmark::kMillisecond);

void BM_StoppingLookup(benchmark::State& state) {
    auto v = rbs_example();
    vlk::ISTOP(*v);
    float e = 0.0f;
    for (auto _ : state) {
        // The energy climbs 1.37 keV per call and restarts at 1 once past 2000, after about 1460
        // calls. It peaks below 2002 keV, under the 2128 keV grid end.
        e = e > 2000.0f ? 1.0f : e + 1.37f;
        benchmark::DoNotOptimize(vlk::stopping_at(*v, 2, e, 1, 1));
    }
}
BENCHMARK(BM_StoppingLookup);

}  // namespace
