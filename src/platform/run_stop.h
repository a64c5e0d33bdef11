// How a run ends early or on purpose: library code throws RunStop, main() catches it,
// prints the message and exits with the status. Nothing below main() calls exit().
#pragma once

#include <stdexcept>
#include <string>

namespace vlk {

class RunStop : public std::runtime_error {
public:
    explicit RunStop(const std::string& message, int status = 1)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// A fatal error: message, exit status 1.
[[noreturn]] inline void fatal(const std::string& message) { throw RunStop(message, 1); }

// A normal end of the run with a closing message, exit status 0.
[[noreturn]] inline void normal_stop(const std::string& message) { throw RunStop(message, 0); }

}  // namespace vlk
