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
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vlk {

class RoundThreads {
public:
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
        {
            const std::lock_guard lock(mutex_);
            for (std::exception_ptr& f : failures_) f = nullptr;
            pending_ = static_cast<int>(running_.size());
            ++round_;
        }
        start_.notify_all();
        std::exception_ptr failure;
        try {
            own();
        } catch (...) {
            failure = std::current_exception();
        }
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return pending_ == 0; });
        for (std::size_t k = 0; k < failures_.size() && !failure; ++k) failure = failures_[k];
        lock.unlock();
        if (failure) std::rethrow_exception(failure);
    }

private:
    // Thread k: one body per round until the object ends.
    void serve(int k) {
        long seen = 0;  // no round has been handed out when the threads start
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                start_.wait(lock, [&] { return stopping_ || round_ != seen; });
                if (stopping_) return;
                seen = round_;
            }
            std::exception_ptr failure;
            try {
                body_(k);
            } catch (...) {
                failure = std::current_exception();
            }
            const std::lock_guard lock(mutex_);
            failures_[static_cast<std::size_t>(k - 1)] = std::move(failure);
            if (--pending_ == 0) done_.notify_one();
        }
    }

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        start_.notify_all();
        for (std::thread& t : running_) t.join();
        running_.clear();
    }

    std::function<void(int)> body_;
    std::mutex mutex_;
    std::condition_variable start_, done_;
    long round_ = 0;    // rounds handed out
    int pending_ = 0;   // threads still busy with this round
    bool stopping_ = false;
    std::vector<std::exception_ptr> failures_;  // of the last round, thread k at k - 1
    std::vector<std::thread> running_;
};

}  // namespace vlk
