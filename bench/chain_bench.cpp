// The Markov-chain error analysis of the synthetic Au/SiO2/Si case: the bundled RBS sample
// "measured" as its own simulation (rounded to counts), fitted by the local search from the
// shipped profile over channels 1 to 1200, then sampled by a chain of 1000 recorded states
// that moves the layer thicknesses ("mcmc.bi": 1000 2 0 0). The whole run goes through the
// program's main routine with a silent console.
//
// Reports the wall time of the whole run (fit and chain), the time of the same fit without
// the chain, and the chain's rate: states recorded by burn-in and main chain (every step
// after the first accepted move is recorded when no cross section or stopping is fitted)
// per second of chain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "bayes/chain_sample.h"
#include "bayes/sweep.h"
#include "control/main_program.h"
#include "datamodel/vlkcom.h"
#include "example_folder.h"
#include "fit/gridls.h"
#include "fit/snapshots.h"

namespace {

namespace fs = std::filesystem;

// Control file of the local search: only the layer thicknesses are fitted.
constexpr const char* kLocalSearchTcn =
    "2\n0 0.05\n0 25\n0 0\n0 0.25\n0 0.5\n"
    "0.9\n0.2 0.5\n15 10\n50000\n0.05 0.005\n10\n0.1\n1.0\n"
    "100\n20000\n20\n0\n1\n0\n0\n0\n2000\n0\n0\n0\n1\n0\n";

int run_vlk(const std::vector<std::string>& args) {
    vlk::Vlkcom v(std::make_unique<vlk::bench::QuietPlatform>());
    return vlk::run_reported(v, [&] { vlk::MAIN__(v, args); });
}

// The example folder turned into the synthetic case: its spectrum replaced by the
// simulation of the shipped profile, the fit windows widened to channels 1..1200.
bool make_synthetic_case() {
    if (run_vlk({"ausio2si", "0", "0", "1", "0", "0", "0"}) != 0) return false;
    std::ifstream fit("ausf0101.dat");
    std::ofstream data("rbs_2027keV_He_AuSiO2Si.dat");
    int n = 0;
    for (std::string line; std::getline(fit, line);) {
        std::istringstream words(line);
        int channel = 0;
        double measured = 0, simulated = 0;
        if (!(words >> channel >> measured >> simulated)) continue;
        data << channel << ' ' << std::lround(std::max(0.0, simulated)) << '\n';
        ++n;
    }
    std::vector<std::string> geo;
    {
        std::ifstream in("rbs160.geo");
        for (std::string l; std::getline(in, l);) geo.push_back(l);
    }
    if (geo.size() < 2) return false;
    geo[1] = "1 1200";
    std::ofstream out("rbs160.geo");
    for (const std::string& l : geo) out << l << '\n';
    std::ofstream("vlk.tcn") << kLocalSearchTcn;
    return n == 8192;
}

// The running number of the last record of the main chain's first file.
int last_record(const fs::path& chain_file) {
    std::ifstream in(chain_file);
    int last = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        int k = 0;
        if (words >> k) last = k;
    }
    return last;
}

