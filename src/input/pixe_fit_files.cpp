#include "input/pixe_fit_files.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "toolbox/number_text.h"
#include "toolbox/words.h"
#include "elements/element_names.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

constexpr int kLineWidth = 132;
constexpr int kKalpha = 1;
constexpr int kLalpha = 9;

void clear_records(Vlkcom& v, int g) {
    for (int e = 1; e <= v.sizing.nels; ++e) v.pixe_records.PIXEDATA(g, e) = PixeDataRecord{};
}

// The sample element that the name stands for (same atomic number and exactly the same
// mass), or 0. A name that is no element is passed over quietly; an element the sample
// lacks is reported.
int match_element(Vlkcom& v, int g, std::string name, const char* program) {
    std::string symbol;
    int z = 0, a = 0;
    float mass = 0.0f;
    ID(v, name, symbol, z, mass, a);
    if (z < 0) return 0;
    for (int e = 1; e <= v.sizing.nels; ++e) {
        if (v.sample_element.z2(e) == z && v.sample_element.m(e) == mass) {
            v.pixe_records.PIXEDATA(g, e).pixe_z = z;
            return e;
        }
    }
    v.platform->message(fmt::Line()
                            .text(" Element ")
                            .text(symbol)
                            .text(" from ")
                            .text(program)
                            .text(" file not in STR file")
                            .str());
    return 0;
}

// A number read in free form from a field or word: its value, or why it holds none. A blank
// field or a missing word holds none and gives no reason.
struct FieldNumber {
    std::optional<double> value;
    std::string refusal;  // "\"nan\" is not a number"; empty for a blank field
};

// Ends the run naming the file, the line, the field or word (`what`) and why it is no number.
[[noreturn]] void refuse_number(const TextFile& file, std::string_view what, const std::string& why) {
    fatal("Error reading " + file.where() + ", " + std::string(what) + ": " + why);
}

// A number written with a decimal comma ("575702,0") or thousands separators ("575,702.0")
// would read as its first part or as none: it ends the run here already.
FieldNumber read_number(const TextFile& file, std::string_view text, std::string_view what) {
    const std::string_view word = number_text::comma_number_word(text);
    if (!word.empty()) refuse_number(file, what, number_text::comma_number_reason(word));
    if (text.find_first_not_of(" \t") == std::string_view::npos) return {};
    const std::string written = fmt::adjustl_trim(text);
    auto in = FreeFormReader::from_text("", written);
    double x = 0.0;
    if (in->read_outcome(x) == FreeFormReader::Outcome::ok) return {x, {}};
    const std::string& reason = in->failure_reason();
    return {std::nullopt, reason.empty() ? "\"" + written + "\" is not a number" : reason};
}

// A number of a results row: nullopt when the field is blank, which ends the results as the
// end of the file does. A field that holds something else than a number (text, "nan", "inf",
// a typographic minus, U+2212, before the digits) is a measurement lost: it ends the run,
// naming the file, the line and the word, rather than end the results there with every
// later yield read as 0.
std::optional<double> number_in(const TextFile& file, std::string_view text, std::string_view what) {
    FieldNumber n = read_number(file, text, what);
    if (!n.value && !n.refusal.empty()) refuse_number(file, what, n.refusal);
    return n.value;
}

// Characters first..last (from 1) of a line taken 132 characters wide.
std::string_view columns(const std::string& line, int first, int last) {
    return std::string_view(line).substr(static_cast<std::size_t>(first - 1),
                                         static_cast<std::size_t>(last - first + 1));
}

bool read_padded(TextFile& file, std::string& line) {
    if (!file.read_line(line)) return false;
    line = fmt::pad(line, kLineWidth);
    return true;
}

