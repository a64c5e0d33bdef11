// VLK_THREADS set to a number of threads while the object lives, unset when it goes.
#pragma once

#include <stdlib.h>

namespace vlk::testing {

struct ThreadsSetting {
    explicit ThreadsSetting(const char* n) { ::setenv("VLK_THREADS", n, 1); }
    ~ThreadsSetting() { ::unsetenv("VLK_THREADS"); }
    ThreadsSetting(const ThreadsSetting&) = delete;
    ThreadsSetting& operator=(const ThreadsSetting&) = delete;
};

}  // namespace vlk::testing
