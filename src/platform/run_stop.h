// How a run ends early or on purpose: library code throws RunStop, and the run's driver
// (run_reported, control/main_program.h) reports it and turns it into the exit status.
// Nothing below main() calls exit(), and nothing else ends a run: any other exception that
// reaches the driver is an internal error (a bug), reported as such with exit status 2.
//
// A stop's message goes to the sample's log (when one is open) and to the console exactly
// once: at once when the thrower has the platform at hand (fatal(platform, message)),
// otherwise by the driver.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/platform.h"

namespace vlk {

class RunStop : public std::runtime_error {
public:
    explicit RunStop(const std::string& message, int status = 1, bool reported = false)
        : std::runtime_error(message), status_(status), reported_(reported) {}
    int status() const { return status_; }
    // Whether the message has been written to the log and the console already.
    bool reported() const { return reported_; }

private:
    int status_;
    bool reported_;
};

// A fatal error: message, exit status 1.
[[noreturn]] inline void fatal(const std::string& message) { throw RunStop(message, 1); }

// The same, written to the sample's log (when one is open) and to the console at once, so
// that it stands in the log where the run stopped.
[[noreturn]] inline void fatal(Platform& platform, const std::string& message) {
    platform.message(message);
    throw RunStop(message, 1, true);
}

// A normal end of the run with a closing message, exit status 0.
[[noreturn]] inline void normal_stop(const std::string& message) { throw RunStop(message, 0); }

// Exit status of a run that ended with an internal error (a bug), not with bad input.
inline constexpr int kInternalErrorStatus = 2;

}  // namespace vlk
