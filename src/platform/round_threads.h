// Threads that wait between rounds of work. A round wakes every thread, each runs its body
// once while the caller does its own share, and the round ends when all have finished.
// Threads started once and kept waiting cost far less per round than threads started per
// round.
//
// The threads are started with the object, all of them, and end with it: a thread never
// joins between rounds, so none can run its body outside a round. The object stops and
// joins its threads when it ends, so it belongs after whatever the bodies use among its
// owner's members (members end in reverse order). The bodies run only within rounds, so an
// owner may make its pool before it fills what the bodies read, as long as it does so
// before its first round.
//
// Waking a sleeping thread takes the system tens of microseconds, as long as a short
// evaluation's share: a thread that has finished a round stays awake for a while
// (kAwakeForRound), yielding its core to any other thread that wants it, and takes the next
// round at once when it comes within that time; so does the caller while it waits for the
// threads to finish (kAwakeForEnd). Only then do they sleep until they are woken. Rounds
// come either back to back (the evaluations of a fit, a few microseconds apart) or after
// serial work of their caller that takes hundreds of microseconds (a chain's moves of one
// spectrum), which no short wait bridges: the threads wait awake only briefly, so that
// between rounds they leave the cores to a loaded machine. The caller waits longer, for
// threads that are at work and end within about one share's time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/awake_wait.h"

namespace vlk {

class RoundThreads {
public:
    // How long a thread waits awake for the next round before it sleeps.
    static constexpr std::chrono::microseconds kAwakeForRound{50};
    // How long the caller waits awake for the end of a round before it sleeps.
    static constexpr std::chrono::microseconds kAwakeForEnd{200};

    // `extra` threads besides the caller's (none for 0 or less); thread k = 1 .. extra runs
    // body(k) once per round.
    RoundThreads(int extra, std::function<void(int)> body) : body_(std::move(body)) {
        if (extra <= 0) return;
        failures_.resize(static_cast<std::size_t>(extra));
        running_.reserve(static_cast<std::size_t>(extra));
        try {
            for (int k = 1; k <= extra; ++k) running_.emplace_back([this, k] { serve(k); });
        } catch (...) {
            stop();
            throw;
        }
    }
    ~RoundThreads() { stop(); }
    RoundThreads(const RoundThreads&) = delete;
    RoundThreads& operator=(const RoundThreads&) = delete;

    // Threads started (the caller's own not counted).
    int size() const { return static_cast<int>(running_.size()); }

    // One round: every thread's body, own() on the calling thread, then waits for all,
    // also when own() throws. What stopped own() is then passed on, or else what stopped
    // the first thread (in thread order) whose body threw; the threads wait for the next
    // round either way.
    template <class F>
    void run(F&& own) {
        if (running_.empty()) {
            own();
            return;
        }
        // Every thread has finished the last round (its failure written before it counted
        // itself done), so none reads these until the round is handed out.
        for (std::exception_ptr& f : failures_) f = nullptr;
        pending_.store(static_cast<int>(running_.size()), std::memory_order_relaxed);
        round_.fetch_add(1);  // hands the round out: the writes above go with it
        threads_wait_.wake();
        std::exception_ptr failure;
        try {
            own();
        } catch (...) {
            failure = std::current_exception();
        }
        caller_wait_.wait([this] { return pending_.load() == 0; }, kAwakeForEnd);
        for (std::size_t k = 0; k < failures_.size() && !failure; ++k) failure = failures_[k];
        if (failure) std::rethrow_exception(failure);
    }

private:
    // Thread k: one body per round until the object ends.
    void serve(int k) {
        long seen = 0;  // no round has been handed out when the threads start
        for (;;) {
            threads_wait_.wait([&] { return stopping_.load() || round_.load() != seen; }, kAwakeForRound);
            if (stopping_.load()) return;
            seen = round_.load();
            std::exception_ptr failure;
            try {
                body_(k);
            } catch (...) {
                failure = std::current_exception();
            }
            failures_[static_cast<std::size_t>(k - 1)] = std::move(failure);
            if (pending_.fetch_sub(1) == 1) caller_wait_.wake();
        }
    }

    void stop() {
        stopping_.store(true);
        threads_wait_.wake();
        for (std::thread& t : running_) t.join();
        running_.clear();
    }

    std::function<void(int)> body_;
    AwakeWait threads_wait_, caller_wait_;  // the threads' wait for a round, the caller's for its end
    std::atomic<long> round_{0};            // rounds handed out
    std::atomic<int> pending_{0};           // threads still busy with this round
    std::atomic<bool> stopping_{false};
    std::vector<std::exception_ptr> failures_;  // of the last round, thread k at k - 1
    std::vector<std::thread> running_;
};

// Items 0 .. n - 1 of one round, each taken once by one of the round's `threads` threads
// (the caller counts as thread 0). Thread k takes its own share first, items k,
// k + threads, k + 2 threads, ..., as a fixed split would hand them out, so that while every
// thread comes on time an item goes to the same thread round after round (and finds what
// that thread kept of it warm); then whatever items are left, in order, so that a thread
// late to the round (woken late, or held up by another program) leaves its share to those
// that are there. The caller resets it before it hands a round out, never while one runs.
class RoundItems {
public:
    void reset(int n, int threads) {
        if (n > capacity_) {
            taken_ = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(n));
            capacity_ = n;
        }
        for (int i = 0; i < n; ++i) taken_[static_cast<std::size_t>(i)].store(false, std::memory_order_relaxed);
        count_ = n;
        threads_ = threads < 1 ? 1 : threads;
    }
    // The next item of thread k, or -1 when every item is taken.
    int take(int k) {
        for (int i = k; i < count_; i += threads_)
            if (claim(i)) return i;
        for (int i = 0; i < count_; ++i)
            if (claim(i)) return i;
        return -1;
    }

private:
    // Exactly one of the threads that claim an item gets it.
    bool claim(int i) {
        std::atomic<bool>& t = taken_[static_cast<std::size_t>(i)];
        return !t.load(std::memory_order_relaxed) && !t.exchange(true, std::memory_order_relaxed);
    }

    std::unique_ptr<std::atomic<bool>[]> taken_;
    int capacity_ = 0;
    int count_ = 0;
    int threads_ = 1;
};

}  // namespace vlk
