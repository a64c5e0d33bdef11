/*
 * Loads two-column number files into vectors the caller owns: the overload taking a name opens the
 * file and passes its vectors as spans to the reader overload, which stores and counts.
 */
#include "physics/stopping_pairs.h"

#include <algorithm>
#include <string>

#include "toolbox/format.h"
#include "platform/paths.h"
#include "platform/run_stop.h"

namespace vlk {

int read_number_pairs(FreeFormReader& in, std::span<float> x, std::span<float> y) {
    const std::size_t capacity = std::min(x.size(), y.size());
    std::size_t n = 0;
    float a = 0, b = 0;
    while (in.try_read(a, b)) {
        // Tested only once another pair has been read, so an exactly full file passes: with room
        // for 3, the fourth pair ends the run.
        if (n == capacity) {
            fatal(" The file " + in.file_name() + " holds more than " + std::to_string(capacity) +
                  " pairs of numbers (line " + std::to_string(in.line_number()) + "). Please shorten it");
        }
        x[n] = a;
        y[n] = b;
        ++n;
    }
    return static_cast<int>(n);
}

int read_number_pairs(std::string_view name, FArray<float, 1>& x, FArray<float, 1>& y) {
    const std::string file = fmt::trim(fmt::adjustl_trim(name));
    // A blank name gives the same 0 as an unopenable file, and user_table ends the run on it.
    if (file.empty()) return 0;
    auto in = FreeFormReader::open(resolve_input_file(file));
    if (!in) return 0;
    return read_number_pairs(*in, std::span<float>(x.data(), static_cast<std::size_t>(x.size())),
                             std::span<float>(y.data(), static_cast<std::size_t>(y.size())));
}

}  // namespace vlk