double seconds_of(const std::vector<std::string>& args, int& status) {
    const auto t0 = std::chrono::steady_clock::now();
    status = run_vlk(args);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ChainAfterFitSyntheticRbs(benchmark::State& state) {
    vlk::bench::ExampleFolder folder("rbs");
    if (!make_synthetic_case()) {
        state.SkipWithError("the synthetic case could not be made");
        return;
    }
    double fit_s = 0, whole_s = 0;
    int records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        int status = 0;
        fs::remove("mcmc.bi");
        fit_s += seconds_of({"ausio2si", "6"}, status);
        std::ofstream("mcmc.bi") << "1000 2 0 0\n";
        state.ResumeTiming();
        whole_s += seconds_of({"ausio2si", "6"}, status);
        if (status != 0) {
            state.SkipWithError("the run stopped with an error");
            return;
        }
        records = last_record("ausmainc0100.dat");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["whole_run_s"] = whole_s / n;
    state.counters["fit_only_s"] = fit_s / n;
    state.counters["states_recorded"] = records;
    const double chain_s = (whole_s - fit_s) / n;
    state.counters["chain_states_per_s"] = chain_s > 0 ? records / chain_s : 0;
}
BENCHMARK(BM_ChainAfterFitSyntheticRbs)->Unit(benchmark::kSecond)->Iterations(2);

// One Metropolis sweep of the chain on the bundled RBS example as shipped (Au/SiO2/Si,
// 8192 channels): the three layer thicknesses and the charge fitted, steps of 0.5 % of each.
// Every sweep tests four moves, each one simulation of the spectrum; the counters give the
// sweeps per second and the allocations per sweep.
void BM_ChainSweepRbsExample(benchmark::State& state) {
    vlk::testing::ChainSample sample;
    vlk::Vlkcom& v = sample.v;
    v.run_options.fit_thickness = 1;
    for (int l = 1; l <= v.sample.nlay; ++l) v.mcmc_steps.sl_thick(l) = 0.005f * v.sample_layer.thick(l);
    v.geo_params.fit_par(4, 1) = true;
    v.mcmc_steps.sl_par(1, 4) = 0.005f * v.geo_params.exp_par(4, 1);
    float x2 = vlk::testing::evaluate(v);
    vlk::SAVE(v);
    long allocations = 0;
    for (auto _ : state) {
        const long a0 = vlk::bench::allocations();
        vlk::TRANSIT_LATENT(v, x2);
        allocations += vlk::bench::allocations() - a0;
        state.PauseTiming();
        sample.console->console.clear();
        state.ResumeTiming();
    }
    state.counters["sweeps_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocations_per_sweep"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ChainSweepRbsExample)->Unit(benchmark::kMillisecond);

// The chain's records of one run, all files of the chain read back.
std::string chain_files_text() {
    std::string text;
    for (const char* name : {"ausburnc01.dat", "ausburne01.dat", "ausmainc0100.dat", "ausmaine0100.dat"}) {
        std::ifstream in(name, std::ios::binary);
        text += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return text;
}

// A whole chain of 1000 recorded samples (burn-in, perturbation passes and main chain) on
// the synthetic three-spectrum case: the RBS example's sample measured as three spectra at
// different charges, the layer thicknesses and the charges moved. The spectra of every
// evaluation run in VLK_THREADS = state.range(0) threads. Reports the chain's wall time
// (the iteration time), the states recorded per second and whether the chain files equal
// those of a chain in one thread made in the same process before the timing (1: equal).
// Also the chain's evaluations of its figure that simulate every spectrum and those that
// simulate one (a move of one spectrum's charge), and the speed-up of three threads over one
// that they allow at most: an evaluation takes one spectrum's time however many of its
// spectra run side by side (the perturbation passes, which also run every spectrum, are
// not counted).
void BM_ChainThreeSpectra(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    constexpr int kLength = 1000;
    std::string serial_files;
    {
        ::setenv("VLK_THREADS", "1", 1);
        vlk::testing::ThreeSpectrumChain reference(vlk::testing::kThreeUnlinkedRbsSpectra, kLength);
        vlk::NEWBAG_LATENT(reference.v, reference.hooks);
        serial_files = chain_files_text();
    }
    ::setenv("VLK_THREADS", std::to_string(threads).c_str(), 1);
    int records = 0;
    bool identical = true;
    long every = 0, one = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto chain = std::make_unique<vlk::testing::ThreeSpectrumChain>(vlk::testing::kThreeUnlinkedRbsSpectra, kLength);
        every = one = 0;
        chain->hooks.fom = [&](vlk::Vlkcom& v) {
            int flagged = 0;
            for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) flagged += v.fit_flags.recalc(g) ? 1 : 0;
            ++(flagged == v.sizing.ngeom(v.isample) ? every : one);
            return vlk::sample_figure_of_merit(v);
        };
        state.ResumeTiming();
        const vlk::ChainRun r = vlk::NEWBAG_LATENT(chain->v, chain->hooks);
        state.PauseTiming();
        records = r.burn_recorded + r.main_recorded;
        identical = identical && chain_files_text() == serial_files;
        chain.reset();
        state.ResumeTiming();
    }
    ::unsetenv("VLK_THREADS");
    state.counters["threads"] = threads;
    state.counters["states_recorded"] = records;
    state.counters["states_per_s"] = benchmark::Counter(static_cast<double>(records) * static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    state.counters["files_equal_to_1_thread"] = identical ? 1 : 0;
    state.counters["evaluations_every_spectrum"] = static_cast<double>(every);
    state.counters["evaluations_one_spectrum"] = static_cast<double>(one);
    state.counters["speedup_bound_3_threads"] =
        static_cast<double>(3 * every + one) / static_cast<double>(std::max(every + one, 1L));
}
BENCHMARK(BM_ChainThreeSpectra)->Arg(1)->Arg(4)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
