#include "input/r33_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "toolbox/number_text.h"
#include "toolbox/words.h"
#include "input/table_order.h"
#include "input/table_rows.h"
#include "input/text_file.h"
#include "input/value_limits.h"
#include "input/xsec_names.h"
#include "datamodel/input_places.h"
#include "elements/element_names.h"
#include "platform/paths.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

// The header keywords that the acceptance test looks for; the first eight are required.
constexpr std::array<std::string_view, 12> kKeywords = {
    "comment:", "source:",       "name:",  "reaction:", "masses:",  "zeds:",
    "qvalue:",  "distribution:", "theta:", "energy:",   "nvalues:", "data:"};
constexpr int kRequired = 8;
constexpr int kTheta = 8;
constexpr int kEnergy = 9;
constexpr int kNvalues = 10;
constexpr int kData = 11;
constexpr int kKeywordWidth = 13;

std::string keyword(int k) { return std::string(kKeywords[static_cast<std::size_t>(k)]); }
std::string keyword_field(int k) { return fmt::pad(keyword(k), kKeywordWidth); }

// The first word of the shared line up to and including its first colon.
std::string_view first_word_key(const Vlkcom& v) {
    const std::string& word = v.input.words(1);
    const std::size_t colon = word.find(':');
    return std::string_view(word).substr(0, colon == std::string::npos ? word.size() : colon + 1);
}

int keyword_index(std::string_view key) {
    for (std::size_t k = 0; k < kKeywords.size(); ++k)
        if (kKeywords[k] == key) return static_cast<int>(k);
    return -1;
}

struct KeywordScan {
    std::array<bool, 12> seen{};
    int count = 0;
    bool has(int k) const { return seen[static_cast<std::size_t>(k)]; }
};

KeywordScan scan_keywords(Vlkcom& v, TextFile& file, const std::string& name) {
    KeywordScan scan;
    while (scan.count < static_cast<int>(kKeywords.size()) && file.read_line(v)) {
        STANDARD_A132(v);
        PARSE(v);
        if (v.input.nwords < 1) continue;
        const int k = keyword_index(first_word_key(v));
        if (k < 0) continue;
        ++scan.count;
        auto& seen = scan.seen[static_cast<std::size_t>(k)];
        if (seen) {
            file.fail(fmt::Line()
                          .text(" keyword ")
                          .a(keyword_field(k))
                          .text(" found twice in file ")
                          .pad(name, 40)
                          .text(" so it cant be R33")
                          .str());
        }
        seen = true;
    }
    return scan;
}

// Where the geometry names the file: "file run.geo, line 10 names it for O".
std::string named_by(const Vlkcom& v, int i) {
    const int g = v.iong;
    const int at = v.xsec_table.nonrut_line.allocated() ? v.xsec_table.nonrut_line(i, g) : 0;
    const std::string element = v.sample_element.el_name.allocated() ? fmt::trim(v.sample_element.el_name(i)) : "";
    return "file " + geometry_line_where(v, g, at) + " names it" + (element.empty() ? std::string() : " for " + element);
}

// Writes every line but the last on the console and ends the run with the last.
[[noreturn]] void stop_with(Vlkcom& v, const std::vector<std::string>& lines) {
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) v.platform->console_write(lines[k]);
    fatal(lines.back());
}

void check_exclusive_pairs(Vlkcom& v, const KeywordScan& scan, const std::string& name) {
    std::vector<std::string> lines;
    for (auto [a, b] : {std::array<int, 2>{kTheta, kEnergy}, std::array<int, 2>{kNvalues, kData}}) {
        if (!scan.has(a) || !scan.has(b)) continue;
        lines.push_back(fmt::Line()
                            .text(" mutually exclusive keywords ")
                            .a(keyword_field(a))
                            .text(" and ")
                            .a(keyword_field(b))
                            .text(" found in file ")
                            .pad(name, 40)
                            .text(" so it cant be R33")
                            .str());
    }
    if (!lines.empty()) stop_with(v, lines);
}

