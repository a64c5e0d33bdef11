// Stopping models and the stopping fit: "mstar", "zbl00", "srim", "sr03", "zbl90",
// "cha_eff", "fitsc", the ion-element-factor lines, and the stopping-option lines that the
// stopping-options reader takes ("molfit", "elfit", "molstop", "elstop").
#include <cmath>
#include <string>

#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "input/keyword_context.h"
#include "input/stopping_options.h"
#include "elements/element_names.h"
#include "platform/paths.h"
#include "platform/run_stop.h"

namespace vlk::keywords {

namespace {

constexpr int kMaxStoppingPoints = 1000;

struct ModelKeyword {
    std::string_view keyword;
    const char* name;
    StoppingModel code;
    const char* all_elements;
    const char* one_ion;
};

constexpr ModelKeyword kModels[] = {
    {"mstar", "MSTAR", StoppingModel::kMstar, "MSTAR stopping override for all elements", " MSTAR stopping for ion "},
    {"zbl00", "ZBL2000", StoppingModel::kZbl2000, "ZBL2000 stopping override for all elements",
     " ZBL2000 stopping for ion "},
    {"srim", "SRIM", StoppingModel::kGenerator, "SRIM stopping override for all elements", " SR2003 stopping for ion "},
    {"sr03", "SRIM", StoppingModel::kGenerator, "SRIM stopping override for all elements", " SR2003 stopping for ion "},
    {"zbl90", "ZBL1990", StoppingModel::kZbl1990, "ZBL1990 stopping override all elements", " ZBL1990 stopping for ion "},
};

const ModelKeyword& model_of(std::string_view keyword) {
    for (const ModelKeyword& m : kModels) {
        if (m.keyword == keyword) return m;
    }
    return kModels[1];
}

std::string missing_file(const Context& c, const std::string& file_name) {
    return " Stopping power parameter file " + fmt::pad(file_name, 20) + " given in geo file " + c.name(20) +
           " does not exist";
}

// The measured stopping values of the stopping-fit mode: energy, stopping, uncertainty.
void read_measured_stopping(Context& c, const std::string& file_name) {
    StoppingFit& f = c.v.stopping_fit;
    auto in = FreeFormReader::open(resolve_input_file(file_name));
    if (!in) c.stop(missing_file(c, file_name), "Please correct this");
    int n = 0;
    float e = 0, s = 0, err = 0;
    while (n < kMaxStoppingPoints && in->try_read(e, s, err)) {
        ++n;
        f.e_fitsc(n) = e;
        f.s_fitsc(n) = s;
        f.error_fitsc(n) = err == 0.0f ? 1.0f : err;
    }
    // The computed stopping of point i is kept at index i of the stopping table.
    const int room = c.v.sizing.innstop;
    if (room > 0 && n > room) {
        c.stop(" The stopping data file " + fmt::trim(file_name) + " holds " + std::to_string(n) +
                   " points; at most " + std::to_string(room) + " can be fitted",
               "Please correct this");
    }
    f.fitsc_npts = n;
}

// The eight starting coefficients of the fitted stopping formula.
void read_coefficients(Context& c, const std::string& file_name) {
    StoppingFit& f = c.v.stopping_fit;
    auto in = FreeFormReader::open(resolve_input_file(file_name));
    if (!in) c.stop(missing_file(c, file_name), "Please correct this");
    FArray<float, 4>& mcoeff = c.v.stopping_set.mcoeff;
    if (f.stop_fit_index > mcoeff.ubound(3)) c.stop_always("Stopping-fit mode without a molecule in the structure file");
    float a[8] = {};
    if (!in->try_read(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7])) {
        c.stop(" Need 8 parameters-for ZBL90 stopping power-in file " + fmt::pad(file_name, 20) + " given in geo file " +
                   c.name(20),
               "Please correct this");
    }
    for (int k = 1; k <= 8; ++k) mcoeff(f.stop_fit_geo, f.stop_fit_leg, f.stop_fit_index, k) = a[k - 1];
}

// The charge-state file of a "cha_eff" line, read through once at set-up. The stopping
// tables read it again for every element and stop quietly at a record that does not read,
// so a file of no pairs, or one whose pairs a spoilt line cuts short, would leave the
// stopping uncorrected, or corrected in part, without a word. Every line holds one pair, the
// energy lost below the beam energy (keV, increasing from line to line) and the ion's
// effective charge (above 0); blank lines are passed over. A file that does not open or a
// line that breaks these rules ends the run, naming the file, the line and the line of the
// geometry file that names it.
void check_charge_state_file(const Context& c, const std::string& file_name) {
    const std::string named_at = c.file.where();
    auto in = FreeFormReader::open(resolve_input_file(file_name));
    if (!in) {
        const std::string why = why_unreadable(file_name);
        fatal("Error reading " + named_at + ": the charge-state file " + file_name + " " +
              (why.empty() ? std::string("cannot be read") : why));
    }
    const auto refuse = [&](int line, const std::string& why) {
        fatal("Error reading " + file_name + ", line " + std::to_string(line) + " (the charge-state file named in " +
              named_at + "): " + why);
    };
    using Outcome = FreeFormReader::Outcome;
    int pairs = 0;
    float loss = 0.0f, charge = 0.0f, previous = 0.0f;
    for (;;) {
        const Outcome o = in->read_outcome(loss, charge);
        const int line = in->record_line();
        if (o == Outcome::end_of_file) {
            if (line > 0) refuse(line, "\"" + in->record_word() + "\" has no charge beside it");
            break;
        }
        if (o == Outcome::bad_value) refuse(in->failure_line(), in->failure_reason());
        in->refuse_comma_number();
        if (in->record_first_line_values() != 2) {
            refuse(line, "the line holds one number, \"" + in->record_word() +
                             "\", where a pair of energy loss and charge belongs");
        }
        if (!in->number_after_record().empty()) {
            refuse(line, "\"" + std::string(in->number_after_record()) +
                             "\" is a third number on the line, where one pair belongs");
        }
        if (!std::isfinite(loss) || !std::isfinite(charge)) refuse(line, "a number beyond single precision");
        if (pairs > 0 && !(loss > previous)) {
            refuse(line, "the energy loss " + fmt::shortest(loss) + " keV is not above the one before it (" +
                             fmt::shortest(previous) + " keV): the losses increase from line to line");
        }
        if (!(charge > 0.0f)) refuse(line, "the charge " + fmt::shortest(charge) + " is not above 0");
        previous = loss;
        ++pairs;
    }
    if (pairs == 0) {
        fatal("Error reading " + named_at + ": the charge-state file " + file_name + " holds no pair of numbers");
    }
}

// A stopping module that cannot be run is reported with the line that asked for it.
void note_generator_line(Context& c, const ModelKeyword& model) {
    if (model.code == StoppingModel::kGenerator) c.v.geometry_setup.generator_line(c.g) = c.keyword_line;
}

// The target of a stopping-file line is written as the molecule's column heading shows it:
// the structure file's molecule line without its blanks and tabs.
bool names_molecule(const Context& c, const std::string& word) {
    const SampleMolecule& mol = c.v.sample_molecule;
    for (int j = 1; j <= c.v.sizing.nmols; ++j) {
        std::string name = mol.molname_in(j);
        std::erase_if(name, [](char ch) { return ch == ' ' || ch == '\t'; });
        if (name == word) return true;
    }
    return false;
}

// An element of the structure file or of a foil or detector layer of the sample's geometry
// files (the extended list, which the first pre-scan has filled with names).
bool names_listed_element(const Context& c, const std::string& word) {
    if (c.sample_element(word) > 0) return true;
    const auto [z, mass] = identify(c.v, word);
    for (int i = c.v.sizing.nels + 1; i <= c.v.sizing.nelstot_final; ++i) {
        if (identify(c.v, c.v.sample_element.el_name(i)) == std::pair{z, mass}) return true;
    }
    return false;
}

// A "molfit", "elfit", "molstop" or "elstop" line (four words: keyword, particle, target,
// file), which the stopping options take after the keyword section. There a particle of
// neither leg, or a target that is none of the sample's, left the file unread without a
// word and the stopping came from the model instead. The particle must be one of this
// spectrum's (the run ends otherwise, since the line can never apply to the spectrum its
// file describes); an element word must name an element; a target that the sample does not
// have is said, with the file that is not used, as for a cross-section file.
void check_stopping_file_line(Context& c) {
    c.leg_of_particle(2);
    const std::string& target = c.w(3);
    const std::string& file = c.w(4);
    const bool molecule = c.lw_starts(1, "mol");
    if (molecule) {
        if (names_molecule(c, target)) return;
        c.not_used("no molecule of the structure file is written \"" + target +
                   "\" (a molecule is written without blanks: Si1O2 for \"Si 1 O 2\"); its stopping file " + file +
                   " is not used");
        return;
    }
    if (!is_element_name(c.v, target)) {
        c.refuse_line("\"" + target + "\", where the element belongs, is not an element or isotope name");
    }
    const bool fitted = c.lw_starts(1, "elfit");
    if (fitted ? c.sample_element(target) > 0 : names_listed_element(c, target)) return;
    c.not_used("the sample has no element " + target + "; its stopping file " + file + " is not used");
}

}  // namespace

