// A wait that stays awake for a while before it sleeps. Waking a sleeping thread takes the
// system tens of microseconds, as long as a short evaluation: a thread that waits for work
// which usually comes soon looks for it awake, yielding its core to any other thread that
// wants it, and only after a while sleeps until it is woken.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vlk {

class AwakeWait {
public:
    // Returns once ready() holds: looks awake for `awake`, then sleeps until wake(). ready()
    // reads what the waker changes through sequentially consistent atomics.
    template <class Ready>
    void wait(Ready ready, std::chrono::microseconds awake) {
        const auto until = std::chrono::steady_clock::now() + awake;
        while (!ready()) {
            if (std::chrono::steady_clock::now() >= until) {
                std::unique_lock lock(mutex_);
                asleep_.fetch_add(1);
                wakeup_.wait(lock, ready);
                asleep_.fetch_sub(1);
                return;
            }
            std::this_thread::yield();
        }
    }

    // Wakes whoever sleeps in wait(); called after the change that makes its ready() hold.
    // A sleeper counts itself asleep before it looks a last time, and the waker makes the
    // change before it reads the count, all in the one total order of sequentially
    // consistent operations: a sleeper that has not seen the change is seen asleep and woken.
    void wake() {
        if (asleep_.load() == 0) return;
        const std::lock_guard lock(mutex_);  // a sleeper between its count and its wait holds it
        wakeup_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable wakeup_;
    std::atomic<int> asleep_{0};
};

}  // namespace vlk