// Ends the run for a file with the header of an R33 file that lacks `what`, naming the
// geometry line that gave the file.
[[noreturn]] void not_readable_r33(const Vlkcom& v, int i, const std::string& name, const std::string& what) {
    std::string message = "The cross-section file " + name + " has the header of an R33 file but no " + what +
                          " line";
    if (what.starts_with("\"Theta:")) {
        message += ": vlk reads R33 tables of the cross section against energy at one detector angle; add the "
                   "line \"Theta: <angle in degrees>\" of the measurement before \"Data:\"";
    } else {
        message += ": the cross-section points follow a \"Data:\" line";
    }
    fatal(message + " (" + named_by(v, i) + ")");
}

// False when none of the required keywords is there (a plain table); ends the run when
// only some of them are: such a file is no R33 file, and its keyword lines are no points of
// a two-column table either. Each missing keyword has its line; the last one ends the run,
// naming the geometry line that gave the file and the header an R33 file needs.
bool check_required(Vlkcom& v, int i, const KeywordScan& scan, const std::string& name) {
    std::vector<std::string> lines;
    bool any = false;
    for (int k = 0; k < kRequired; ++k) {
        if (scan.has(k)) {
            any = true;
            continue;
        }
        lines.push_back(fmt::Line()
                            .text(" keyword ")
                            .a(keyword_field(k))
                            .text(" not found in file ")
                            .pad(name, 40)
                            .text(" so it cant be R33")
                            .str());
    }
    if (lines.empty()) return true;
    if (any) {
        lines.back() += " (" + named_by(v, i) +
                        "): its other header lines are those of an R33 file, so it is no two-column table either; "
                        "an R33 file has all of the lines \"Comment:\", \"Source:\", \"Name:\", \"Reaction:\", "
                        "\"Masses:\", \"Zeds:\", \"Qvalue:\" and \"Distribution:\"";
        stop_with(v, lines);
    }
    if (scan.count > 0)
        for (const std::string& line : lines) v.platform->console_write(line);
    return false;
}


// ---- Reading --------------------------------------------------------------------------

// Energy factor, energy offset and value factor of a file; a file without "Enfactors:"
// or "Sigfactors:" takes its numbers as they stand.
struct Factors {
    float energy = 1;
    float offset = 0;
    float value = 1;
};

constexpr RowShape kR33Point{3, 4, "energy, its uncertainty, cross section, its uncertainty"};

// "EndData:" (any letter case, the colon may be left out) ends the data section.
bool end_of_data(const TableRow& row) {
    std::string word(row.word(1));
    STANDARD_A(word);
    return word == "enddata:" || word == "enddata";
}

// ---- The reaction's target -------------------------------------------------------------

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }

// The element whose symbol is written exactly so ("Li", "O"); 0 for none.
int symbol_z(std::string_view symbol) {
    for (int z = 1; z <= kElementCount; ++z)
        if (symbol == element_entry(z).symbol) return z;
    return 0;
}

// The text of a line without the blanks (and the carriage return) around it.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") + 1 - first);
}

struct R33Reader {
    R33Reader(Vlkcom& vlk, int el) : v(vlk), i(el), name(xsec_names::file(vlk, el)) {}

    Vlkcom& v;
    int i;
    std::string name;
    std::unique_ptr<FreeFormReader> r;

    // The line being read, as written, and the header's "Reaction:" line (0: none seen).
    std::string line;
    int reaction_line = 0;
    std::string reaction;

    std::string where(int line) const {
        return " (file " + name + ", line " + std::to_string(line) + ")";
    }

    [[noreturn]] void could_not_read(int line) const {
        fatal(fmt::Line()
                  .text(" Could not read well R33 file ")
                  .pad(name, 20)
                  .text(" in geo ")
                  .pad(xsec_names::geometry(v), 20)
                  .str() +
              where(line));
    }

