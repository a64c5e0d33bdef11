// The simulation-only run of the bundled RBS example (2027 keV 4He on Au/SiO2/Si, 8192
// channels), from the start of the program to its last result file, in a folder of its
// own: the console is dropped and the start-up pause takes no time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "control/main_program.h"
#include "datamodel/vlkcom.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

class QuietPlatform : public vlk::Platform {
public:
    void console_write(std::string_view) override {}
    void sleep_ms(int) override {}
};

// Copies the example into a fresh folder and makes it the current folder while it lives.
class ExampleFolder {
public:
    ExampleFolder() : old_(fs::current_path()) {
        dir_ = fs::temp_directory_path() / ("vlk_bench_rbs_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::copy(fs::path(VLK_SOURCE_DIR) / "examples" / "rbs", dir_, fs::copy_options::recursive);
        fs::current_path(dir_);
        ::setenv("DAVEZEV", VLK_BENCH_DATA, 1);
    }
    ~ExampleFolder() {
        std::error_code ec;
        fs::current_path(old_, ec);
        fs::remove_all(dir_, ec);
    }

private:
    fs::path old_, dir_;
};

void BM_SimulationOnlyRunRbsExample(benchmark::State& state) {
    ExampleFolder folder;
    for (auto _ : state) {
        vlk::Vlkcom v(std::make_unique<QuietPlatform>());
        const int status = vlk::run_reported(v, [&] { vlk::MAIN__(v, {"ausio2si", "0", "0", "1", "0", "0", "0"}); });
        if (status != 0) state.SkipWithError("the example run failed");
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_SimulationOnlyRunRbsExample)->Unit(benchmark::kMillisecond);

}  // namespace
