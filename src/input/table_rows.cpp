/*
 * Turns one line of a number table into words and checks them as numbers. next() must succeed
 * first, since it sets the reader that refuse() takes the file name and line number from; the
 * words are converted only when real(), integer() or one of the expect functions asks. Every
 * failed check ends the run through fatal().
 */
#include "input/table_rows.h"

#include <algorithm>

#include "toolbox/format.h"
#include "toolbox/number_text.h"
#include "input/value_limits.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

bool is_row_blank(char c) { return c == ' ' || c == '\t'; }

std::string quoted_word(std::string_view word) { return "\"" + std::string(word) + "\""; }

}  // namespace

bool TableRow::next(FreeFormReader& r) {
    r_ = &r;
    // An empty line counts as blank too, since all_of is true for no characters.
    do {
        if (!r.read_line(line_)) return false;
    } while (std::all_of(line_.begin(), line_.end(), is_row_blank));
    // Has to come before split(), which would take the comma of "1,5" for a separator and make two
    // words of it.
    r.refuse_comma_number();
    split();
    return true;
}

// Words between blanks and tabs; a comma after a word is its separator (with blanks on
// either side or none), a comma where a number should start is an empty value.
void TableRow::split() {
    // The words are views into line_, so they hold only until the next line is read.
    words_.clear();
    const std::string_view line(line_);
    // Starting as true refuses a comma at the head of the line; in "1000,,2" the second comma is
    // refused, while a comma after the last word passes.
    bool separated = true;  // no word since the last separator comma
    std::size_t p = 0;
    for (;;) {
        while (p < line.size() && is_row_blank(line[p])) ++p;
        if (p == line.size()) return;
        if (line[p] == ',') {
            if (separated) refuse("an empty value (a comma with no number before it)");
            separated = true;
            ++p;
            continue;
        }
        const std::size_t start = p;
        while (p < line.size() && !is_row_blank(line[p]) && line[p] != ',') ++p;
        words_.push_back(line.substr(start, p - start));
        separated = false;
    }
}

// The number is the reader's current line, so a row must be refused before the reader moves on.
void TableRow::refuse(const std::string& what) const {
    fatal("Error reading " + r_->file_name() + ", line " + std::to_string(r_->line_number()) + ": " + what);
}

float TableRow::real(int k) const {
    float x = 0;
    const number_text::Status s = number_text::parse_real(word(k), 0, x);
    if (s == number_text::Status::out_of_range) refuse(quoted_word(word(k)) + " is out of range");
    if (s != number_text::Status::ok) refuse(quoted_word(word(k)) + " is not a number");
    return x;
}

int TableRow::integer(int k) const {
    int x = 0;
    const number_text::Status s = number_text::parse_int(word(k), x);
    if (s == number_text::Status::out_of_range) refuse(quoted_word(word(k)) + " is out of range");
    if (s != number_text::Status::ok) refuse(quoted_word(word(k)) + " is not an integer");
    return x;
}

void TableRow::expect(const RowShape& shape) const {
    // The values are dropped; this pass only makes a bad word stop the run before the count is
    // judged, so "abc" alone is reported as no number, not as a short row.
    for (int k = 1; k <= std::min(size(), shape.most); ++k) real(k);
    std::string has = std::to_string(shape.least);
    if (shape.most > shape.least) has += " or " + std::to_string(shape.most);
    const std::string point = "a point has " + has + " (" + shape.numbers + ")";
    if (size() < shape.least) refuse(fmt::count_of(size(), "number") + " on the line, " + point);
    if (size() > shape.most) {
        refuse(quoted_word(word(shape.most + 1)) + " after the " + fmt::count_of(shape.most, "number") + " of a point (" +
               shape.numbers + ")");
    }
}

void TableRow::expect_numbers() const {
    for (int k = 1; k <= size(); ++k) real(k);
}

void check_table_energy(const std::string& file, int line, float read, float keV, const std::string& how) {
    // Written as the accepted range so that a NaN, which fails both comparisons, is refused.
    if (keV >= 0.0f && keV <= kMaxTableEnergy) return;
    const std::string energy = how.empty() ? fmt::shortest(keV) + " keV of the point is"
                                           : fmt::shortest(read) + how + " is " + fmt::shortest(keV) + " keV,";
    fatal("Error reading " + file + ", line " + std::to_string(line) + ": the energy " + energy + " outside 0 to " +
          fmt::shortest(kMaxTableEnergy) + " keV (1 GeV)");
}

}  // namespace vlk
