#include "input/two_column_file.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "toolbox/words.h"
#include "input/table_order.h"
#include "input/table_rows.h"
#include "input/value_limits.h"
#include "input/xsec_names.h"
#include "platform/paths.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

// Splits a line of the file into the shared word list, in lower case.
void split(Vlkcom& v, const std::string& line) {
    v.input.input_line = fmt::first(line, kLineLength);
    STANDARD_A132(v);
    PARSE(v);
}

// Line 1 of 1 to 4 words: every word beginning with t, c or m clears the form flag it
// names. True when line 1 is a header (its first word begins with one of them).
bool header_words(Vlkcom& v, int i) {
    const int nwords = v.input.nwords;
    if (nwords < 1 || nwords > 4) return false;
    for (int k = 1; k <= nwords; ++k) {
        switch (v.input.words(k)[0]) {
            case 't': v.xsec_table.nonrut_form(i, v.iong, 1) = false; break;
            case 'c': v.xsec_table.nonrut_form(i, v.iong, 2) = false; break;
            case 'm': v.xsec_table.nonrut_form(i, v.iong, 3) = false; break;
            default: break;
        }
    }
    const char first = v.input.words(1)[0];
    return first == 't' || first == 'c' || first == 'm';
}

struct Point {
    float energy = 0;
    float value = 0;
    int fit = 0;
};

constexpr RowShape kTwoColumns{2, 2, "energy, cross section"};
constexpr RowShape kThreeColumns{3, 3, "energy, cross section, fit switch"};

// The next point; false at the end of the file. Every line up to the end that is not
// blank is a point, its numbers on that line: a row of one number, a word that is not a
// number ("nan", "abc", "1000;250", a number out of range) or a number with a decimal
// comma ends the run naming the line, rather than take a number of the next line or end
// the table there and drop the points after it (the cross section between its neighbours
// would then be interpolated over the gap).
bool read_point(Vlkcom& v, FreeFormReader& r, int columns, Point& p) {
    if (columns == 3) v.xsec_fit.flag_fit_sigma_data(v.iong) = true;
    TableRow row;
    if (!row.next(r)) return false;
    row.expect(columns == 2 ? kTwoColumns : kThreeColumns);
    p.energy = row.real(1);
    p.value = row.real(2);
    if (columns == 3) p.fit = row.integer(3);
    check_table_energy(r.file_name(), r.line_number(), p.energy, p.energy, "");
    return true;
}

// A value that is no cross section: below 0, or beyond any nucleus's (it would overflow
// the yields to infinity).
void check_value(const FreeFormReader& r, const Point& p, const std::string& name) {
    std::string what;
    if (!(p.value >= 0.0f)) {
        what = " keV is negative, 0 or more expected";
    } else if (p.value > kMaxCrossSection) {
        what = " keV is beyond " + fmt::shortest(kMaxCrossSection) + " (mb/sr or ratio to Rutherford)";
    } else {
        return;
    }
    fatal("Error reading " + name + ", line " + std::to_string(r.line_number()) + ": the cross section " +
          fmt::shortest(p.value) + " at " + fmt::shortest(p.energy) + what);
}

void store(Vlkcom& v, int i, int n, const Point& p, int columns) {
    XsecTable& t = v.xsec_table;
    t.xnr(n, i, v.iong) = p.energy;
    t.ynr(n, i, v.iong) = p.value;
    if (columns == 3) v.xsec_fit.change_sigma_function(v.iong, n) = p.fit;
}

// Every point 2..n whose energy is not above the one before it, which the loading sorts (or
// moves apart from its equal), is said.
void report_points_out_of_order(Vlkcom& v, int i, int n, const std::string& name) {
    const XsecTable& t = v.xsec_table;
    for (int k = 2; k <= n; ++k) {
        if (t.xnr(k, i, v.iong) > t.xnr(k - 1, i, v.iong)) continue;
        v.platform->message(fmt::Line()
                                .text(" Check point #")
                                .i(k, 3)
                                .text(" energy ")
                                .f(t.xnr(k, i, v.iong), 10, 2)
                                .text(" keV in file ")
                                .pad(name, 40)
                                .str());
    }
}

