// How many threads a parallel part of the run may use.
#pragma once

#include "platform/platform.h"

namespace vlk {

// The environment variable VLK_THREADS when it is a whole number of at least 1 (1: serial);
// otherwise the number of cores the process may run on (its CPU affinity), or the machine's
// hardware threads when that cannot be read.
int thread_count_setting(Platform& platform);

}  // namespace vlk