    // Values that follow the keyword on the line just read, from that line only.
    template <class... T>
    void values_after(std::string_view keyword, int count, T&... values) const {
        const std::string& line = v.input.input_line;
        const std::size_t start = line.find_first_not_of(" \t") + keyword.size();
        // Leading line ends make the messages of the line's own reader name this line.
        const auto lines_before = static_cast<std::size_t>(std::max(r->line_number() - 1, 0));
        auto on_line = FreeFormReader::from_text(name, std::string(lines_before, '\n') + line.substr(start));
        const bool read = on_line->try_read(values...);
        // "Sigfactors: 0,5, 0.0" would read the factor 0 and leave the rest unread.
        on_line->refuse_comma_number();
        if (read) return;
        fatal("Error reading " + name + ", line " + std::to_string(r->line_number()) + ": \"" +
              std::string(keyword) + "\" must be followed by " + std::to_string(count) +
              " numbers");
    }

    // The factors of the file's header, read before its data.
    Factors factors;
    R33Theta theta;

    // "Theta: 160.00": the first word after the keyword, when it is a number.
    void read_theta() {
        theta.line = r->line_number();
        const std::string& text = v.input.input_line;
        std::string_view rest = trimmed(std::string_view(text).substr(text.find(':') + 1));
        rest = rest.substr(0, rest.find_first_of(" \t,"));
        float angle = 0;
        if (number_text::parse_real(rest, 0, angle) == number_text::Status::ok && std::isfinite(angle))
            theta.degrees = angle;
    }

    void check_size(float energy, float value) const {
        const float sigfactor = factors.value;
        if (value <= kMaxCrossSection && value * sigfactor <= kMaxCrossSection) return;
        std::string what = "the cross section " + fmt::shortest(value) + " at " + fmt::shortest(energy);
        if (sigfactor != 1.0f) what += " times the factor " + fmt::shortest(sigfactor);
        fatal("Error reading " + name + ", line " + std::to_string(r->line_number()) + ": " + what +
              " is beyond " + fmt::shortest(kMaxCrossSection) + " (mb/sr or ratio to Rutherford)");
    }

    // One point of an "Nvalues:" section, read free-form: energy, its uncertainty and the
    // value; the rest of the line (the value's uncertainty) is not read, so a number with a
    // decimal comma on it is looked for on the whole line.
    bool read_point(float& energy, float& value) {
        float energy_error = 0;
        const bool read = r->try_read(energy, energy_error, value);
        r->refuse_comma_number();
        return read;
    }

    // The energy in keV after the factors of "Enfactors:" (energy times the first plus the
    // third).
    void check_energy(float energy) const {
        const float kev = energy * factors.energy + factors.offset;
        std::string how;
        if (factors.energy != 1.0f || factors.offset != 0.0f)
            how = " times the factor " + fmt::shortest(factors.energy) + " plus " + fmt::shortest(factors.offset);
        check_table_energy(name, r->line_number(), energy, kev, how);
    }

    // The energies (keV) of the points in the file's order, with their lines.
    TableEnergyOrder order;

    void store(int n, float energy, float value, int line) {
        if (n > v.run_constants.maxnr) {
            fatal("R33 file " + name + " has more than " + std::to_string(v.run_constants.maxnr) +
                  " points" + where(r->line_number()));
        }
        if (!(value >= 0.0f)) {
            fatal("Error reading " + name + ", line " + std::to_string(r->line_number()) +
                  ": the cross section " + fmt::shortest(value) + " at " + fmt::shortest(energy) +
                  " is negative, 0 or more expected");
        }
        check_size(energy, value);
        check_energy(energy);
        order.add(energy * factors.energy + factors.offset, line);
        v.xsec_table.xnr(n, i, v.iong) = energy;
        v.xsec_table.ynr(n, i, v.iong) = value;
    }

