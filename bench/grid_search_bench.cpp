// A grid-search fit of the bundled RBS example (2027 keV 4He on Au/SiO2/Si, 8192 channels),
// started from its profile with the Au film 20 % too thick: the local search as option x
// runs it, all its sweeps. Reports the wall time of the whole fit, the evaluations of the
// objective per second, and the allocations per evaluation (the evaluations reuse the
// set-up's tables).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "allocation_count.h"
#include "control/fitting_run.h"
#include "control/sample_init.h"
#include "datamodel/vlkcom.h"
#include "example_folder.h"
#include "rbs_example.h"
#include "fit/fit_target.h"
#include "fit/oldbag.h"
#include "fit/recalc.h"
#include "fit/structure_limits.h"
#include "input/measured_spectra.h"
#include "input/profile_file.h"
#include "input/structure_init.h"
#include "pixe/pixe_link.h"
#include "simulation/objective.h"

namespace {

void set_up_local_search(vlk::Vlkcom& v) {
    using namespace vlk;
    testing::set_up_sample_tables(v, "ausio2si", "x");
    TAKE_FITTED_TABLES(v);
    READDATA(v);
    INITPIXE(v);
    INITIA(v);
    READPRF(v);
    v.sample_layer.thick(1) *= 1.2f;
    LIMIT(v);
    INIT_NXRIDODA(v);
    for (int g = 1; g <= v.sizing.ngeom(1); ++g) v.fit_flags.recalc(g) = true;
    NXRIDODA(v, v.fit_run.x2best);
}

void BM_GridSearchFitRbsExample(benchmark::State& state) {
    vlk::bench::ExampleFolder folder("rbs");
    long evaluations = 0, allocs = 0;
    double seconds = 0, evaluating = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::unique_ptr<vlk::Vlkcom> v = vlk::bench::rbs_example_state(state, set_up_local_search);
        if (!v) return;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        vlk::GridHooks grid;
        grid.fom = [&](vlk::Vlkcom& w) {
            const long before = vlk::bench::allocations();
            const auto t0 = std::chrono::steady_clock::now();
            float x2 = 0;
            vlk::NXRIDODA(w, x2);
            evaluating += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            allocs += vlk::bench::allocations() - before;
            ++evaluations;
            return x2;
        };
        vlk::OLDBAG(*v, grid);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["x2"] = v->fit_run.x2best;
        state.counters["au_thickness"] = v->sample_layer.thick(1);
    }
    const double n = static_cast<double>(evaluations > 0 ? evaluations : 1);
    state.counters["evaluations"] = static_cast<double>(evaluations) / static_cast<double>(state.iterations());
    state.counters["evaluations_per_s"] = static_cast<double>(evaluations) / (evaluating > 0 ? evaluating : 1);
    state.counters["fit_wall_s"] = seconds / static_cast<double>(state.iterations());
    state.counters["allocs_per_evaluation"] = static_cast<double>(allocs) / n;
}
BENCHMARK(BM_GridSearchFitRbsExample)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
