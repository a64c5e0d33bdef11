/*
 * Judges the order of a table's energies once all its points are gathered. The steps between
 * neighbours vote on the direction, each step against it begins a new run, and a run of one point,
 * or one that overlaps an earlier run, ends the program through refuse_table_order.
 */
#include "input/table_order.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/run_stop.h"
#include "toolbox/format.h"

namespace vlk {

void refuse_table_order(const std::string& file, int before_line, float before, int line, float energy,
                        const std::string& order) {
    fatal("Error reading " + file + ", line " + std::to_string(line) + ": the energy " + fmt::shortest(energy) +
          " keV follows " + fmt::shortest(before) + " keV of line " + std::to_string(before_line) + ", against the " +
          order +
          " order of the table's energies (a mistyped energy?). The energies of a table rise or fall from point "
          "to point, or come in pieces of two points or more that do so over energy ranges apart from one "
          "another");
}

void TableEnergyOrder::check(const std::string& file) const {
    const std::size_t n = points_.size();
    std::size_t rises = 0, falls = 0;
    for (std::size_t k = 1; k < n; ++k) {
        if (points_[k].energy > points_[k - 1].energy) ++rises;
        if (points_[k].energy < points_[k - 1].energy) ++falls;
    }
    if (rises == 0 || falls == 0) return;
    // A tie counts as rising: 1000, 1001, 1000 gives the runs 1000 to 1001 and 1000 alone, and the
    // lone point is refused.
    const bool rising = rises >= falls;
    const auto against = [&](std::size_t k) {
        return rising ? points_[k].energy < points_[k - 1].energy : points_[k].energy > points_[k - 1].energy;
    };
    // The runs of points in the table's order: first and last point, and the energies they
    // span (a run's ends are its lowest and highest energies).
    struct Run {
        std::size_t first, last;
        float lo, hi;
    };
    std::vector<Run> runs;
    std::size_t first = 0;
    for (std::size_t k = 1; k <= n; ++k) {
        // k == n closes the last run; testing k < n first keeps against() from reading past the
        // points.
        if (k < n && !against(k)) continue;
        const float a = points_[first].energy, b = points_[k - 1].energy;
        runs.push_back({first, k - 1, std::min(a, b), std::max(a, b)});
        first = k;
    }
    for (std::size_t r = 0; r < runs.size(); ++r) {
        bool astray = runs[r].first == runs[r].last;
        // 3037, 3083, 3039, 3040 give the spans 3037 to 3083 and 3039 to 3040, which overlap.
        // Spans that only share an end pass.
        for (std::size_t q = 0; q < r && !astray; ++q)
            astray = runs[r].lo < runs[q].hi && runs[q].lo < runs[r].hi;
        if (!astray) continue;
        // The break that begins the run, or ends it when it is the table's first.
        const Point& at = points_[runs[r == 0 ? 1 : r].first];
        // Run 1 exists even when r is 0: steps in both directions leave at least one break.
        const Point& before = points_[runs[r == 0 ? 1 : r].first - 1];
        refuse_table_order(file, before.line, before.energy, at.line, at.energy, rising ? "rising" : "falling");
    }
}

}  // namespace vlk
