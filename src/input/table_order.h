// The order of a cross-section table's energies as its file lists them.
//
// A table is sorted by energy after reading, so that a file written from high to low
// energy, or in pieces (one energy range after another, each in order), reads as the table
// it holds. One mistyped energy, 3083 written for 3038 among points 1 keV apart, is also out
// of order; sorted, it becomes a false point 45 keV up the table, and the cross section
// between its new neighbours a false peak. The two cannot be told apart point by point, but
// a table in pieces splits into runs that each hold two points or more and cover energy
// ranges apart from one another, while a mistyped energy leaves a run of one point, or runs
// whose ranges overlap. Such a table is refused, naming the lines where its order breaks.
#pragma once

#include <string>
#include <vector>

namespace vlk {

class TableEnergyOrder {
public:
    // The energy (keV) of the file's next point and the line it stands on.
    void add(float energy, int line) { points_.push_back({energy, line}); }

    // Ends the run ("Error reading <file>, line <n>: ...", the energies of the two points
    // where the order breaks and their lines) when the energies neither rise nor fall
    // through the file (equal neighbours aside) and do not come in runs of two points or
    // more, each rising (falling, when most steps fall), over ranges that do not overlap.
    void check(const std::string& file) const;

private:
    struct Point {
        float energy;
        int line;
    };
    std::vector<Point> points_;
};

// Ends the run naming the point at `line` of `file`, whose energy `energy` follows `before`
// of the line `before_line` against the table's order (`order`: "rising" or "falling").
[[noreturn]] void refuse_table_order(const std::string& file, int before_line, float before, int line, float energy,
                                     const std::string& order);

}  // namespace vlk