    // "Nvalues: N": exactly N points.
    int read_counted() {
        int count = 0;
        values_after("nvalues:", 1, count);
        if (count < 0 || count > v.run_constants.maxnr) {
            fatal("Error reading " + name + ", line " + std::to_string(r->line_number()) + ": " +
                  std::to_string(count) + " points, a table holds 0 to " +
                  std::to_string(v.run_constants.maxnr));
        }
        for (int n = 1; n <= count; ++n) {
            float energy = 0, value = 0;
            const int before = r->line_number();
            if (!read_point(energy, value)) {
                could_not_read(r->line_number() == before ? before + 1 : r->line_number());
            }
            store(n, energy, value, r->record_line());
        }
        return count;
    }

    // "Data:": points up to "EndData:" or the end of the file, one a line; blank lines are
    // skipped. Every other line is a point: one that does not read ("nan", "abc", "-",
    // "1000; 0; 1.0; 0", a minus sign that is not the ASCII one, too few or too many numbers)
    // ends the run, rather than end the data there and drop the points after it.
    int read_listed() {
        int n = 0;
        TableRow row;
        while (row.next(*r) && !end_of_data(row)) {
            row.expect(kR33Point);
            store(++n, row.real(1), row.real(3), r->line_number());
        }
        if (n == 0) could_not_read(r->line_number());
        return n;
    }

    void units() {
        if (v.input.nwords < 2) return;
        const std::string& unit = v.input.words(2);
        if (unit.starts_with("mb"))
            v.xsec_table.nonrut_form(i, v.iong, 3) = false;
        else if (unit.starts_with("tot"))
            v.xsec_table.nonrut_form(i, v.iong, 1) = false;
    }

    // One header line; the point count once the data section has been read, else -1.
    int header_line() {
        Factors& f = factors;
        const std::string& word = v.input.words(1);
        if (word.starts_with("zeds:")) {
            std::array<int, 4> z{};
            values_after("zeds:", 4, z[0], z[1], z[2], z[3]);
        } else if (word.starts_with("sigfactors:")) {
            values_after("sigfactors:", 1, f.value);
            if (!(f.value >= 0.0f)) {
                fatal("Error reading " + name + ", line " + std::to_string(r->line_number()) +
                      ": the factor " + fmt::shortest(f.value) +
                      " of the cross sections is negative, 0 or more expected");
            }
        } else if (word.starts_with("enfactors:")) {
            float unused = 0;
            values_after("enfactors:", 3, f.energy, unused, f.offset);
        } else if (word.starts_with("units:")) {
            units();
        } else if (word.starts_with("theta:")) {
            read_theta();
        } else if (word.starts_with("reaction:")) {
            reaction_line = r->line_number();
            reaction = trimmed(line);
        } else if (word.starts_with("nvalues:")) {
            return read_counted();
        } else if (word.starts_with("data:")) {
            return read_listed();
        }
        return -1;
    }

    int read_all() {
        for (;;) {
            if (!r->read_line(line)) could_not_read(r->line_number() + 1);
            v.input.input_line = fmt::first(line, kLineLength);
            STANDARD_A132(v);
            PARSE(v);
            if (v.input.nwords < 1) continue;
            const int n = header_line();
            if (n >= 0) return n;
        }
    }