void kw_stopping_model(Context& c) {
    const ModelKeyword& model = model_of(c.keyword->name);
    const int g = c.g;
    if (c.nw() == 1) {
        c.v.geometry_setup.stop_default(g) = model.code;
        for (int leg = 1; leg <= 2; ++leg) {
            for (int i = 1; i <= c.v.sizing.nelstot_final; ++i) c.v.stopping_set.stop_model(g, leg, i) = model.code;
        }
        note_generator_line(c, model);
        c.message(model.all_elements);
        return;
    }
    // One ion in one target. An ion of neither leg can never use the model in this spectrum,
    // and a word that names no element no target: the run ends. A target that the sample does
    // not have is said.
    c.leg_of_particle(2);
    const std::string& target = c.w(3);
    if (!is_element_name(c.v, target)) {
        c.refuse_line("\"" + target + "\", where the element belongs, is not an element or isotope name");
    }
    const int i = c.sample_element(target);
    if (i == 0) {
        const std::string model_name = model.name;
        c.not_used(names_listed_element(c, target)
                       ? "only a foil or detector layer holds " + target + ", and a model line sets the stopping in " +
                             "the sample's elements: " + model_name + " stopping is not used for it"
                       : "the sample has no element " + target + ": " + model_name + " stopping is not used");
        return;
    }
    for (int leg = 1; leg <= 2; ++leg) {
        if (!c.is_leg_particle(c.w(2), leg)) continue;
        c.v.stopping_set.stop_model(g, leg, i) = model.code;
        note_generator_line(c, model);
        c.message(model.one_ion + fmt::pad(c.w(2), 5) + " in target Z=" + fmt::I(c.v.sample_element.z2(i), 2));
    }
}

