// The message of the RunStop a call throws, which is how a run ends on an error.
#pragma once

#include <string>

#include "platform/run_stop.h"

namespace vlk::testing {

// Runs f and returns the message of the RunStop it throws, with its exit status in *status
// when asked; "" when f returns normally.
template <class F>
std::string stop_message(F&& f, int* status = nullptr) {
    try {
        f();
    } catch (const RunStop& stop) {
        if (status) *status = stop.status();
        return stop.what();
    }
    return {};
}

}  // namespace vlk::testing