    // The target of the header's reaction against the element the file is given for. The
    // target is the nucleus that the file's cross section belongs to in every technique:
    // the scattering nucleus in backscattering, the recoil itself in recoil detection
    // ("1H(4He,1H)4He" for hydrogen), the nucleus that reacts in reaction analysis
    // ("7Li(p,a0)4He" for lithium, "27Al(p,g)28Si" for aluminium). A reaction not written
    // in the standard form, or an element of unknown atomic number, is not compared.
    void check_target() const {
        if (reaction_line == 0) return;
        const int target = reaction_target_z(reaction.substr(reaction.find(':') + 1));
        const FArray<int, 1>& z2 = v.sample_element.z2;
        if (target == 0 || !z2.allocated() || i > z2.ubound(1) || z2(i) < 1 || z2(i) == target) return;
        const int g = v.iong;
        const int at = v.xsec_table.nonrut_line.allocated() ? v.xsec_table.nonrut_line(i, g) : 0;
        std::string given = geometry_line_where(v, g, at);
        if (at == 0 && v.geometry_setup.f_ebsfiles.allocated() && v.geometry_setup.f_ebsfiles(g))
            given = "the list of EBS files " + fmt::trim(v.xsec_table.ebs_file(g)) + " of " + given;
        fatal("The cross-section file " + name + " is for a reaction on " + element_entry(target).symbol +
              " (line " + std::to_string(reaction_line) + ": \"" + reaction + "\"), but " + given +
              " gives it for " + fmt::trim(v.sample_element.el_name(i)) + ": the cross section of another "
              "element's reaction cannot stand for it");
    }
};

}  // namespace

int reaction_target_z(std::string_view reaction) {
    const std::string_view text = trimmed(reaction);
    std::size_t at = 0;
    if (text.starts_with("nat"))
        at = 3;
    else
        while (at < text.size() && is_digit(text[at])) ++at;
    const bool prefix = at > 0;
    const std::size_t symbol_start = at;
    if (at >= text.size() || !is_upper(text[at])) return 0;
    ++at;
    if (at < text.size() && is_lower(text[at])) ++at;
    const std::string_view symbol = text.substr(symbol_start, at - symbol_start);
    // "(projectile,ejectile)" right after the symbol, neither of them empty.
    if (at >= text.size() || text[at] != '(') return 0;
    const std::size_t comma = text.find(',', at);
    const std::size_t close = text.find(')', at);
    if (comma == std::string_view::npos || close == std::string_view::npos || comma <= at + 1 ||
        close <= comma + 1)
        return 0;
    if (symbol == "D" || symbol == "T") return prefix ? 0 : 1;
    return symbol_z(symbol);
}

bool CHECK_R33(Vlkcom& v, int i) {
    const std::string name = xsec_names::file(v, i);
    KeywordScan scan;
    {
        std::unique_ptr<TextFile> file = TextFile::open(name);
        if (!file) xsec_names::missing(v, i);
        scan = scan_keywords(v, *file, name);
    }
    check_exclusive_pairs(v, scan, name);
    if (!check_required(v, i, scan, name)) return false;
    // Said once the header is that of an R33 file: a file refused above is not.
    v.platform->console_write(" File seems to be R33:" + fmt::pad(name, 40));
    // The file has every header keyword of an R33 file: read as a two-column table, its
    // first header line would end the run as "not a number", naming neither what is
    // missing nor the line that named the file.
    if (!scan.has(kTheta)) not_readable_r33(v, i, name, "\"Theta:\"");
    if (!scan.has(kNvalues) && !scan.has(kData)) not_readable_r33(v, i, name, "\"Data:\" (or \"Nvalues:\")");
    return true;
}

R33Theta READ_SIGMA_R33(Vlkcom& v, int i) {
    XsecTable& t = v.xsec_table;
    t.nxnr(i, v.iong) = 0;
    R33Reader reader(v, i);
    reader.r = FreeFormReader::open(resolve_input_file(reader.name));
    if (!reader.r) {
        fatal(fmt::Line()
                  .text(" R33 file ")
                  .pad(reader.name, 20)
                  .text(" in ")
                  .pad(xsec_names::geometry(v), 20)
                  .text(" is missing")
                  .str());
    }
    const int n = reader.read_all();
    reader.order.check(reader.name);
    reader.check_target();
    const Factors& f = reader.factors;
    for (int k = 1; k <= n; ++k) {
        t.xnr(k, i, v.iong) = t.xnr(k, i, v.iong) * f.energy + f.offset;
        t.ynr(k, i, v.iong) *= f.value;
    }
    t.nxnr(i, v.iong) = n;
    return reader.theta;
}

}  // namespace vlk
