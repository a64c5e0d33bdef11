// The pool of threads that run one body per round beside the caller. Run under
// ThreadSanitizer in CI (the suite's name puts it there): the bodies and the caller share
// plain variables, so a body that ran outside its round would be reported as a race as
// well as miscounted.
#include "platform/round_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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

// Rounds handed out at once, within the time a thread stays awake, and after it has gone to
// sleep, in turn; and a caller whose own share ends before or after the threads' bodies, so
// that it finds them done, waits awake or sleeps until they are: a wake-up lost on any of
// these paths leaves a round unfinished (the test hangs), a round run twice or early shows
// in the counts.
TEST(RoundThreads, RoundsComeThroughWhetherTheThreadsAndTheCallerWaitAwakeOrAsleep) {
    constexpr int kExtra = 3;
    using std::chrono::microseconds;
    const microseconds awake = RoundThreads::kAwakeForRound;  // of the threads between rounds
    const microseconds waits = RoundThreads::kAwakeForEnd;     // of the caller for the threads
    const std::vector<microseconds> gaps = {microseconds{0}, awake / 4, awake * 3};
    std::vector<int> runs(kExtra + 1, 0);
    microseconds body_time{0};  // written by the caller between rounds only
    RoundThreads threads(kExtra, [&](int k) {
        if (body_time.count() > 0) std::this_thread::sleep_for(body_time * k);
        ++runs[static_cast<std::size_t>(k)];
    });
    int round = 0;
    for (const microseconds gap : gaps) {
        for (const microseconds body : {microseconds{0}, waits / 2, waits * 2}) {
            for (int repeat = 0; repeat < 3; ++repeat) {
                std::this_thread::sleep_for(gap);
                body_time = body;
                ++round;
                threads.run([&] { ++runs[0]; });
                for (int k = 0; k <= kExtra; ++k)
                    ASSERT_EQ(runs[static_cast<std::size_t>(k)], round)
                        << "thread " << k << ", gap " << gap.count() << " us, body " << body.count() << " us";
            }
        }
    }
}

// The items of a round, taken by the caller and the threads as each comes: every item is
// taken exactly once, also when one of them (a thread or the caller) comes to the round only
// after the others have run out of items: it finds none left.
TEST(RoundItems, EveryItemIsTakenOnceWhicheverThreadIsLate) {
    constexpr int kExtra = 3;
    struct Case {
        int items;
        int late;  // the one that comes after the others are done (0: the caller; -1: none)
    };
    const std::vector<Case> cases = {{7, -1}, {3, 1}, {3, 0}, {1, 2}, {0, -1}, {12, 3}, {2, 0}, {40, -1}};
    RoundItems items;
    std::vector<std::vector<int>> taken(kExtra + 1);  // per thread, in its own order
    int late = -1;                                     // written by the caller between rounds only
    std::atomic<int> done{0};                          // of the others, this round
    auto share = [&](int k) {
        if (k == late) {
            while (done.load() < kExtra) std::this_thread::yield();
        }
        for (int i = items.take(k); i >= 0; i = items.take(k)) taken[static_cast<std::size_t>(k)].push_back(i);
        if (k != late) done.fetch_add(1);
    };
    RoundThreads threads(kExtra, share);
    for (const Case& c : cases) {
        for (std::vector<int>& t : taken) t.clear();
        late = c.late;
        done = 0;
        items.reset(c.items, kExtra + 1);
        threads.run([&] { share(0); });
        std::vector<int> count(static_cast<std::size_t>(c.items), 0);
        for (int k = 0; k <= kExtra; ++k) {
            const std::vector<int>& t = taken[static_cast<std::size_t>(k)];
            for (int i : t) {
                ASSERT_GE(i, 0);
                ASSERT_LT(i, c.items);
                ++count[static_cast<std::size_t>(i)];
            }
        }
        for (int i = 0; i < c.items; ++i) EXPECT_EQ(count[static_cast<std::size_t>(i)], 1) << c.items << " items, item " << i;
        if (c.late >= 0) {
            EXPECT_TRUE(taken[static_cast<std::size_t>(c.late)].empty()) << "late " << c.late;
        }
    }
}

// Each thread takes its own share first (k, k + threads, ...), as a fixed split would hand it
// out, then what is left in order; taken one call after another here, so the order is known.
TEST(RoundItems, AThreadTakesItsOwnShareFirstThenWhatIsLeft) {
    struct Take {
        int thread;
        int item;
    };
    struct Case {
        int items, threads;
        std::vector<Take> takes;
    };
    const std::vector<Case> cases = {
        {7, 3, {{1, 1}, {1, 4}, {0, 0}, {1, 2}, {1, 3}, {2, 5}, {0, 6}, {2, -1}, {0, -1}}},
        {3, 3, {{2, 2}, {0, 0}, {0, 1}, {1, -1}}},
        {2, 4, {{3, 0}, {0, 1}, {0, -1}}},
        {0, 2, {{0, -1}, {1, -1}}},
        {5, 1, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, -1}}},
    };
    RoundItems items;
    for (const Case& c : cases) {
        items.reset(c.items, c.threads);
        for (std::size_t t = 0; t < c.takes.size(); ++t)
            EXPECT_EQ(items.take(c.takes[t].thread), c.takes[t].item) << c.items << " items, take " << t;
    }
    // A reset round hands every item out again.
    items.reset(2, 2);
    EXPECT_EQ(items.take(1), 1);
    EXPECT_EQ(items.take(1), 0);
}

}  // namespace
}  // namespace vlk
