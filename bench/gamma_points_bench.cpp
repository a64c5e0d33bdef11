// One evaluation of the objective function for the bundled RBS example with a gold layer of
// gamma-distributed thickness (width 12 on 30, 1e15 at/cm2: the spectrum is simulated at
// every thickness point of the gold and the points added with their probabilities), the
// thickness points simulated in state.range(0) threads (VLK_THREADS): the gain of the
// threads over the serial recursion on this machine. Read the figures side by side (the
// machine is shared); the counter "points" is the number of thickness points.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "datamodel/vlkcom.h"
#include "example_folder.h"
#include "rbs_example.h"
#include "simulation/gamma_threads.h"
#include "simulation/objective.h"

namespace {

void BM_ObjectiveRbsGammaThickness(benchmark::State& state) {
    vlk::bench::ExampleFolder folder("rbs");
    std::ofstream("ausio2si.str") << "1 100000\n3\nAu\n0 0\n0 0\nSiO2\n0 0\n0 0\nSi\n0 0\nS\n"
                                     "rough\n1 0 0\n0 0\n0 0\n0 0\n";
    std::ofstream("vlk.prf") << "3\n30 1 0 0 12\n6500 0 1 0 0\n20000 0 0 1 0\n";
    ::setenv("VLK_THREADS", std::to_string(state.range(0)).c_str(), 1);
    const std::unique_ptr<vlk::Vlkcom> v = vlk::bench::rbs_example_sample(state);
    if (!v) return;
    float x2 = 0;
    v->fit_flags.recalc(1) = true;
    vlk::NXRIDODA(*v, x2);
    for (auto _ : state) {
        v->fit_flags.recalc(1) = true;
        vlk::NXRIDODA(*v, x2);
        benchmark::DoNotOptimize(x2);
    }
    ::unsetenv("VLK_THREADS");
    state.counters["points"] = v->gamma_thickness.npts_gamma(1);
    state.counters["threads"] = vlk::thickness_point_threads(*v);
    state.counters["chi2"] = x2;
}
BENCHMARK(BM_ObjectiveRbsGammaThickness)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
