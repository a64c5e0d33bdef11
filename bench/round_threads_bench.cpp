// The hand-over of a round of the thread pool (platform/round_threads.h) with bodies that do
// nothing: how long after the caller hands a round out its own share and each thread's body
// start, and how long the whole round takes, for rounds that come back to back (the threads
// still wait awake) and for rounds that come after the caller has worked alone for
// state.range(1) microseconds (the threads have gone to sleep and must be woken, as in a
// chain whose moves of one spectrum run serially between the evaluations of all spectra).
// state.range(0) threads besides the caller's. Medians of the rounds, in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <vector>

#include "platform/round_threads.h"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void BM_RoundThreadsHandOver(benchmark::State& state) {
    const int extra = static_cast<int>(state.range(0));
    const std::chrono::microseconds alone{state.range(1)};
    std::vector<std::atomic<Clock::rep>> started(static_cast<std::size_t>(extra) + 1);
    Clock::time_point handed_out;
    vlk::RoundThreads threads(extra, [&](int k) {
        started[static_cast<std::size_t>(k)].store((Clock::now() - handed_out).count());
    });
    std::vector<double> own, last_thread, round;
    for (auto _ : state) {
        // The caller's work alone: busy, as a serial evaluation keeps its core busy.
        for (const Clock::time_point until = Clock::now() + alone; Clock::now() < until;) {
        }
        handed_out = Clock::now();
        double own_start = 0;
        threads.run([&] { own_start = micros(Clock::now() - handed_out); });
        round.push_back(micros(Clock::now() - handed_out));
        own.push_back(own_start);
        Clock::rep latest = 0;
        for (int k = 1; k <= extra; ++k) latest = std::max(latest, started[static_cast<std::size_t>(k)].load());
        last_thread.push_back(micros(Clock::duration{latest}));
    }
    state.counters["own_share_starts_us"] = median(own);
    state.counters["last_thread_starts_us"] = median(last_thread);
    state.counters["round_us"] = median(round);
}
BENCHMARK(BM_RoundThreadsHandOver)
    ->ArgsProduct({{1, 2}, {0, 500}})
    ->ArgNames({"threads", "alone_us"})
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