int axil_slot(std::string_view name) {
    struct Entry {
        const char* name;
        int slot;
    };
    static constexpr Entry kLines[] = {
        {"KA1 ", 1},  {"KA2 ", 1},  {"KB1 ", 2},  {"KB3 ", 2},  {"KB2 ", 3},  {"L3M5", 9},
        {"L3M4", 9},  {"L3N5", 10}, {"L3N4", 10}, {"L3M1", 11}, {"L2M4", 13}, {"L2N4", 14},
        {"L2M1", 15}, {"L1M3", 17}, {"L1M2", 18}, {"L1N3", 19},
    };
    for (const Entry& e : kLines) {
        if (name == e.name) return e.slot;
    }
    return 0;
}

// A fitted yield may come out below 0 for an element the spectrum lacks (it counts as 0),
// but its uncertainty is a spread of counts: below 0 it is no uncertainty, and it would
// go into the results as a negative sigma.
void refuse_negative_uncertainty(Vlkcom& v, const TextFile& file, double u, const char* unit) {
    if (u >= 0.0) return;
    fatal(*v.platform, "Error reading " + file.where() + ": the uncertainty " +
                           fmt::shortest(static_cast<float>(u)) +
                           unit + " of a line yield is negative, 0 or more expected");
}

// One line entry of the current element; false when the body ends with it.
bool read_axil_entry(Vlkcom& v, int g, TextFile& file, const std::string& line, int element) {
    std::string next;
    const std::string_view name = columns(line, 11, 14);
    if (columns(line, 15, 18) == "-esc") return read_padded(file, next);
    if (name == "    ") return true;
    const int slot = axil_slot(name);
    if (slot == 0) return read_padded(file, next);
    PixeDataRecord& r = v.pixe_records.PIXEDATA(g, element);
    const std::optional<double> yield = number_in(file, columns(line, 38, 49), "yield (characters 38 to 49)");
    if (!yield) return false;
    r.pixe_area[slot] += *yield;
    if (name != "L2N4") {
        const std::optional<double> beside =
            number_in(file, columns(line, 53, 59), "number beside the yield (characters 53 to 59)");
        if (!beside) return false;
        r.pixe_dev[slot] += *beside;
    }
    if (!read_padded(file, next)) return false;
    const std::optional<double> term =
        number_in(file, columns(next, 38, 49), "uncertainty term (characters 38 to 49)");
    if (!term) return false;
    refuse_negative_uncertainty(v, file, *term, "");
    r.pixe_err[slot] += *term;
    return true;
}

// A fitted yield may come out below 0 for an element the spectrum lacks: it counts as 0,
// and a line of yield 0 is left out of the figure of merit. The console says so for the
// lines that are kept, so that a yield that was meant to be compared is not dropped unseen.
void note_negative_yield(Vlkcom& v, const TextFile& file, const char* program, const PixeDataRecord& r, int slot) {
    const double y = r.pixe_area[static_cast<std::size_t>(slot)];
    if (!(y < 0.0)) return;
    v.platform->message(fmt::Line()
                            .text(" ")
                            .text(element_entry(r.pixe_z).symbol)
                            .text(slot == kKalpha ? " K alpha" : " L alpha")
                            .text(" yield ")
                            .text(fmt::shortest(static_cast<float>(y)))
                            .text(" from ")
                            .text(program)
                            .text(" file ")
                            .text(file.name())
                            .text(" is below 0: taken as 0 and left out of the figure of merit")
                            .str());
}

// Negative yields are 0; of the lines reported only K alpha and L alpha are kept, each with
// its uncertainty (at least 2 counts).
template <class Sigma>
void finish(Vlkcom& v, int g, const TextFile& file, const char* program, Sigma sigma) {
    for (int e = 1; e <= v.sizing.nels; ++e) {
        PixeDataRecord& r = v.pixe_records.PIXEDATA(g, e);
        for (int s : {kKalpha, kLalpha}) note_negative_yield(v, file, program, r, s);
        for (int s : kKLLineSlots) {
            double& y = r.pixe_area[static_cast<std::size_t>(s)];
            if (y < 0.0 || (s != kKalpha && s != kLalpha)) y = 0.0;
        }
        for (int s : {kKalpha, kLalpha}) {
            const std::size_t k = static_cast<std::size_t>(s);
            if (r.pixe_area[k] > 0.0) r.pixe_sigma[k] = std::max(2.0, sigma(r, k));
        }
    }
}

