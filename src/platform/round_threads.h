// Threads that wait between rounds of work. A round wakes every thread, each runs its body
// once while the caller does its own share, and the round ends when all have finished.
// Threads started once and kept waiting cost far less per round than threads started per
// round. The object stops and joins its threads when it ends, so it belongs after
// whatever the bodies use among its owner's members (members end in reverse order).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vlk {

class RoundThreads {
public:
    RoundThreads() = default;
    ~RoundThreads() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        start_.notify_all();
        for (std::thread& t : running_) t.join();
    }
    RoundThreads(const RoundThreads&) = delete;
    RoundThreads& operator=(const RoundThreads&) = delete;

    // Starts a thread that runs body() once per round. The body must not throw.
    void add(std::function<void()> body) {
        running_.emplace_back([this, body = std::move(body)] {
            long seen = 0;
            for (;;) {
                {
                    std::unique_lock lock(mutex_);
                    start_.wait(lock, [&] { return stopping_ || round_ != seen; });
                    if (stopping_) return;
                    seen = round_;
                }
                body();
                const std::lock_guard lock(mutex_);
                if (--pending_ == 0) done_.notify_one();
            }
        });
    }

    // Threads started (the caller's own not counted).
    int size() const { return static_cast<int>(running_.size()); }

    // One round: every thread's body, own() on the calling thread, then waits for all.
    template <class F>
    void run(F own) {
        if (running_.empty()) {
            own();
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            pending_ = static_cast<int>(running_.size());
            ++round_;
        }
        start_.notify_all();
        own();
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return pending_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable start_, done_;
    long round_ = 0;    // rounds handed out
    int pending_ = 0;   // threads still busy with this round
    bool stopping_ = false;
    std::vector<std::thread> running_;
};

}  // namespace vlk
