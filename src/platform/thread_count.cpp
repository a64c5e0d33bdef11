#include "platform/thread_count.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <thread>

namespace vlk {

namespace {

// The cores this process may run on (its CPU affinity, as `nproc` counts them); the
// machine's hardware threads when the affinity cannot be read.
int cores_available() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n >= 1) return n;
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace

int thread_count_setting(Platform& platform) {
    const std::optional<std::string> text = platform.getenv("VLK_THREADS");
    if (text) {
        int n = 0;
        const char* end = text->data() + text->size();
        const auto [p, ec] = std::from_chars(text->data(), end, n);
        if (ec == std::errc() && p == end && n >= 1) return n;
    }
    return cores_available();
}

}  // namespace vlk
