// Double scattering and screening: "ds" and its options "co", "ngr", "dsms", "npl", "nco";
// "scre".
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "toolbox/constants.h"
#include "toolbox/format.h"
#include "toolbox/words.h"
#include "input/ds_presets.h"
#include "input/keyword_context.h"

namespace vlk::keywords {

namespace {

constexpr float kRejectWithoutElementLine = 0.001834f;

std::string ds_wrong(const Context& c) {
    return " There is something wrong with the DS correction in geometry file " + c.name(40);
}

// What the numeric form's four numbers are.
constexpr const char* kNumericWords =
    "the keyword and the calculation's number of directions, cut-off angle, path ratio and coarseness";

// A "ds" line that fits none of its forms, or whose number does not read: the full reader
// writes the DS message and ends the run saying why (`why`), naming the file and the line; a
// pre-scan abandons the geometry. A comment written after the keyword is read as words of
// the line, which is most often the cause: a word that begins with a backslash is named.
[[noreturn]] void refuse_ds(const Context& c, std::string why) {
    for (int k = 2; k <= c.nw(); ++k) {
        if (c.w(k).front() != '\\') continue;
        why += "; \"" + c.w(k) + "\" (word " + std::to_string(k) +
               ") begins a comment, but only a whole line is one: put the comment on a line of its own before "
               "the \"ds\" line";
        break;
    }
    c.message(ds_wrong(c));
    c.refuse_line(why);
}

// Word k of a "ds" line read as a number into `out`; otherwise the line is refused saying
// that it is not a number, and `what` the word is.
template <class T>
void ds_number(const Context& c, int k, T& out, const std::string& what) {
    if (c.number(k, out)) return;
    refuse_ds(c, "\"" + c.w(k) + "\" (word " + std::to_string(k) + ") is not a number: " + what);
}

// "ds" np angle path coarseness: the clamped calculation settings.
void ds_numeric(Context& c) {
    DsSetup& ds = c.v.ds_setup;
    const int g = c.g;
    const std::string what = std::string("a \"ds\" line of 5 words is ") + kNumericWords;
    ds.ds_on(g) = true;
    ds.ds_preset(g) = false;
    ds.ds_nolow(g) = false;

    int np = 0;
    ds_number(c, 2, np, what);
    if (np < 100) {
        np = 100;
        c.message("N. points for double scattering corrected to 100");
    } else if (np > 5000) {
        np = 5000;
        c.message("N. points for double scattering corrected to 5000");
    } else if (np % 2 != 0) {
        --np;
        c.message("N. points corrected to an even value");
    }
    c.v.ds_tables.np(g) = np;

    float angle = 0.0f;
    ds_number(c, 3, angle, what);
    if (angle < 0.1f) {
        angle = 0.1f;
        c.message("Cutoff angle for double scattering corrected to 0.1 degrees");
    } else if (angle > 80.0f) {
        angle = 80.0f;
        c.message("Cutoff angle for double scattering corrected to 80 degrees");
    }
    const float alpha = std::fabs(c.v.geo_params.exp_par(exp_slot::kIncidenceAngle, g));
    const float beta = std::fabs(c.v.geo_params.exp_par(exp_slot::kExitAngle, g));
    ds.ds_precise(g) = ds_numeric_grazing(angle, alpha, beta);
    ds.a_cutoff(g) = angle * kPi / 180.0f;

    ds_number(c, 4, ds.p_cutoff(g), what);
    if (ds.p_cutoff(g) <= 1.0f) {
        ds.p_cutoff(g) = 1.0f;
        c.message("Cutoff path ratio for double scattering corrected to 1.");
    }

    ds_number(c, 5, ds.xdmin_ds(g), what);
    if (ds.xdmin_ds(g) < 0.5f) {
        ds.xdmin_ds(g) = 0.5f;
        c.message("Coarseness for double scattering corrected to 0.5");
    } else if (ds.xdmin_ds(g) > 5.0f) {
        ds.xdmin_ds(g) = 5.0f;
        c.message("Coarseness for double scattering corrected to 5.0");
    }
}

// Selection code of an element-line word by its first character.
std::optional<int> selection_code(char first) {
    switch (first) {
        case '+': return 1;
        case '-': return 0;
        case '0': return -1;
        case '/': return 2;
        case '\\': return 3;
        case '=': return 4;
        default: return std::nullopt;
    }
}

void no_element_line(Context& c) {
    if (!c.full()) return;
    c.v.ds_setup.ds_screening_off(c.g) = true;
    c.v.ds_setup.ds_reject(c.g) = kRejectWithoutElementLine;
}

// A line read as an element line of the numeric "ds" line (its first word a mark) must be
// marks throughout, each with an element: a comment line there ("\ a comment") begins with
// the mark of code 3, and its words would be taken as marks or, from the first word that is
// none, as a keyword line. Ends the run naming the line, the word and the "ds" line.
void check_element_line(const Context& c, bool after_marks) {
    for (int k = 1; k <= c.nw(); ++k) {
        const std::string& word = c.w(k);
        const bool mark = selection_code(word.front()).has_value();
        if (mark && word.size() > 1) continue;
        const std::string which = after_marks ? "a line after the element line of a numeric \"ds\" line that "
                                                "begins with a mark is read as an element line too"
                                              : "the line after a numeric \"ds\" line is read as its element line";
        c.refuse_line(which + " (the \"ds\" line: file " + c.file.name() + ", line " + std::to_string(c.keyword_line) +
                      ", \"" + fmt::first(c.keyword_text, 40) + "\"), and \"" + word + "\" (word " + std::to_string(k) +
                      ") " + (mark ? "marks no element" : "is no element mark") +
                      " (+el, -el, 0el, /el, \\el or =el); a comment line there is read as marks too: put comments "
                      "before the \"ds\" line");
    }
}

// The lines after a numeric "ds" line that select the elements of the calculation
// (+si -o /c ...), read lower-cased and without the comment test.
void ds_element_lines(Context& c) {
    DsSetup& ds = c.v.ds_setup;
    bool selected = false;  // an element line has been read
    for (;;) {
        if (!c.read_ahead()) {
            c.next = Next::end_section;
            return;
        }
        if (c.line_is_end()) {
            no_element_line(c);
            c.next = Next::end_section;
            return;
        }
        PARSE(c.v);
        if (c.nw() >= 1 && selection_code(c.w(1).front())) check_element_line(c, selected);
        for (int k = 1; k <= c.nw(); ++k) {
            const std::string word = c.lw(k);
            const std::optional<int> code = selection_code(word.front());
            if (!code) {
                // The line is a keyword line. Without an element line before it every
                // element takes part; a selection already read stands.
                if (!selected) {
                    no_element_line(c);
                    if (c.full()) {
                        for (int i = 1; i <= c.v.sizing.nels; ++i) c.v.ds_tables.calc_ds(c.g, i) = 1;
                    }
                }
                c.next = Next::dispatch_lowered;
                return;
            }
            selected = true;
            if (!c.full()) continue;
            ds.ds_screening_off(c.g) = false;
            const std::vector<int> elements = c.sample_elements(std::string_view(word).substr(1));
            for (int i : elements) c.v.ds_tables.calc_ds(c.g, i) = *code;
            if (elements.empty()) c.word_not_used(k, "the sample has no element " + c.w(k).substr(1));
        }
    }
}

// The scale of the double-scattering spectrum: a negative one takes counts away, and a
// thousand times the computed spectrum is no correction.
void check_ds_factor(const Context& c) {
    c.check_range(c.v.ds_setup.ds_corr(c.g), 0.0f, 1000.0f, "double-scattering scale factor");
}

// "ds" full|fast|precise|normal [nolow] [factor].
void ds_mode(Context& c, const std::string& mode) {
    DsSetup& ds = c.v.ds_setup;
    const int g = c.g;
    ds.ds_on(g) = true;
    ds.ds_screening_off(g) = true;
    // The angles as read (degrees); the calculation takes the directions and the coarseness
    // again from the angles of the state it computes (ds_directions, ds_path_coarseness).
    const FArray<float, 2>& p = c.v.geo_params.exp_par;
    ds.ds_preset(g) = true;
    ds.a_cutoff(g) = 20.0f * kPi / 180.0f;
    ds.xdmin_ds(g) = ds_preset_coarseness(p(exp_slot::kScatteringAngle, g), p(exp_slot::kIncidenceAngle, g),
                                          c.v.geometry_setup.z1(g, 1) * c.v.geometry_setup.z1(g, 2));
    ds.p_cutoff(g) = 2.0f;
    c.v.ds_tables.np(g) = ds_preset_directions(p(exp_slot::kIncidenceAngle, g), p(exp_slot::kExitAngle, g));
    ds.ds_precise(g) = true;
    if (mode == "full") ds.ds_reject(g) = 1e-5f;
    if (mode == "precise") ds.ds_reject(g) = 0.01f;
    if (mode == "normal") ds.ds_reject(g) = 0.03f;
    if (mode == "fast") {
        ds.ds_reject(g) = 0.03f;
        ds.ds_from_file(g) = true;
    }
    if (c.nw() == 2) ds.ds_nolow(g) = false;
    const std::string takes = "a \"ds " + mode + "\" line takes \"nolow\", a factor, or \"nolow\" and a factor";
    if (c.nw() >= 3 && c.lw_starts(3, "nolow")) {
        ds.ds_nolow(g) = true;
        if (c.nw() == 4) ds_number(c, 4, ds.ds_corr(g), "the factor after \"nolow\"");
    } else if (c.nw() == 3 && !c.number(3, ds.ds_corr(g))) {
        refuse_ds(c, "\"" + c.w(3) + "\" (word 3) is neither \"nolow\" nor a factor: " + takes);
    }
    check_ds_factor(c);
}

// What the calculation covers: particles of a backscattering or recoil spectrum that leave the
// sample, after both events, through the surface the beam enters. A line asking for it on
// another spectrum is said to be of no use there, with what it still does: a reaction or
// resonance spectrum keeps its file of zeros, a transmission spectrum gets nothing.
void check_ds_cover(Context& c) {
    DsSetup& ds = c.v.ds_setup;
    const GeometrySetup& gs = c.v.geometry_setup;
    const int g = c.g;
    if (!c.full() || !ds.ds_on(g)) return;
    const std::string covered = "double scattering is computed for backscattering (RBS, EBS) and recoil (ERDA) spectra";
    if (gs.is_pixe(g) || gs.is_sims(g)) {
        c.keyword_line_not_used(covered + ", not for " + (gs.is_pixe(g) ? "a PIXE spectrum" : "a depth profile") +
                                ": nothing is computed or added");
    } else if (gs.is_nra(g) || gs.is_nrp(g)) {
        c.keyword_line_not_used(covered + ", not for nuclear reaction spectra (NRA, NDP) or resonance scans: the "
                                "double-scattering file of this spectrum holds zeros and adds nothing");
    } else if (gs.trans_geo_read(g)) {
        // The paths between the two events end at the front surface: a particle that leaves
        // through the back is not followed, and what the sum would give is no transmitted
        // spectrum. The spectrum is simulated as without the line.
        ds.ds_on(g) = false;
        ds.ds_from_file(g) = false;
        ds.ds_nolow(g) = false;
        ds.ds_corr(g) = 1.0f;
        c.keyword_line_not_used(
            "the spectrum is measured in transmission (exit angle " +
            fmt::shortest(c.v.geo_params.exp_par(exp_slot::kExitAngle, g)) +
            " degrees, the detector behind the sample): the double-scattering calculation follows the particles out "
            "through the surface the beam enters only, not through the back of the sample; no double scattering is "
            "computed or added for this spectrum");
    }
}

std::string mode_word(const Context& c) {
    const std::string w2 = c.lw(2);
    for (const char* mode : {"full", "fast", "precise", "normal"}) {
        if (w2.starts_with(mode)) return mode;
    }
    return {};
}

}  // namespace

// The forms by their words: a mode word second is the mode form (2 to 4 words); five words
// otherwise the numeric form; a number second with another word count is a numeric form
// short of or beyond its numbers; anything else the file form (1 to 3 words). A line that
// fits no form is refused saying what its form takes, whatever its word count.
void kw_ds(Context& c) {
    const std::string mode = mode_word(c);
    const std::string count = ", the line has " + std::to_string(c.nw()) + " words";
    if (mode.empty() && c.nw() == 5) {
        if (c.full()) ds_numeric(c);
        ds_element_lines(c);
        check_ds_cover(c);
        return;
    }
    if (!mode.empty()) {
        if (c.nw() >= 5) {
            refuse_ds(c, "a \"ds " + mode + "\" line takes at most 4 words: the keyword, the mode, then \"nolow\", a "
                         "factor, or \"nolow\" and a factor" + count);
        }
        // Four words are the mode, "nolow" and a factor; without "nolow" the factor was never read.
        if (c.nw() == 4 && !c.lw_starts(3, "nolow")) {
            refuse_ds(c, "a \"ds " + mode + "\" line is followed by a factor, \"nolow\" or \"nolow\" and a factor, " +
                             "and \"" + c.w(3) + "\" (word 3) is not \"nolow\"");
        }
        if (!c.full()) return;
        ds_mode(c, mode);
        check_ds_cover(c);
        return;
    }
    float number = 0.0f;
    if (c.nw() >= 2 && c.number(2, number)) {
        refuse_ds(c, std::string("a \"ds\" line whose second word is a number is ") + kNumericWords + ": 5 words" +
                         count);
    }
    if (c.nw() >= 2 && c.w(2).front() == '\\') {
        refuse_ds(c, "\"ds\" takes a mode (full, fast, precise or normal), a file of the double-scattering spectrum "
                     "or the four numbers of the calculation, not a comment");
    }
    if (c.nw() >= 4) {
        refuse_ds(c, "a \"ds\" line with a file name (not a mode: full, fast, precise or normal) takes the file and "
                     "a factor at most" + count);
    }
    if (!c.full()) return;
    // A lone "ds" names no file: the double-scattering spectrum read with the measured
    // spectra is zero. Said here, where the line is known.
    if (c.nw() == 1) {
        c.not_used("\"ds\" takes a mode (full, fast, precise or normal), a file of the double-scattering "
                   "spectrum or the four numbers of the calculation");
    }
    // File form: the double-scattering spectrum is read with the measured spectra.
    DsSetup& ds = c.v.ds_setup;
    ds.ds_on(c.g) = false;
    ds.ds_preset(c.g) = false;
    ds.ds_read_file(c.g) = true;
    ds.ds_file(c.g) = c.w(2);
    ds.ds_file_line(c.g) = c.keyword_line;
    if (c.nw() == 3) ds_number(c, 3, ds.ds_corr(c.g), "a \"ds\" line with a file takes the file and a factor");
    check_ds_factor(c);
}

void kw_ds_option(Context& c) {
    DsSetup& ds = c.v.ds_setup;
    const std::string_view k = c.keyword->name;
    if (k == "ngr") ds.ds_ms_thin(c.g) = true;
    if (k == "dsms") ds.ds_path_cutoff(c.g) = true;
    if (k == "npl") ds.ds_scaled(c.g) = true;
    if (k == "nco") ds.ds_particle_loss(c.g) = true;
}

void kw_co(Context& c) { c.input_number(2, c.v.ds_setup.ds_co(c.g)); }

void kw_scre(Context& c) {
    if (c.nw() > 2) c.refuse_word_count();
    const std::string w2 = c.lw(2);
    const char letter = w2.empty() ? ' ' : w2.front();
    Screening code = Screening::kUnset;
    switch (letter) {
        case 'a': code = Screening::kAndersen; break;
        case 'e': code = Screening::kLEcuyer; break;
        case 'n': code = Screening::kNone; break;
        default: c.stop({}, "Something wrong with a screening option");
    }
    c.v.ds_setup.screen_code(c.g) = code;
}

}  // namespace vlk::keywords
