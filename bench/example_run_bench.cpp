// The simulation-only run of the bundled RBS example (2027 keV 4He on Au/SiO2/Si, 8192
// channels), from the start of the program to its last result file, in a folder of its
// own: the console is dropped and the start-up pause takes no time.
#include <benchmark/benchmark.h>

#include <memory>

#include "control/main_program.h"
#include "datamodel/vlkcom.h"
#include "example_folder.h"

namespace {

void BM_SimulationOnlyRunRbsExample(benchmark::State& state) {
    vlk::bench::ExampleFolder folder("rbs");
    for (auto _ : state) {
        vlk::Vlkcom v(std::make_unique<vlk::bench::QuietPlatform>());
        const int status = vlk::run_reported(v, [&] { vlk::MAIN__(v, {"ausio2si", "0", "0", "1", "0", "0", "0"}); });
        if (status != 0) state.SkipWithError("the example run failed");
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_SimulationOnlyRunRbsExample)->Unit(benchmark::kMillisecond);

}  // namespace
