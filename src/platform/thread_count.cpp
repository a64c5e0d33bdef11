#include "platform/thread_count.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <thread>

namespace vlk {

int thread_count_setting(Platform& platform) {
    const std::optional<std::string> text = platform.getenv("VLK_THREADS");
    if (text) {
        int n = 0;
        const char* end = text->data() + text->size();
        const auto [p, ec] = std::from_chars(text->data(), end, n);
        if (ec == std::errc() && p == end && n >= 1) return n;
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace vlk
