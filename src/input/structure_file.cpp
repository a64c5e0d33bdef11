#include "input/structure_file.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "toolbox/constants.h"
#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "toolbox/number_text.h"
#include "toolbox/words.h"
#include "platform/paths.h"
#include "platform/run_stop.h"
#include "elements/compound_data.h"
#include "input/missing_files.h"

namespace vlk {

namespace {

constexpr float kNoLimit = 1e32f;

// A message for the sample's log and the console that ends the run.
[[noreturn]] void stop_logged(Vlkcom& v, const std::string& line) { fatal(*v.platform, line); }

// The next line without its indent: a molecule's text, the inclusion keyword and the
// formula file's name are read from its first character on.
std::string next_line(FreeFormReader& r) {
    std::string line;
    if (!r.read_line(line)) {
        fatal("Error reading " + r.file_name() + ", line " + std::to_string(r.line_number() + 1) +
              ": end of file");
    }
    return fmt::trim(fmt::unindented(fmt::first(line, kLineLength)));
}

// The next line, also split into the shared word list.
std::string next_parsed_line(Vlkcom& v, FreeFormReader& r) {
    std::string line = next_line(r);
    v.input.input_line = line;
    PARSE(v);
    return line;
}

// First character of the first word of the line just parsed; blank for an empty line.
char first_word_char(const Vlkcom& v) { return v.input.nwords >= 1 ? v.input.words(1)[0] : ' '; }

// Numbers taken from the line just read (separated by blanks, tabs or commas); the line
// must hold at least as many as asked. A word such as "0,2" is two values here; when the
// line then holds more values than asked, the comma was a decimal comma ("0,2 0,5" for
// two concentration limits would read 0 and 2) and the line is refused. So is a number
// with thousands separators: "1,500.0" whatever the line holds, "1,500,000" when the line
// holds more values than asked.
void numbers_from_line(const FreeFormReader& r, std::string_view line,
                       std::initializer_list<float*> out) {
    auto fail = [&](const std::string& what) {
        fatal("Error reading " + r.file_name() + ", line " + std::to_string(r.line_number()) +
              ": " + what);
    };
    std::size_t values = 0;
    const std::string_view comma_word = number_text::decimal_comma_word(line);
    for (std::size_t pos = line.find_first_not_of(" \t"); pos != std::string_view::npos;) {
        const std::size_t end = std::min(line.find_first_of(" \t", pos), line.size());
        const std::string_view word = line.substr(pos, end - pos);
        for (std::size_t k = 0; k < word.size();) {
            const std::size_t from = word.find_first_not_of(',', k);
            if (from == std::string_view::npos) break;
            ++values;
            k = std::min(word.find(',', from), word.size());
        }
        pos = line.find_first_not_of(" \t", end);
    }
    const std::string_view separated = number_text::thousands_separator_word(line);
    if (!separated.empty() && (separated.find('.') != std::string_view::npos || values > out.size())) {
        fail(number_text::thousands_separator_reason(separated));
    }
    if (!comma_word.empty() && values > out.size()) fail(number_text::decimal_comma_reason(comma_word));
    std::size_t pos = 0;
    for (float* x : out) {
        pos = line.find_first_not_of(" \t,", pos);
        if (pos == std::string_view::npos) {
            fail(std::to_string(out.size()) + " numbers expected");
        }
        const std::size_t end = std::min(line.find_first_of(" \t,", pos), line.size());
        const std::string_view word = line.substr(pos, end - pos);
        if (number_text::parse_real(word, 0, *x) != number_text::Status::ok) {
            std::string what(1, '"');
            what.append(word).append("\" is not a number");
            fail(what);
        }
        pos = end;
    }
}

void reset(Vlkcom& v) {
    Sample& s = v.sample;
    s.flag_sphere = s.flag_cylinder = s.flag_void_incl = false;
    v.sizing.flag_formula = false;
    s.force_gauss_roughness = s.force_gamma_roughness = s.roughness_on = false;
    s.incl_radius = s.incl_height = s.incl_k = 0;
    s.depth_window_max = 0;
    s.formula_mol = -1;
    v.sample_layer.fvol_sphere.fill(0);
}

// Line 1: the smallest and largest layer thickness of the fit.
void thickness_limits(Vlkcom& v, FreeFormReader& r) {
    Sample& s = v.sample;
    const std::string line = next_parsed_line(v, r);
    if (v.input.nwords == 1) {
        numbers_from_line(r, line, {&s.thick_min});
        s.thick_max = kNoLimit;
    } else {
        numbers_from_line(r, line, {&s.thick_min, &s.thick_max});
    }
    s.thick_min = std::max(0.0f, s.thick_min);
    if (s.thick_max <= 0) s.thick_max = kNoLimit;
    s.thick_max = std::max(s.thick_min, s.thick_max);
}

bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> forms) {
    for (std::string_view f : forms)
        if (text.substr(0, f.size()) == f) return true;
    return false;
}

// The largest inclusion size, nm: an inclusion of a millimetre is no inclusion of a film
// that an ion beam probes (tens of micrometres at most), and the variance it gives grows with
// its size until it leaves single precision.
constexpr float kMaxInclusionSize = 1e6f;
// The largest organisation factor: it multiplies the variance of randomly placed
// inclusions (1), which ordering lowers towards 0; a hundredfold is beyond any arrangement.
constexpr float kMaxOrganisation = 100.0f;

// Sizes and organisation of inclusions that no sample can have end the run, naming the line.
void check_inclusion_sizes(const FreeFormReader& r, const Sample& s, bool sphere) {
    auto refuse = [&](const std::string& what) {
        fatal("Error reading " + r.file_name() + ", line " + std::to_string(r.line_number()) + ": " + what);
    };
    auto size = [&](const char* what, float x) {
        if (x > 0.0f && x <= kMaxInclusionSize) return;
        refuse(std::string("the inclusion ") + what + " " + fmt::shortest(x) + " nm is not above 0 and at most " +
               fmt::shortest(kMaxInclusionSize) + " nm (1 mm)");
    };
    size("radius", s.incl_radius);
    if (!sphere) size("height", s.incl_height);
    if (!(s.incl_k >= 0.0f && s.incl_k <= kMaxOrganisation)) {
        refuse("the organisation factor " + fmt::shortest(s.incl_k) + " of the inclusions is not between 0 and " +
               fmt::shortest(kMaxOrganisation) + " (1: randomly placed)");
    }
}

// The inclusion keyword of the last molecule entry, with its material and sizes.
void inclusion_entry(Vlkcom& v, FreeFormReader& r, int i, int count, const std::string& file) {
    Sample& s = v.sample;
    const std::string& text = v.sample_molecule.molname(i);
    const bool sphere = starts_with_any(text, {"sphere", "Sphere", "SPHERE"});
    const bool cylinder = starts_with_any(text, {"cylinder", "Cylinder", "CYLINDER"});
    if (!sphere && !cylinder) return;
    if (i != count) {
        stop_logged(v, fmt::Line().text(" Structure file ").pad(file, 20)
                           .text(sphere ? " has a \"sphere\" not given as last molecule"
                                        : " has a \"cylinder\" not given as last molecule")
                           .str());
    }
    (sphere ? s.flag_sphere : s.flag_cylinder) = true;
    r.read(s.incl_mol);
    s.flag_void_incl = s.incl_mol == 0;
    if (sphere) r.read(s.incl_radius, s.incl_k);
    else r.read(s.incl_radius, s.incl_height, s.incl_k);
    check_inclusion_sizes(r, s, sphere);
}

void append(FArray<int, 1>& list, int& n, int i) { list(++n) = i; }

// Concentration line of molecule i: D, S (substrate) or the concentration limits.
void concentration_line(Vlkcom& v, FreeFormReader& r, int i) {
    Sample& s = v.sample;
    SampleMolecule& m = v.sample_molecule;
    const std::string line = next_parsed_line(v, r);
    const char c = first_word_char(v);
    if (c == 'D' || c == 'd') {
        m.minconc(i) = m.maxconc(i) = 0;
        append(m.mol_d_list, s.n_mol_d, i);
    } else if (c == 'S' || c == 's') {
        s.flag_mol_s = true;
        s.mol_s = i;
        m.minconc(i) = m.maxconc(i) = 0;
        append(m.mol_free_list, s.n_mol_free, i);
        m.maxdepth(i) = kNoLimit;
    } else {
        append(m.mol_free_list, s.n_mol_free, i);
        numbers_from_line(r, line, {&m.minconc(i), &m.maxconc(i)});
        for (const float c : {m.minconc(i), m.maxconc(i)}) {
            if (c >= 0.0f) continue;
            fatal("Error reading " + r.file_name() + ", line " + std::to_string(r.line_number()) +
                  ": the concentration limit " + fmt::shortest(c) + " of molecule " +
                  std::to_string(i) + " is negative, 0 or more expected");
        }
    }
}

// Depth line of molecule i (a depth window or F for a formula molecule), then the
// concentration line or the formula file.
void depth_and_concentration(Vlkcom& v, FreeFormReader& r, int i, int count,
                             const std::string& file) {
    Sample& s = v.sample;
    SampleMolecule& m = v.sample_molecule;
    const std::string line = next_parsed_line(v, r);
    const char c = first_word_char(v);
    if (c == 'F' || c == 'f') {
        if (count == 1) {
            stop_logged(v, fmt::Line()
                               .text("Formula only allowed with more than one element! Check ")
                               .pad(file, 40)
                               .str());
        }
        // One formula of depth, read from one formula file, drives one molecule: a second
        // "F" would silently take the formula away from the first.
        if (v.sizing.flag_formula) {
            stop_logged(v, "More than one molecule with a formula of depth (F) in structure file " +
                               file + ", line " + std::to_string(r.line_number()));
        }
        s.formula_file = next_line(r);
        v.sizing.flag_formula = true;
        s.formula_mol = i;
        m.mindepth(i) = 0;
        m.maxdepth(i) = kNoLimit;
        m.minconc(i) = m.maxconc(i) = 0;
        append(m.mol_free_list, s.n_mol_free, i);
    } else {
        numbers_from_line(r, line, {&m.mindepth(i), &m.maxdepth(i)});
        s.depth_window_max =
            m.maxdepth(i) == 0 ? kNoLimit : std::max(s.depth_window_max, m.maxdepth(i));
        if (m.mindepth(i) != 0 || m.maxdepth(i) != 0) append(m.mol_depth_list, s.n_mol_depth, i);
        if (m.maxdepth(i) == 0) m.maxdepth(i) = kNoLimit;
        concentration_line(v, r, i);
    }
    if (m.minconc(i) != 0 || m.maxconc(i) != 0) append(m.mol_conc_list, s.n_mol_conc, i);
    else m.maxconc(i) = 1;
}

void molecule_block(Vlkcom& v, FreeFormReader& r, int i, int count, const std::string& file) {
    SampleMolecule& m = v.sample_molecule;
    m.molname(i) = next_line(r);
    m.molname_in(i) = m.molname(i);
    CHECK_COMPOUND(v, m.molname(i));
    inclusion_entry(v, r, i, count, file);
    depth_and_concentration(v, r, i, count, file);
}

// A roughness line that cannot be read: the program's long-standing message, then the
// file, the line and what the line should hold.
[[noreturn]] void roughness_wrong(const FreeFormReader& r, const std::string& expected) {
    fatal("Something wrong with roughness in str file (file " + r.file_name() + ", line " +
          std::to_string(r.failure_line()) + ": " + expected + " expected; " + r.failure_reason() + ")");
}

// One roughness line read in free form; a line that does not read ends the run.
template <class... T>
void read_roughness_line(FreeFormReader& r, const std::string& expected, T&... values) {
    if (r.read_outcome(values...) != FreeFormReader::Outcome::ok) roughness_wrong(r, expected);
}

// Finds the roughness line ("rough..." in any letter case); false at the end of the file.
bool find_roughness_line(Vlkcom& v, FreeFormReader& r) {
    std::string line;
    while (r.read_line(line)) {
        v.input.input_line = fmt::first(line, kLineLength);
        STANDARD_A132(v);
        PARSE(v);
        if (v.input.nwords >= 1 && v.input.words(1).substr(0, 5) == "rough") return true;
    }
    return false;
}

// Codes 4 and 6 (first) and 5 (third) are stored as 1, each with the switch of its model.
void map_roughness_codes(Sample& s) {
    FArray<int, 1>& code = s.rough_code;
    if (code(1) == 4 || code(1) == 6) {
        s.rough_model(code(1)) = 1;
        code(1) = 1;
    } else if (code(1) == 1) {
        s.rough_model(1) = 1;
    }
    if (code(3) == 5) {
        s.rough_model(5) = 1;
        code(3) = 1;
    }
}

// The model-2 angle (degrees) tilts the surface facets: a facet at 90 degrees or more is no
// surface, and the spread it gives grows with the tangent of the angle.
void check_roughness_angle(const FreeFormReader& r, float degrees) {
    if (std::fabs(degrees) < 90.0f) return;
    fatal("Error reading " + r.file_name() + ", line " + std::to_string(r.line_number()) +
          ": the roughness angle " + fmt::shortest(degrees) + " (model 2) is not between -90 and 90 degrees");
}

// The model-2 angle and the two parameters of models 3 and 5, each with its fit flag.
void roughness_parameters(Vlkcom& v, FreeFormReader& r) {
    FArray<float, 2>& par = v.sample_layer.roughpar;
    FArray<int, 2>& fit = v.sample_layer.roughpar_fit;
    read_roughness_line(r, "the model-2 angle (degrees) and its fit flag (integer, 1 = fitted)", par(2, 1),
                        fit(2, 1));
    if (v.sample.rough_code(2) == 1) check_roughness_angle(r, par(2, 1));
    read_roughness_line(r, "the first parameter of roughness models 3 and 5 and its fit flag (integer)",
                        par(3, 1), fit(3, 1));
    read_roughness_line(r, "the second parameter of roughness models 3 and 5 and its fit flag (integer)",
                        par(3, 2), fit(3, 2));
    par(2, 1) *= kDegToRad;
}

void report_roughness_models(Vlkcom& v) {
    Sample& s = v.sample;
    const FArray<int, 1>& code = s.rough_code;
    Platform& out = *v.platform;
    if (code(1) == 1) {
        s.roughness_on = true;
        if (s.rough_model(4) == 1) {
            out.console_write(
                "Interfacial roughness model (4) on. Layer structure will not change");
        } else if (s.rough_model(6) == 1) {
            out.console_write("Density variation model (6) on. Layer structure will not change");
        } else {
            out.console_write("Layer roughness model (1) on. Layer structure will not change");
        }
        if (code(2) == 1) out.console_write("Roughness model (2) on");
    } else if (code(2) == 1) {
        s.roughness_on = true;
        out.console_write("Roughness model (2) on");
    } else if (code(3) == 1) {
        s.roughness_on = true;
    }
    if (code(3) == 1) {
        out.console_write(s.rough_model(5) == 1 ? "Interdiffusion model (5) on"
                                                : "Roughness model (3) on");
    }
}

void read_roughness_section(Vlkcom& v, FreeFormReader& r) {
    Sample& s = v.sample;
    s.rough_code.fill(0);
    s.rough_model.fill(0);
    if (!find_roughness_line(v, r)) return;
    const int nwords = v.input.nwords;
    const std::string second = nwords == 2 ? v.input.words(2) : "";

    read_roughness_line(r, "the three roughness codes (integers) after the roughness line", s.rough_code(1),
                        s.rough_code(2), s.rough_code(3));
    if (s.rough_code(1) + s.rough_code(2) + s.rough_code(3) <= 0) return;
    if (second == "gauss") {
        s.force_gauss_roughness = true;
        v.platform->console_write("User imposed Gaussian roughness");
    } else if (second == "gamma") {
        s.force_gamma_roughness = true;
        v.platform->console_write("User imposed gamma roughness");
    }
    map_roughness_codes(s);
    roughness_parameters(v, r);
    s.rough_slots(1) = 50;
    s.rough_slots(2) = 1;
    s.rough_slots(3) = 2;
    report_roughness_models(v);
}

}  // namespace

