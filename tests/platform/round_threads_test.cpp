// The pool of threads that run one body per round beside the caller. Run under
// ThreadSanitizer in CI (the suite's name puts it there): the bodies and the caller share
// plain variables, so a body that ran outside its round would be reported as a race as
// well as miscounted.
#include "platform/round_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vlk {
namespace {

// Pools made and ended one after another, each running a few short rounds at once (so
// that a thread often starts only after its first round was handed out): every thread runs
// its body exactly once in every round, and within the round.
TEST(RoundThreads, EveryThreadRunsOncePerRoundFromTheFirstOn) {
    constexpr int kExtra = 3, kPools = 40, kRounds = 50;
    for (int pool = 0; pool < kPools; ++pool) {
        int round = 0;  // written by the caller between rounds only
        std::vector<int> runs(kExtra + 1, 0), last_round(kExtra + 1, 0);
        RoundThreads threads(kExtra, [&](int k) {
            ++runs[static_cast<std::size_t>(k)];
            last_round[static_cast<std::size_t>(k)] = round;
        });
        ASSERT_EQ(threads.size(), kExtra);
        for (int r = 1; r <= kRounds; ++r) {
            round = r;
            threads.run([&] { ++runs[0]; });
            for (int k = 1; k <= kExtra; ++k) {
                ASSERT_EQ(runs[static_cast<std::size_t>(k)], r) << "pool " << pool << " thread " << k;
                ASSERT_EQ(last_round[static_cast<std::size_t>(k)], r) << "pool " << pool << " thread " << k;
            }
        }
        EXPECT_EQ(runs[0], kRounds);
    }
}

// A pool that never runs a round ends at once and never calls its body; one without
// threads runs the caller's share alone.
TEST(RoundThreads, IdlePoolsEndAndAPoolWithoutThreadsRunsTheCallersShare) {
    for (int extra : {-1, 0, 1, 8}) {
        int calls = 0;
        {
            const RoundThreads threads(extra, [&](int) { ++calls; });
            EXPECT_EQ(threads.size(), std::max(extra, 0));
        }
        EXPECT_EQ(calls, 0) << extra;
    }
    RoundThreads none(0, [](int) { FAIL() << "no thread should run"; });
    int own = 0;
    none.run([&] { ++own; });
    EXPECT_EQ(own, 1);
    EXPECT_THROW(none.run([] { throw std::runtime_error("own"); }), std::runtime_error);
}

// What stops the caller's share or a thread's body is passed on by run once every thread
// has finished the round (the slow bodies' writes are seen), the caller's first, then the
// lowest thread's; the pool serves the next round as usual.
TEST(RoundThreads, AFailedShareIsPassedOnAfterTheWholeRound) {
    constexpr int kExtra = 4;
    std::vector<int> finished(kExtra + 1, 0);
    std::vector<bool> throws(kExtra + 1, false);
    RoundThreads threads(kExtra, [&](int k) {
        const auto i = static_cast<std::size_t>(k);
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * k));
        ++finished[i];
        if (throws[i]) throw std::runtime_error("thread " + std::to_string(k));
    });
    auto message = [&](bool own_throws) {
        try {
            threads.run([&] {
                if (own_throws) throw std::runtime_error("caller");
            });
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("none");
    };
    struct Case {
        bool own;
        std::vector<int> throwing;
        const char* want;
    };
    const std::vector<Case> cases = {
        {true, {}, "caller"},
        {false, {3, 2}, "thread 2"},
        {true, {1, 4}, "caller"},
        {false, {4}, "thread 4"},
        {false, {}, "none"},
    };
    int round = 0;
    for (const Case& c : cases) {
        ++round;
        std::fill(throws.begin(), throws.end(), false);
        for (int k : c.throwing) throws[static_cast<std::size_t>(k)] = true;
        EXPECT_EQ(message(c.own), c.want) << "round " << round;
        for (int k = 1; k <= kExtra; ++k) EXPECT_EQ(finished[static_cast<std::size_t>(k)], round) << "thread " << k;
    }
}

}  // namespace
}  // namespace vlk