void kw_stop_options(Context& c) {
    // The stopping options read these lines after the keyword section (READMS_STOP); the
    // first pre-scan counts the molecules that get stopping of their own.
    if (c.pass == Pass::sizing1) ++c.v.geometry_setup.nmols_stop(c.g);
    if (c.full()) check_stopping_file_line(c);
}

// "cha_eff in <file>" (the beam) or "cha_eff out <file>" (the detected particle): the
// effective charge states of that leg's ion. A line of another form, or a file that does not
// read, ends the run here, before anything is simulated or written.
void kw_cha_eff(Context& c) {
    int leg = 0;
    if (c.lw_starts(2, "in")) {
        leg = 1;
    } else if (c.lw_starts(2, "out")) {
        leg = 2;
    }
    if (leg == 0 || c.nw() != 3) {
        fatal("Error reading " + c.file.where() +
              ": a \"cha_eff\" line is \"cha_eff in <file>\" (the beam) or \"cha_eff out <file>\" (the detected "
              "particle), the file holding the effective charge states");
    }
    check_charge_state_file(c, c.w(3));
    c.v.geometry_setup.charge_state_from_file(c.g, leg) = true;
    c.v.geometry_setup.charge_state_file(c.g, leg) = c.w(3);
}

void kw_fitsc(Context& c) {
    StoppingFit& f = c.v.stopping_fit;
    // The fitted target is the pseudo-element of molecule 1, after the extended element list.
    f.stop_fit_index = c.v.sizing.nelstot_final + 1;
    f.stop_fitted = true;
    f.stop_fit_geo = 1;
    f.stop_fit_leg = 1;
    f.fitsc_mode = true;
    f.fitsc_geo = c.g;
    ZMVFERMI_AVERAGE(c.v, 1);
    c.v.stopping_set.stop_file(c.g, 1, 1) = c.w(2);
    read_measured_stopping(c, c.w(2));
    c.v.stopping_set.stop_file(c.g, 1, 2) = c.w(3);
    read_coefficients(c, c.w(3));
}

// An ion, an element and a factor. A line of three words that does not read so is no other
// line either: a word after a cross-section file's name ("O o.r33 1") made one, and the file
// was dropped unsaid. Such a line ends the run naming the word.
void line_stopping_scale(Context& c) {
    c.require_element_word({});
    if (!is_element_name(c.v, c.w(2))) {
        c.refuse_line("\"" + c.w(2) +
                      "\", where the element belongs, is not an element or isotope name: a line of three words "
                      "without a keyword is an ion, an element and a stopping factor (\"4He Si 1.03\"), and a "
                      "cross-section file is given by the element and the file alone (\"O o.r33\")");
    }
    FArray<float, 3>& scalese = c.v.stopping_set.scalese;
    float factor = 0.0f;
    if (!c.number(3, factor)) {
        c.stop(" There is something wrong with a stopping correction in geometry file " + c.name(40),
               "Error in the keyword section: the stopping factor \"" + c.w(3) + "\" is not a number");
    }
    const int leg = c.leg_of_particle(1);
    const int i = c.sample_element(c.w(2));
    if (i == 0) {
        // The stopping options scale the elements of foils and detector layers.
        if (!names_listed_element(c, c.w(2))) c.not_used("the sample has no element " + c.w(2));
        return;
    }
    scalese(c.g, i, leg) = factor;
    // A stopping of 0 has no range, and a thousand times the tabulated stopping is none.
    c.check_range(scalese(c.g, i, leg), 0.0f, 1000.0f, "stopping scale factor", true);
    const GeometrySetup& gs = c.v.geometry_setup;
    if (leg == 2 && gs.z1(c.g, 1) == gs.z1(c.g, 2) && gs.m1(c.g, 1) == gs.m1(c.g, 2)) {
        scalese(c.g, i, 1) = scalese(c.g, i, 2);
    }
}

}  // namespace vlk::keywords