// The table holds more points than the cross-section energy grid has steps: the rest of
// the file is not used.
void report_grid_cut(Vlkcom& v, int n, const std::string& name) {
    v.platform->message(fmt::Line()
                            .text(" Non-Rutherford file ")
                            .pad(name, 40)
                            .text(" cut at")
                            .i(n, 6)
                            .text(" points, the steps of the cross-section energy grid")
                            .str());
}

// The points up to maxnr or up to the steps of the grid; the rows after a cut are still
// read and checked, so that the loading refuses the rows the sizing pre-scan (which reads
// the whole table) refuses.
int read_points(Vlkcom& v, int i, FreeFormReader& r, int columns, const std::string& name) {
    const int maxnr = v.run_constants.maxnr;
    int n = 0;
    bool cut = false;
    TableEnergyOrder order;
    for (;;) {
        if (n == maxnr && !cut) {
            v.platform->message(fmt::list("Maximum n points in non-Ruth file is ", maxnr));
            cut = true;
        }
        Point p;
        if (!read_point(v, r, columns, p)) break;
        check_value(r, p, name);
        order.add(p.energy, r.line_number());
        if (cut) continue;
        if (n + 1 > v.sizing.icross) {
            report_grid_cut(v, n, name);
            cut = true;
            continue;
        }
        store(v, i, ++n, p, columns);
    }
    order.check(name);
    report_points_out_of_order(v, i, n, name);
    return n;
}

// A table of another column count than 2 or 3 holds no points. When it is so because a
// row does not read ("1000;250" is one word) or holds one number, that row is named.
void refuse_row_that_does_not_read(FreeFormReader& r) {
    TableRow row;
    while (row.next(r)) {
        if (row.size() < 2)
            row.expect(kTwoColumns);
        else
            row.expect_numbers();
    }
}

}  // namespace

int read_two_column_table(Vlkcom& v, int i) {
    v.xsec_table.nxnr(i, v.iong) = 0;
    const std::string name = xsec_names::file(v, i);
    const std::filesystem::path path = resolve_input_file(name);
    std::unique_ptr<FreeFormReader> r = FreeFormReader::open(path);
    if (!r) xsec_names::missing(v, i);

    std::string line;
    if (!r->read_line(line)) fatal("Error reading " + name + ", line 1: the file is empty");
    split(v, line);
    const bool header = header_words(v, i);
    // The column count is that of the first row after line 1, its numbers separated by
    // blanks or commas ("1000,1.5" is two columns). A file of one line has no data line to
    // count the columns on: no points.
    TableRow second;
    if (!second.next(*r)) return 0;
    const int columns = second.size();

    r = FreeFormReader::open(path);
    if (!r) xsec_names::missing(v, i);
    if (header) r->read_line(line);
    if (columns != 2 && columns != 3) {
        refuse_row_that_does_not_read(*r);
        return 0;
    }
    v.xsec_table.nxnr(i, v.iong) = read_points(v, i, *r, columns, name);
    return columns;
}

void READ_SIGMA_ASCII(Vlkcom& v, int i) { read_two_column_table(v, i); }

void READ_SIGMA_ASCII_ALLOC(Vlkcom& v, int i) {
    // The whole table, up to maxnr points: the pre-scan sizes the grid from it.
    struct GridAtLeastTable {
        int& icross;
        const int kept;
        GridAtLeastTable(int& grid, int points) : icross(grid), kept(grid) {
            icross = std::max(icross, points);
        }
        ~GridAtLeastTable() { icross = kept; }
    } whole(v.sizing.icross, v.run_constants.maxnr);
    READ_SIGMA_ASCII(v, i);
}

}  // namespace vlk
