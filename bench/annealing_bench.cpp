// An annealing fit of the bundled RBS example (2027 keV 4He on Au/SiO2/Si, 8192 channels)
// with the fastest preset schedule (option 1), from the even initial guess: the start
// (start temperature, chain length), the annealing and the grid search that follows it.
// Reports the wall time of the whole fit (and of its three parts) and the fitted Au thickness
// and figure of merit;
// with 1 to 8 threads for the trial moves (the fit is the same bit for bit; the threads
// evaluate moves in advance, and drop those drawn after an accepted one). The second
// argument chooses the objective: 0 the sample's own, as the fitting run has it (its
// threads hold models only; the whole-state copies the replicas made are reported), 1 the
// same objective through a hook that counts the evaluations and their rate (a hook sends
// the threads to whole-state replicas). The snapshots of the chain's state published for
// model-only replicas are reported too, and how many of them took fresh memory.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "control/batch_file.h"
#include "control/command_line.h"
#include "control/fitting_run.h"
#include "control/fundamental.h"
#include "control/main_program.h"
#include "control/sample_init.h"
#include "control/sample_sizing.h"
#include "datamodel/batch_tables.h"
#include "datamodel/vlkcom.h"
#include "example_folder.h"
#include "fit/annealing.h"
#include "fit/annealing_start.h"
#include "fit/fit_target.h"
#include "fit/gridls.h"
#include "fit/oldbag.h"
#include "fit/recalc.h"
#include "fit/trial_replicas.h"
#include "input/measured_spectra.h"
#include "input/structure_init.h"
#include "pixe/pixe_link.h"
#include "simulation/objective.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The sample read and its spectra conditioned, as the fitting run has it before the start
// of the annealing.
std::unique_ptr<vlk::Vlkcom> rbs_annealing_set_up() {
    using namespace vlk;
    auto v = std::make_unique<Vlkcom>(std::make_unique<bench::QuietPlatform>());
    FUNDAMENTAL(*v);
    READTCN(*v, {"ausio2si", "1", "0", "1", "0", "0", "0"});
    ALLOC_VARS_0(*v);
    SPEC(*v);
    v->isample = 1;
    ALLOC_VARS(*v);
    INITSTRUCTURE(*v);
    INIT(*v);
    TAKE_FITTED_TABLES(*v);
    READDATA(*v);
    INITPIXE(*v);
    // The conditioning half of the start alone.
    v->run_options.local_search = true;
    INITIA(*v);
    v->run_options.local_search = false;
    v->fit_run.ds_recalc_factor = 5.0f;
    v->fit_run.ms_recalc_factor = 2.0f;
    return v;
}

