// The keyword table of the geometry file's keyword section and the walk over the lines.
#include <array>
#include <vector>

#include "toolbox/format.h"
#include "toolbox/words.h"
#include "input/keyword_context.h"
#include "platform/ascii.h"

namespace vlk::keywords {

namespace {

constexpr std::uint64_t kAny = 0;
constexpr auto P = Match::prefix;
constexpr auto D = Otherwise::dropped;
constexpr auto T = Otherwise::tried_further;
constexpr auto R = Otherwise::refused;
constexpr auto H = Otherwise::handler_stops;

// The order is the order in which the keywords are tried: the first that matches takes the
// line ("dsms" before "ds", "co" before the element line of cobalt). A line of a word count
// that its keyword does not take is passed over and said, tried against the keywords after
// it, or refused: a stopping-file line that names its file in the wrong place would leave
// the stopping to the model, so the run ends there, as it does for the keywords whose
// handlers end the run on a word that does not read (double scattering, pile-up, DEPTH
// programs). Where the handler says what the line should be (an efficiency or DEPTH line
// without its file, a foil or layer line, "cha_eff"), it ends the run itself.
constexpr std::array kTable = {
    Keyword{"ebsfiles", P, words({2}), D, false, kFullOnly, kw_ebsfiles},
    Keyword{"tschalar", P, words({2}), D, false, kFullOnly, kw_tschalar},
    Keyword{"path_sigma", P, words({2}), D, false, kSizing2, kw_path_sigma},
    Keyword{"path_data", P, words({2}), D, false, kSizing2, kw_path_data},
    Keyword{"cha_eff", P, words({3}), H, false, kFullOnly, kw_cha_eff},
    Keyword{"dperror", P, words({2}), D, false, kFullOnly, kw_dperror},
    Keyword{"eff", P, words({2}), H, false, kFullOnly, kw_eff},
    Keyword{"flagvar", P, words({2}), D, false, kFullOnly, kw_flagvar},
    Keyword{"strag", P, words({2}), R, false, kFullOnly, kw_strag},
    Keyword{"f_as", P, words({1, 2}), D, false, kFullOnly, kw_angular_spread},
    Keyword{"k_as", P, words({1, 2}), D, false, kFullOnly, kw_angular_spread},
    Keyword{"x_as", P, words({1, 2}), D, false, kFullOnly, kw_angular_spread},
    Keyword{"s_as", P, words({1, 2}), D, false, kFullOnly, kw_angular_spread},
    Keyword{"low_e", P, words({1}), D, false, kFullOnly, kw_low_e},
    Keyword{"xml", P, words({1}), D, false, kFullOnly, kw_xml},
    Keyword{"lld", P, words({2}), D, false, kFullOnly, kw_lld},
    Keyword{"scre", P, words({2}), H, false, kFullOnly, kw_scre},
    Keyword{"nores", P, words_from(1), D, false, kSizing2, kw_nores},
    Keyword{"allres", P, words_from(1), D, false, kSizing2, kw_allres},
    Keyword{"ngr", P, words({1}), D, true, kFullOnly, kw_ds_option},
    Keyword{"dsms", P, words({1}), D, true, kFullOnly, kw_ds_option},
    Keyword{"npl", P, words({1}), D, true, kFullOnly, kw_ds_option},
    Keyword{"nco", P, words({1}), D, true, kFullOnly, kw_ds_option},
    Keyword{"co", P, words({2}), T, true, kFullOnly, kw_co},
    Keyword{"wdep", P, words_from(2), R, false, kFullOnly, kw_depth_program},
    Keyword{"mdep", P, words_from(2), R, false, kFullOnly, kw_depth_program},
    Keyword{"dept", P, words({3, 4, 5}), H, false, kFullOnly, kw_dept},
    // The numeric form reads element lines ahead: the pre-scans pass over them alike. A line
    // of more words is refused by the handler, which says what its form takes.
    Keyword{"ds", P, words({1, 2, 3, 4, 5}), H, false, kBothSizings, kw_ds},
    Keyword{"mstar", P, words({1, 3}), D, false, kFullOnly, kw_stopping_model},
    Keyword{"zbl00", P, words({1, 3}), D, false, kFullOnly, kw_stopping_model},
    Keyword{"srim", P, words({1, 3}), D, true, kFullOnly, kw_stopping_model},
    Keyword{"sr03", P, words({1, 3}), D, false, kFullOnly, kw_stopping_model},
    Keyword{"zbl90", P, words({1, 3}), D, false, kFullOnly, kw_stopping_model},
    // Read by the stopping options of the geometry file; the first pre-scan counts the
    // molecules with their own stopping.
    Keyword{"molfit", P, words({4}), R, false, kSizing1, kw_stop_options},
    Keyword{"elfit", P, words({4}), R, false, kFullOnly, kw_stop_options},
    Keyword{"molstop", P, words({4}), R, false, kSizing1, kw_stop_options},
    Keyword{"elstop", P, words({4}), R, false, kFullOnly, kw_stop_options},
    Keyword{"fitsc", P, words({3}), D, false, kFullOnly, kw_fitsc},
    Keyword{"cros", P, words({2, 4}), D, false, kFullOnly, kw_cros},
    Keyword{"bohr", P, words({2}), D, false, kFullOnly, kw_straggling_model},
    Keyword{"chu", P, words({2}), D, false, kFullOnly, kw_straggling_model},
    Keyword{"beamfoil", P, words({2}), H, false, kBothSizings, kw_beamfoil},
    Keyword{"foil", P, words({2, 3}), H, false, kBothSizings, kw_foil},
    Keyword{"dead", P, words({2}), H, false, kBothSizings, kw_dead},
    Keyword{"active", Match::whole_word, words({2}), D, false, kSizing1, kw_active},
    Keyword{"nil", P, words({1, 2}), D, false, kSizing1, kw_nil},
    Keyword{"autol", P, words({1, 2}), D, false, kSizing2, kw_autol},
    Keyword{"pile", P, words({1, 2, 3, 4, 5, 6, 7, 8}), R, false, kFullOnly, kw_pile},
};

// Lines without a keyword, by word count 1..4.
constexpr std::array kElementLines = {
    Keyword{"", P, kAny, D, false, kBothSizings, line_ms_correction},
    Keyword{"", P, kAny, D, false, kSizing2, line_xsec_file},
    Keyword{"", P, kAny, D, false, kFullOnly, line_stopping_scale},
    Keyword{"", P, kAny, D, false, kFullOnly, line_thin_film},
};

std::string capitalised(std::string_view s) {
    std::string c(s);
    if (!c.empty()) c[0] = ascii_upper(c[0]);
    return c;
}

bool compare(const Keyword& k, std::string_view word, std::string_view spelling) {
    if (k.match == Match::whole_word) return word == spelling;
    return word.starts_with(spelling);
}

bool matches(const Context& c, const Keyword& k) {
    if (c.lowered) return compare(k, c.lw(1), k.name);
    const std::string& w1 = c.w(1);
    if (compare(k, w1, k.name)) return true;
    if (k.lower_only) return false;
    return compare(k, w1, fmt::to_upper(k.name)) || compare(k, w1, capitalised(k.name));
}

bool runs_in(const Keyword& k, Pass pass) {
    switch (pass) {
        case Pass::full: return true;
        case Pass::sizing1: return (k.scans & kSizing1) != 0;
        case Pass::sizing2: return (k.scans & kSizing2) != 0;
    }
    return false;
}

void take(Context& c, const Keyword& k) {
    if (!runs_in(k, c.pass)) return;  // the pre-scan passes over the line alone
    c.keyword = &k;
    c.keyword_line = c.file.line_number();
    c.keyword_text = fmt::trim(c.v.input.input_line);
    k.handler(c);
}

// The current (split) line goes to the first keyword that takes it.
void dispatch(Context& c) {
    for (const Keyword& k : kTable) {
        if (!matches(c, k)) continue;
        if (!k.accepts(c.nw())) {
            switch (k.otherwise) {
                case Otherwise::tried_further: continue;
                case Otherwise::dropped: c.not_used(word_count_reason(c, k)); return;
                case Otherwise::refused: c.refuse_line(word_count_reason(c, k));
                case Otherwise::handler_stops: break;
            }
        }
        take(c, k);
        return;
    }
    if (const Keyword* rule = element_line_rule(c.nw())) {
        take(c, *rule);
        return;
    }
    // Five words or more and no keyword: no line of the section reads so. A first word that
    // names no element is a keyword mistyped or unknown, as on the shorter lines.
    if (!c.full()) return;
    c.require_element_word({});
    c.not_used("it matches no keyword, and a line of an element holds at most 4 words");
}

}  // namespace

std::span<const Keyword> keyword_table() { return kTable; }

std::string word_count_reason(const Context& c, const Keyword& k) {
    std::vector<int> counts;
    bool more = false;  // and every count above the last
    for (int n = 1; n < 64 && !more; ++n) {
        if (((k.counts >> n) & 1u) == 0) continue;
        counts.push_back(n);
        more = k.counts >> n == ~std::uint64_t{0} >> n;
    }
    std::string text;
    if (more) {
        text = std::to_string(counts.back()) + " or more";
    } else if (counts.size() >= 3 && counts.back() - counts.front() + 1 == static_cast<int>(counts.size())) {
        text = std::to_string(counts.front()) + " to " + std::to_string(counts.back());
    } else {
        for (std::size_t j = 0; j < counts.size(); ++j) {
            if (j > 0) text += j + 1 == counts.size() ? " or " : ", ";
            text += std::to_string(counts[j]);
        }
    }
    return "\"" + std::string(k.name) + "\" takes " + text + (text == "1" ? " word" : " words") + ", the line has " +
           std::to_string(c.nw());
}

const Keyword* element_line_rule(int nw) {
    if (nw < 1 || nw > static_cast<int>(kElementLines.size())) return nullptr;
    return &kElementLines[static_cast<std::size_t>(nw - 1)];
}

// The section has ended at the shared line. When that line is blank (not the end of the
// file, nor character 26) and lines with content follow it, they are never read: a blank
// line left inside the section drops every keyword after it (a stopping foil, say), so the
// full reader says so, naming the file and the first line dropped. Comment lines after the
// blank line drop nothing.
void warn_lines_after_blank(Context& c) {
    if (!c.full() || !c.line_is_end()) return;
    const std::string& ended = c.v.input.input_line;
    if (!ended.empty() && ended.front() == '\x1a') return;
    const int blank = c.file.line_number();
    std::string line;
    while (c.file.read_line(line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '\\' || line[start] == '\x1a') continue;
        const std::string text = fmt::trim(std::string_view(line).substr(start));
        c.message(" Warning: the blank line " + std::to_string(blank) + " of geometry file " + c.file.name() +
                  " ends its keyword section: line " + std::to_string(c.file.line_number()) + " (\"" +
                  fmt::first(text, 40) + "\") and the lines after it are not read");
        return;
    }
}

void walk_section(Context& c) {
    for (;;) {
        switch (c.next) {
            case Next::end_section: warn_lines_after_blank(c); return;
            case Next::read_line:
                if (!c.file.read_line(c.v, false)) return;
                if (!c.v.input.input_line.empty() && c.v.input.input_line.front() == '\\') continue;
                if (c.line_is_end()) {
                    warn_lines_after_blank(c);
                    return;
                }
                PARSE(c.v);
                c.lowered = true;
                break;
            case Next::dispatch_as_written: c.lowered = false; break;
            case Next::dispatch_lowered: c.lowered = true; break;
        }
        c.next = Next::read_line;
        dispatch(c);
    }
}

}  // namespace vlk::keywords