void READSTR(Vlkcom& v) {
    Sample& s = v.sample;
    reset(v);
    const std::string file = v.batch_entry.structure_file(v.isample);
    std::unique_ptr<FreeFormReader> r = FreeFormReader::open(resolve_input_file(file));
    if (!r) {
        fatal(fmt::Line().text(" Problem with structure file ").pad(file, 20).text(" in sample ")
                  .i(v.isample, 2).str() + "\n" + structure_file_absence(v));
    }
    thickness_limits(v, *r);

    int count = 0;
    r->read(count);
    const auto room = v.sample_molecule.mindepth.extent(1);
    if (count < 1 || count > room) {
        fatal("Structure file " + file + ", line " + std::to_string(r->line_number()) + ": " +
              std::to_string(count) + " molecules, the sample's arrays hold 1 to " + std::to_string(room));
    }
    v.sizing.nmols = count;
    s.n_mol_free = s.n_mol_d = s.n_mol_depth = s.n_mol_conc = 0;
    s.flag_mol_s = false;
    for (int i = 1; i <= count; ++i) molecule_block(v, *r, i, count, file);

    if (s.flag_sphere || s.flag_cylinder) {
        s.roughness_on = true;
        v.sizing.nmols = count - 1;
        v.platform->console_write(
            "sphere/cylinder in str only work in simulation or local search from PRF");
        if (v.sizing.nmols < 1)
            fatal("Structure file " + file + ": no molecule besides the inclusions");
        if (s.incl_mol < 0 || s.incl_mol > v.sizing.nmols) {
            fatal("Structure file " + file + ": the inclusion material " +
                  std::to_string(s.incl_mol) + " is not one of the molecules 1 to " +
                  std::to_string(v.sizing.nmols) + " (0 for void inclusions)");
        }
    }
    read_roughness_section(v, *r);
}

}  // namespace vlk