// The two numbers of a GUPIX line of a sample element: the yield (word 6) and its
// percentage error (word 8).
struct GupixNumbers {
    double yield;
    double percent;
};

// A line of a sample element is a row of the results when it is a K or LA line (whose
// numbers are kept) or when its yield or its percentage error reads as a number: a word of
// the two that is missing or not a number then ends the run, naming it. Any other line of
// a sample element (a trailer that lists the elements fitted) ends the results: nullopt.
std::optional<GupixNumbers> gupix_numbers(const TextFile& file, const InputWords& in, bool kept_line) {
    static constexpr struct {
        int word;
        const char* what;
    } kWords[] = {{6, "yield (word 6)"}, {8, "percentage error (word 8)"}};
    FieldNumber n[2];
    for (int i = 0; i < 2; ++i) n[i] = read_number(file, in.words(kWords[i].word), kWords[i].what);
    if (!kept_line && !n[0].value && !n[1].value) return std::nullopt;
    for (int i = 0; i < 2; ++i) {
        if (n[i].value) continue;
        refuse_number(file, kWords[i].what,
                      n[i].refusal.empty() ? "missing, the line has " + std::to_string(in.nwords) + " words"
                                           : n[i].refusal);
    }
    return GupixNumbers{*n[0].value, *n[1].value};
}

}  // namespace

void READPIXE_AXIL(Vlkcom& v, int g, TextFile& file) {
    clear_records(v, g);
    std::string line;
    for (;;) {
        if (!read_padded(file, line)) {
            fatal(*v.platform, "Error reading " + file.name() +
                  ": the AXIL output has no line blank in characters 7 to 71 before its results");
        }
        if (columns(line, 7, 71).find_first_not_of(' ') == std::string_view::npos) break;
    }
    int element = 0;  // the element whose entries follow; 0 while no block is open
    while (read_padded(file, line)) {
        if (line[8] != ' ') {
            element = match_element(v, g, std::string(columns(line, 11, 12)), "AXIL");
        } else if (element != 0) {
            if (!read_axil_entry(v, g, file, line, element)) break;
        }
    }
    finish(v, g, file, "AXIL", [](const PixeDataRecord& r, std::size_t k) {
        return std::sqrt(r.pixe_area[k] + r.pixe_err[k] + r.pixe_dev[k] * r.pixe_dev[k]);
    });
}

void READPIXE_GUPIX_NORMAL(Vlkcom& v, int g, TextFile& file) {
    clear_records(v, g);
    bool found = false;
    while (!found && file.read_line(v)) {
        STANDARD_A132(v);
        PARSE(v);
        found = v.input.nwords >= 1 && v.input.words(1) == "element";
    }
    if (found) {
        while (file.read_line(v)) {
            PARSE(v);
            const int e = match_element(v, g, v.input.words(2), "GUPIX");
            if (e == 0) continue;
            const std::string& line_name = v.input.words(3);
            const int slot = line_name == "K" ? kKalpha : line_name == "LA" ? kLalpha : 0;
            const std::optional<GupixNumbers> n = gupix_numbers(file, v.input, slot != 0);
            if (!n) break;
            refuse_negative_uncertainty(v, file, n->percent, " %");
            if (slot == 0) continue;
            PixeDataRecord& r = v.pixe_records.PIXEDATA(g, e);
            r.pixe_area[static_cast<std::size_t>(slot)] = n->yield;
            // An uncertainty is a size: a fitted area below 0 (an element the spectrum
            // lacks) has it too.
            r.pixe_err[static_cast<std::size_t>(slot)] = std::fabs(n->yield) * n->percent / 100.0;
        }
    }
    finish(v, g, file, "GUPIX", [](const PixeDataRecord& r, std::size_t k) { return r.pixe_err[k]; });
}

}  // namespace vlk
