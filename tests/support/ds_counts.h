// The counts of a double-scattering file and their sums over energy ranges.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_lines.h"

namespace vlk::testing {

// Counts (second column) of a double-scattering file, channel c at index c - 1.
inline std::vector<double> ds_counts(const std::filesystem::path& file) {
    std::vector<double> counts;
    const std::vector<std::string> lines = read_lines(file);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::istringstream words(lines[i]);
        int channel = 0;
        double y = 0;
        if (words >> channel >> y) counts.push_back(y);
    }
    return counts;
}

// The counts between energies lo and hi (keV) of channels of `width` keV from 0 keV, a
// channel cut by an end taking its share.
inline double counts_between(const std::vector<double>& counts, double width, double lo, double hi) {
    double s = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const double a = static_cast<double>(i) * width, b = a + width;
        s += counts[i] * std::max(0.0, std::min(b, hi) - std::max(a, lo)) / width;
    }
    return s;
}

}  // namespace vlk::testing