void BM_AnnealingFitRbsExample(benchmark::State& state) {
    vlk::bench::ExampleFolder folder("rbs");
    ::setenv("VLK_THREADS", std::to_string(state.range(0)).c_str(), 1);
    const bool counting = state.range(1) != 0;
    const std::uint64_t copies_before = vlk::replica_state_copies();
    const std::uint64_t snapshots_before = vlk::replica_snapshots();
    const std::uint64_t fresh_before = vlk::replica_snapshots_in_fresh_memory();
    const std::uint64_t ahead_before = vlk::grid_figures_taken_ahead();
    std::atomic<long> evaluations = 0;
    std::atomic<long> evaluating_ns = 0;  // summed over the threads
    double seconds = 0;
    double start_s = 0, annealing_s = 0, grid_s = 0;  // the fit's parts
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<vlk::Vlkcom> v;
        vlk::Vlkcom reporter;
        if (vlk::run_reported(reporter, [&] { v = rbs_annealing_set_up(); }) != 0 || !v) {
            state.SkipWithError("the example could not be set up");
            return;
        }
        state.ResumeTiming();
        vlk::AnnealHooks hooks;
        if (counting) hooks.fom = [&](vlk::Vlkcom& w) {
            const auto t0 = std::chrono::steady_clock::now();
            float x2 = 0;
            vlk::NXRIDODA(w, x2);
            evaluating_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
            ++evaluations;
            return x2;
        };
        hooks.fom_in_threads = counting;
        const auto start = std::chrono::steady_clock::now();
        // The fit stops with a message where this version lacks a part of it (the trial
        // moves before they are built).
        const int status = vlk::run_reported(reporter, [&] {
            const auto c0 = std::chrono::steady_clock::now();
            vlk::annealing_start(*v, hooks);
            vlk::INIT_NXRIDODA(*v);
            const auto c1 = std::chrono::steady_clock::now();
            vlk::SIMANN(*v, v->fit_run.temperature, hooks);
            const auto c2 = std::chrono::steady_clock::now();
            vlk::GridHooks grid;
            grid.fom = hooks.fom;
            vlk::OLDBAG(*v, grid);
            const auto c3 = std::chrono::steady_clock::now();
            start_s += std::chrono::duration<double>(c1 - c0).count();
            annealing_s += std::chrono::duration<double>(c2 - c1).count();
            grid_s += std::chrono::duration<double>(c3 - c2).count();
        });
        if (status != 0) {
            state.SkipWithError("the annealing's fit stopped (are the trial moves built?)");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["x2"] = v->fit_run.x2best;
        state.counters["au_thickness"] = v->sample_layer.thick(1);
        state.counters["lmarkov"] = v->fit_run.lmarkov;
    }
    ::unsetenv("VLK_THREADS");
    const double iterations = static_cast<double>(state.iterations());
    const double evaluating = static_cast<double>(evaluating_ns.load()) * 1e-9;
    state.counters["threads"] = static_cast<double>(state.range(0));
    state.counters["fit_wall_s"] = seconds / iterations;
    // The start (start temperature), the annealing and the grid search after it.
    state.counters["start_s"] = start_s / iterations;
    state.counters["annealing_s"] = annealing_s / iterations;
    state.counters["grid_s"] = grid_s / iterations;
    state.counters["state_copies"] = static_cast<double>(vlk::replica_state_copies() - copies_before) / iterations;
    // The snapshots of the chain's state that model-only replicas read, and those of them
    // that took fresh memory.
    state.counters["snapshots"] = static_cast<double>(vlk::replica_snapshots() - snapshots_before) / iterations;
    state.counters["snapshots_fresh"] =
        static_cast<double>(vlk::replica_snapshots_in_fresh_memory() - fresh_before) / iterations;
    // The grid search's figures that threads evaluated beforehand.
    state.counters["grid_ahead"] = static_cast<double>(vlk::grid_figures_taken_ahead() - ahead_before) / iterations;
    if (!counting) return;
    state.counters["evaluations"] = static_cast<double>(evaluations) / iterations;
    // Per second of one thread's evaluating, and per second of the fit's wall time.
    state.counters["evaluations_per_s"] = static_cast<double>(evaluations) / (evaluating > 0 ? evaluating : 1);
    state.counters["evaluations_per_wall_s"] = static_cast<double>(evaluations) / (seconds > 0 ? seconds : 1);
}
BENCHMARK(BM_AnnealingFitRbsExample)
    ->ArgsProduct({{1, 2, 4, 5, 6, 8}, {0, 1}})
    ->ArgNames({"threads", "counting"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// The example's state set up for an annealing fit, or none (the benchmark marked skipped).
std::unique_ptr<vlk::Vlkcom> rbs_annealing_set_up_or_skip(benchmark::State& state) {
    std::unique_ptr<vlk::Vlkcom> v;
    vlk::Vlkcom reporter;
    if (vlk::run_reported(reporter, [&] { v = rbs_annealing_set_up(); }) != 0 || !v) {
        state.SkipWithError("the example could not be set up");
        return nullptr;
    }
    return v;
}

// What it costs a thread of the parallel annealing to take the chain's state anew (at the
// first batch of a temperature, whose set-up tables may have been renewed): one assignment of
// the whole state of the example to a replica that holds an earlier copy.
void BM_ReplicaCopyRbsExample(benchmark::State& state) {
    vlk::bench::ExampleFolder folder("rbs");
    const std::unique_ptr<vlk::Vlkcom> v = rbs_annealing_set_up_or_skip(state);
    if (!v) return;
    vlk::Vlkcom replica = *v;
    for (auto _ : state) {
        replica = *v;
        benchmark::DoNotOptimize(replica.sample_layer.thick(1));
    }
}
BENCHMARK(BM_ReplicaCopyRbsExample)->Unit(benchmark::kMillisecond);

// What it costs the threads of the parallel annealing to take their first copies of the
// chain's state: each of 1 to 6 threads at once constructs a new state from the example's
// (a copy into fresh memory, which the operating system maps page by page as the copy first
// touches it). Between the rounds the copies are destroyed and the freed memory handed back
// to the system (glibc), so every round copies into fresh memory again.
void BM_FreshStateCopyRbsExample(benchmark::State& state) {
    vlk::bench::ExampleFolder folder("rbs");
    const std::unique_ptr<vlk::Vlkcom> v = rbs_annealing_set_up_or_skip(state);
    if (!v) return;
    const auto threads = static_cast<std::size_t>(state.range(0));
    std::vector<std::unique_ptr<vlk::Vlkcom>> copies(threads);
    for (auto _ : state) {
        std::vector<std::thread> pool;
        for (std::size_t t = 0; t < threads; ++t)
            pool.emplace_back([&, t] { copies[t] = std::make_unique<vlk::Vlkcom>(*v); });
        for (std::thread& th : pool) th.join();
        benchmark::DoNotOptimize(copies[0]->sample_layer.thick(1));
        state.PauseTiming();
        for (auto& c : copies) c.reset();
#if defined(__GLIBC__)
        ::malloc_trim(0);
#endif
        state.ResumeTiming();
    }
    state.counters["threads"] = static_cast<double>(threads);
}
BENCHMARK(BM_FreshStateCopyRbsExample)->Arg(1)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
