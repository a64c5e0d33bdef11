// Rows of the number tables of cross-section files (two-column tables, the data section of
// R33 files): one point a line, its numbers separated by blanks, tabs or a comma. A row is
// read from its own line only. Read as a free-form record, a row of one number took the
// first number of the next line as its value (1950 alone before "2000 1" became the point
// 1950 keV with the value 2000, and the point at 2000 keV was lost); a row that did not read
// ended the table there and dropped every point after it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "toolbox/free_form.h"

namespace vlk {

// What a row of a table holds, for the messages: the least and the most numbers of a
// point, and their meaning ("energy, cross section").
struct RowShape {
    int least;
    int most;
    const char* numbers;
};

class TableRow {
public:
    // The next line of `r` that holds more than blanks; false at the end of the file. Ends
    // the run when the line holds a number written with a decimal comma or an empty value
    // (a comma with no number before it).
    bool next(FreeFormReader& r);

    int size() const { return static_cast<int>(words_.size()); }
    std::string_view word(int k) const { return words_[static_cast<std::size_t>(k - 1)]; }
    const std::string& line() const { return line_; }

    // Word k as a real or as an integer; ends the run naming the word when it is not one
    // ("\"abc\" is not a number", "\"1e308\" is out of range").
    float real(int k) const;
    int integer(int k) const;

    // Ends the run unless the row is one point of `shape`: a word among its first
    // shape.most that is not a number is named first, then a row of fewer numbers than
    // shape.least, then the first word after shape.most numbers.
    void expect(const RowShape& shape) const;
    // Ends the run unless every word of the row is a number.
    void expect_numbers() const;

    // Ends the run with "Error reading <file>, line <n>: <what>" for this row.
    [[noreturn]] void refuse(const std::string& what) const;

private:
    void split();

    const FreeFormReader* r_ = nullptr;
    std::string line_;
    std::vector<std::string_view> words_;
};

// Ends the run unless a point's energy lies within 0 to kMaxTableEnergy keV. `read` is the
// energy as the file writes it, `keV` the same after the file's energy factor and offset
// (`how`, such as " times the factor 1000 plus 0"; empty when there are none).
void check_table_energy(const std::string& file, int line, float read, float keV, const std::string& how);

}  // namespace vlk
