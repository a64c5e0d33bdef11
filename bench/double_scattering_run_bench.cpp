// The simulation-only run of 100e15 at/cm2 of gold on 20000e15 at/cm2 of silicon (2 MeV
// 4He, IBM 0 165, 15 keV FWHM, 2 keV per channel, 1024 channels) as a user writes it, with
// the double-scattering preset of the argument ("normal", "precise", "full") or without
// double scattering ("none"), from the start of the program to its last result file, on one
// thread. The double-scattering file is removed before every run, so each run computes it;
// the preset's cost is its run's time less that of "none".
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "control/main_program.h"
#include "datamodel/vlkcom.h"
#include "example_folder.h"

namespace {

namespace fs = std::filesystem;

const char* const kPresets[] = {"none", "normal", "precise", "full"};

class GoldOnSiliconFolder {
public:
    explicit GoldOnSiliconFolder(const std::string& preset) : old_(fs::current_path()) {
        dir_ = fs::temp_directory_path() / ("vlk_bench_ds_run_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
        ::setenv("DAVEZEV", VLK_BENCH_DATA, 1);
        std::ofstream("s.str") << "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n";
        std::ofstream("vlk.prf") << "2\n100 1 0\n20000 0 1\n";
        std::ofstream data("a.dat");
        for (int c = 0; c < 1024; ++c) data << c << " 0\n";
        std::ofstream("a.geo") << "12\n100 1024\n4He 4He\n2000\n15\nIBM\n0 165\n1\n2 0\n"
                               << (preset == "none" ? std::string() : "ds " + preset + "\n");
        std::ofstream("s.spc") << "a.dat 1.602 a s\n";
    }
    ~GoldOnSiliconFolder() {
        std::error_code ec;
        fs::current_path(old_, ec);
        fs::remove_all(dir_, ec);
    }
    GoldOnSiliconFolder(const GoldOnSiliconFolder&) = delete;
    GoldOnSiliconFolder& operator=(const GoldOnSiliconFolder&) = delete;

private:
    fs::path old_, dir_;
};

void BM_DoubleScatteringRunGoldOnSilicon(benchmark::State& state) {
    const std::string preset = kPresets[state.range(0)];
    state.SetLabel(preset);
    ::setenv("VLK_THREADS", "1", 1);
    GoldOnSiliconFolder folder(preset);
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        fs::remove("sd0101.dat", ec);
        state.ResumeTiming();
        vlk::Vlkcom v(std::make_unique<vlk::bench::QuietPlatform>());
        const int status = vlk::run_reported(v, [&] { vlk::MAIN__(v, {"s", "0", "0", "1", "0", "0", "0"}); });
        if (status != 0) state.SkipWithError("the run failed");
        benchmark::DoNotOptimize(status);
    }
    ::unsetenv("VLK_THREADS");
}
BENCHMARK(BM_DoubleScatteringRunGoldOnSilicon)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
