/*
 * Turns the stopping-power lines of a geometry file into per-spectrum, per-leg settings for
 * elements and molecules. READMS_STOP reads and splits a line, and dispatch picks a handler from
 * its first word and calls it once for each leg whose ion is the named particle, leg 1 first. The
 * keyword handlers let classify open the user's file and tell coefficients from a table, then
 * match the target against the sample's elements or molecules and write into stopping_set. State
 * left by earlier lines matters: a chosen fit closes the choice for later lines, and flags already
 * set for a leg decide whether a new coefficient file is taken.
 */
#include "input/stopping_options.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <tuple>

#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "toolbox/number_text.h"
#include "toolbox/words.h"
#include "elements/element_names.h"
#include "platform/paths.h"
#include "platform/run_stop.h"
#include "elements/compound_data.h"

namespace vlk {

namespace {

// Serves both as the number of words that the first line of a coefficient file must have and as
// the upper bound of the 1-based coefficient index in mcoeff.
constexpr int kCoefficients = 8;
// Ctrl-Z, the end mark that DOS programs put at the end of a text file; ends_section treats it
// like a blank line.
constexpr char kEndOfFile = 26;

enum class Kind { coefficients, table };

// A user stopping file as the check found it; a coefficient file with its a1..a8.
struct StoppingFile {
    Kind kind = Kind::table;
    // Meaningful only when kind is coefficients; a file that failed the coefficient test and
    // passed as a table must not have these used.
    std::array<float, kCoefficients> a{};
};

// Atomic number and mass of a particle or element name, as ID gives them.
struct Nuclide {
    // -1 is no atomic number, so a Nuclide that was not filled cannot match a real element by
    // accident.
    int z = -1;
    float mass = 0.0f;
};

const std::string& geo_name(const Vlkcom& v) { return v.batch_entry.geo_file(v.isample, v.iong); }

// Ends the run; the place named is the geometry line when there is one, else the file.
[[noreturn]] void stop(const Vlkcom& v, const TextFile* geo, const std::string& text) {
    if (geo != nullptr) geo->fail(text);
    fatal(text + " (file " + geo_name(v) + ")");
}

// Only blanks and tabs separate words here, although free-form input also splits at commas:
// "10,5.2" counts as one word, so a table starting that way fails the two-word test in classify.
// Text beyond kLineLength is not counted.
int count_words(std::string_view line) {
    line = line.substr(0, std::min<std::size_t>(line.size(), kLineLength));
    int n = 0;
    bool in_word = false;
    for (char c : line) {
        const bool blank = c == ' ' || c == '\t';
        if (!blank && !in_word) ++n;
        in_word = !blank;
    }
    return n;
}

// Decides the kind by trial: the word count of the first line says which reads are worth trying,
// and the read itself must then succeed. The coefficient test comes first because a line of eight
// numbers would also pass as an energy and stopping pair. A first line of eight words that does
// not read as eight numbers still gets the table test. An empty file has 0 words and ends the run.
StoppingFile classify(Vlkcom& v, std::string_view name, const TextFile* geo) {
    const std::string shown = fmt::pad(name, 20) + " given in geo file " + fmt::pad(geo_name(v), 20);
    const auto path = resolve_input_file(name);
    auto in = FreeFormReader::open(path);
    if (!in) {
        v.platform->message(" Stopping power parameter file " + shown + " doesnt exist");
        stop(v, geo, "Please correct this");
    }
    std::string first_line;
    const int nwords = in->read_line(first_line) ? count_words(first_line) : 0;
    StoppingFile f;
    // Each test reads from the start of the file.
    if (nwords >= kCoefficients) {
        auto again = FreeFormReader::open(path);
        // std::apply spreads the array into eight separate references, so that one free-form read
        // fills a1 to a8.
        if (again && std::apply([&again](auto&... x) { return again->try_read(x...); }, f.a)) {
            f.kind = Kind::coefficients;
            return f;
        }
    }
    if (nwords >= 2) {
        auto again = FreeFormReader::open(path);
        float energy = 0.0f, stopping = 0.0f;
        // Only the first pair is tried; later rows of the table are not checked here.
        if (again && again->try_read(energy, stopping)) {
            f.kind = Kind::table;
            return f;
        }
    }
    v.platform->message(" Stopping power file " + shown + " is not a1-a8 nor S(E)");
    stop(v, geo, "Please correct this");
}

// The name is cut to 5 characters before the lookup. Callers use only atomic number and mass, so
// the symbol and mass number that ID also returns are dropped.
Nuclide identify(const Vlkcom& v, std::string_view word) {
    std::string name = fmt::first(word, 5), symbol;
    Nuclide n;
    int a = 0;
    ID(v, name, symbol, n.z, n.mass, a);
    return n;
}

// Both numbers must be exactly equal, without a tolerance on the mass, which keeps isotopes of one
// element apart.
bool leg_carries(const Vlkcom& v, int leg, const Nuclide& p) {
    return v.geometry_setup.z1(v.iong, leg) == p.z && v.geometry_setup.m1(v.iong, leg) == p.mass;
}

bool element_is(const Vlkcom& v, int i, const Nuclide& e) {
    return v.sample_element.z2(i) == e.z && v.sample_element.m(i) == e.mass;
}

// k is an element number or, for a molecule, nelstot_final + j. The array counts from 0 and mcoeff
// from 1, so a[0] goes to coefficient 1 and a[7] to coefficient 8.
void store_coefficients(Vlkcom& v, int leg, int k, const StoppingFile& f) {
    for (int c = 1; c <= kCoefficients; ++c)
        v.stopping_set.mcoeff(v.iong, leg, k, c) = f.a[static_cast<std::size_t>(c - 1)];
}

// Copies the file name and coefficients only; the flags that switch them on for leg 2 are set by
// the callers. With leg 2 as the source nothing changes.
void copy_to_leg2(Vlkcom& v, int leg, int k) {
    StoppingSet& s = v.stopping_set;
    s.stop_file(v.iong, 2, k) = s.stop_file(v.iong, leg, k);
    for (int c = 1; c <= kCoefficients; ++c) s.mcoeff(v.iong, 2, k, c) = s.mcoeff(v.iong, leg, k, c);
}

// ---- molecules ------------------------------------------------------------------------------

void restore_molecule_texts(Vlkcom& v) {
    // Puts back the texts as they were read, after MOLBLANK has changed molname for the comparison
    // in find_molecule.
    for (int j = 1; j <= v.sizing.nmols; ++j) v.sample_molecule.molname(j) = v.sample_molecule.molname_in(j);
}

// The comparison is exact, letter case included. Molecules count from 1, so 0 is free to mean that
// none matches.
int find_molecule(const Vlkcom& v, const std::string& word) {
    for (int j = 1; j <= v.sizing.nmols; ++j)
        if (v.sample_molecule.molname(j) == word) return j;
    return 0;
}

bool own_stopping(const Vlkcom& v, int leg, int j) { return v.stopping_set.mol_own_stop(v.iong, leg, j); }

// Molecule j gets its own stopping on `leg`; counted once per spectrum, whichever leg.
void take_molecule(Vlkcom& v, int leg, int j) {
    // Both flags must be tested before this leg's flag is set. Leg 1 raises the count, and when
    // leg 2 follows it finds the flag of leg 1 and leaves the count at one.
    if (!own_stopping(v, 1, j) && !own_stopping(v, 2, j)) ++v.geometry_setup.nmols_stop(v.iong);
    v.stopping_set.mol_own_stop(v.iong, leg, j) = true;
}

// ---- the four keyword lines ---------------------------------------------------------------

struct StopLine {
    // The strings are held by reference: they belong to dispatch, which keeps them alive until its
    // handlers return.
    const TextFile& geo;
    const std::string& target;  // W3: molecule or element
    const std::string& file;    // W4: stopping file
};

// Only one coefficient set is fitted per sample, and only in a backscattering spectrum.
bool fit_open(const Vlkcom& v) { return v.stopping_fit.stop_fit_index == 0 && v.geometry_setup.is_rbs(v.iong); }

// In a backscattering spectrum dispatch calls the handler for leg 1 and then leg 2, and the first
// call may itself have taken the fit. The leg 2 refusal is then expected, so it stays silent.
void refuse_fit(Vlkcom& v, int leg, const char* message) {
    if (leg == 1 || !v.geometry_setup.is_rbs(v.iong)) v.platform->message(message);
}

// A nonzero index closes fit_open for the lines that follow. It is the element number, or
// nelstot_final + j for molecule j.
void choose_fit(Vlkcom& v, int leg, int index) {
    StoppingFit& fit = v.stopping_fit;
    fit.stop_fitted = true;
    fit.stop_fit_index = index;
    fit.stop_fit_geo = v.iong;
    fit.stop_fit_leg = leg;
}

void molfit(Vlkcom& v, const StopLine& line, int leg) {
    if (!fit_open(v)) {
        refuse_fit(v, leg, "Only [S] of one molecule can be fitted: will take first in GEO file");
        return;
    }
    const StoppingFile f = classify(v, line.file, &line.geo);
    // A table has no coefficients to fit, so the line is passed over without a message.
    if (f.kind != Kind::coefficients) return;
    MOLBLANK(v);  // molecule texts without blanks, as a molecule word is written
    const int j = find_molecule(v, line.target);
    if (j == 0 || own_stopping(v, leg, j)) return;
    take_molecule(v, leg, j);
    // Molecules use the slots after the elements: with nelstot_final = 5, molecule 2 has slot 7.
    const int mol = v.sizing.nelstot_final + j;
    choose_fit(v, leg, mol);
    v.geometry_setup.stop_fit_on(v.iong) = true;
    ZMVFERMI_AVERAGE(v, j);
    v.stopping_set.stop_file(v.iong, leg, mol) = line.file;
    store_coefficients(v, leg, mol, f);
    // Set directly, not through take_molecule, since the molecule has already been counted for
    // this spectrum.
    v.stopping_set.mol_own_stop(v.iong, 2, j) = true;  // backscattering: the same on the way out
    copy_to_leg2(v, leg, mol);
    restore_molecule_texts(v);
}

// Only elements of the structure (1 to nels) can be fitted, whereas elstop also gives coefficients
// to elements that the geometry files add. An element that already has a file on this leg keeps
// it.
void elfit(Vlkcom& v, const StopLine& line, int leg) {
    if (!fit_open(v)) {
        refuse_fit(v, leg, "Only [S] of one molecule can be fitted: will take first in geo file");
        return;
    }
    const StoppingFile f = classify(v, line.file, &line.geo);
    if (f.kind != Kind::coefficients) return;
    const Nuclide e = identify(v, line.target);
    StoppingSet& s = v.stopping_set;
    for (int i = 1; i <= v.sizing.nels; ++i) {
        if (!element_is(v, i, e) || s.stop_from_file(v.iong, leg, i)) continue;
        s.stop_from_file(v.iong, leg, i) = true;
        choose_fit(v, leg, i);
        s.stop_model(v.iong, 1, i) = StoppingModel::kZbl1990;
        s.stop_model(v.iong, 2, i) = StoppingModel::kZbl1990;
        s.stop_file(v.iong, leg, i) = line.file;
        store_coefficients(v, leg, i, f);
        s.stop_from_file(v.iong, 2, i) = true;  // backscattering: the same on the way out
        copy_to_leg2(v, leg, i);
    }
}

// The two kinds of file treat a repeated line differently: a later table replaces what the
// molecule had on this leg, while a later coefficient file is ignored once the molecule has its
// own stopping.
void molstop(Vlkcom& v, const StopLine& line, int leg) {
    const StoppingFile f = classify(v, line.file, &line.geo);
    MOLBLANK(v);  // molecule texts without blanks, as a molecule word is written
    const int j = find_molecule(v, line.target);
    // With j = 0 this is no molecule's slot, so j must be tested before mol is used as an index.
    const int mol = v.sizing.nelstot_final + j;
    StoppingSet& s = v.stopping_set;
    if (f.kind == Kind::table) {
        if (j != 0) {
            if (!own_stopping(v, leg, j)) {
                take_molecule(v, leg, j);
            } else {
                // Names the earlier file, so it has to be written before stop_file is overwritten
                // below.
                v.platform->message(" Stopping of molec. " + fmt::pad(v.sample_molecule.molname(j), 12) + " in file " +
                                    fmt::pad(s.stop_file(v.iong, leg, mol), 12) + " disregarded");
            }
            s.stop_model(v.iong, leg, mol) = StoppingModel::kUserTable;
            s.stop_file(v.iong, leg, mol) = line.file;
            // Set for stopping that is given but not fitted, too; whether a fit has been chosen is
            // told by stop_fit_index.
            v.geometry_setup.stop_fit_on(v.iong) = true;
        }
        restore_molecule_texts(v);
        return;
    }
    if (j == 0 || own_stopping(v, leg, j)) return;
    take_molecule(v, leg, j);
    v.geometry_setup.stop_fit_on(v.iong) = true;
    // The coefficients belong to a formula that also needs an atomic number, mass and Fermi
    // velocity, which a molecule's slot gets only from here.
    ZMVFERMI_AVERAGE(v, j);
    s.stop_file(v.iong, leg, mol) = line.file;
    store_coefficients(v, leg, mol, f);
    restore_molecule_texts(v);
}

// A coefficient file makes the factors of the element usable in every spectrum of the sample.
void unit_scale_factors(Vlkcom& v, int i) {
    FArray<float, 3>& scalese = v.stopping_set.scalese;
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g)
        for (int l = 1; l <= 2; ++l)
            if (scalese(g, i, l) == 0.0f) scalese(g, i, l) = 1.0f;
}

// As in molstop, a table overrides and a coefficient file gives way: a table line after a
// coefficient line switches the element to the table, but in the opposite order stop_from_file is
// already set and the coefficients are skipped. Tables go to structure elements only (up to nels),
// coefficients to all up to nelstot.
void elstop(Vlkcom& v, const StopLine& line, int leg) {
    const StoppingFile f = classify(v, line.file, &line.geo);
    StoppingSet& s = v.stopping_set;
    if (f.kind == Kind::table) {
        std::string name = line.target;
        STANDARD(name);
        const Nuclide e = identify(v, name);
        for (int i = 1; i <= v.sizing.nels; ++i) {
            if (!element_is(v, i, e)) continue;
            s.stop_model(v.iong, leg, i) = StoppingModel::kUserTable;
            s.stop_from_file(v.iong, leg, i) = true;
            s.stop_file(v.iong, leg, i) = line.file;
        }
        return;
    }
    const Nuclide e = identify(v, line.target);
    for (int i = 1; i <= v.sizing.nelstot; ++i) {
        if (!element_is(v, i, e) || s.stop_from_file(v.iong, leg, i)) continue;
        s.stop_from_file(v.iong, leg, i) = true;
        s.stop_model(v.iong, 1, i) = StoppingModel::kZbl1990;
        s.stop_model(v.iong, 2, i) = StoppingModel::kZbl1990;
        unit_scale_factors(v, i);
        s.stop_file(v.iong, leg, i) = line.file;
        store_coefficients(v, leg, i, f);
    }
}

// ---- scale factors of the elements that the geometry files add ----------------------------

void scale_factor(Vlkcom& v, const TextFile& geo, int leg) {
    const InputWords& w = v.input;
    const Nuclide e = identify(v, w.words(2));
    for (int i = v.sizing.nels + 1; i <= v.sizing.nelstot; ++i) {
        // The factor is checked only after an element has matched, so a three-word line that names
        // no added element is passed over whatever its third word holds.
        if (!element_is(v, i, e)) continue;
        auto wrong = [&](const std::string& what) {
            v.platform->message(" There is something wrong with a stopping correction in geometry file " +
                                fmt::pad(geo_name(v), 40));
            geo.fail("Stopping scale factor " + what);
        };
        // "0,9" would read as 0 and "1,000.5" as 1, each a factor far from the one meant.
        if (number_text::comma_number(w.words(3))) wrong(number_text::comma_number_reason(w.words(3)));
        float factor = 0.0f;
        if (!FreeFormReader::from_text(geo.name(), w.words(3))->try_read(factor)) {
            wrong("\"" + w.words(3) + "\" is not a number");
        }
        v.stopping_set.scalese(v.iong, i, leg) = factor;
    }
}

// ---- dispatch ---------------------------------------------------------------------------------

enum class Keyword { none, molfit, elfit, molstop, elstop };

// Compares prefixes, so "elstop2" counts as elstop. The word must already be in lower case.
Keyword keyword_of(const std::string& w1) {
    const std::string_view w = w1;
    if (w.starts_with("molfit")) return Keyword::molfit;
    if (w.starts_with("elfit")) return Keyword::elfit;
    if (w.starts_with("molstop")) return Keyword::molstop;
    if (w.starts_with("elstop")) return Keyword::elstop;
    return Keyword::none;
}

void dispatch(Vlkcom& v, const TextFile& geo) {
    InputWords& w = v.input;
    STANDARD_A(w.words(1));
    const Keyword key = keyword_of(w.words(1));
    if (key == Keyword::none) {
        // A line without a keyword is taken as a scale factor only in the form particle, element,
        // factor. Names over 5 characters are refused because identify would cut them, "Helium" to
        // "Heliu", and look up the wrong word.
        if (w.nwords != 3 || w.word_len(1) > 5 || w.word_len(2) > 5) return;
        const Nuclide particle = identify(v, w.words(1));
        for (int leg = 1; leg <= 2; ++leg)
            if (leg_carries(v, leg, particle)) scale_factor(v, geo, leg);
        return;
    }
    // The handlers may replace the shared line's words (none does today); keep copies.
    const std::string target = w.words(3), file = w.words(4);
    const StopLine line{geo, target, file};
    const Nuclide particle = identify(v, w.words(2));
    for (int leg = 1; leg <= 2; ++leg) {
        if (!leg_carries(v, leg, particle)) continue;
        switch (key) {
            case Keyword::molfit: molfit(v, line, leg); break;
            case Keyword::elfit: elfit(v, line, leg); break;
            case Keyword::molstop: molstop(v, line, leg); break;
            case Keyword::elstop: elstop(v, line, leg); break;
            case Keyword::none: break;
        }
    }
}

bool ends_section(const std::string& line) {
    // The blank test comes first so that front() is not called on an empty line.
    return is_blank_line(line) || line.front() == kEndOfFile;
}

}  // namespace

void READMS_STOP(Vlkcom& v, TextFile& geo, int header_lines) {
    while (geo.read_line(v)) {
        const std::string& line = v.input.input_line;
        if (!line.empty() && line.front() == '\\') continue;
        if (ends_section(line)) {
            if (geo.line_number() <= header_lines) continue;
            return;
        }
        PARSE(v);
        dispatch(v, geo);
    }
}

// Without a geometry line to point at, the null pointer makes stop name the geometry file alone.
bool CHECK_A1A8_SE(Vlkcom& v, std::string_view name) { return classify(v, name, nullptr).kind == Kind::coefficients; }

// Adds up weighted sums without dividing by the total weight, so the results are averages only if
// the submolecule and atom fractions each sum to 1. For water with atom fractions 2/3 and 1/3, the
// atomic number sum is 2/3 * 1 + 1/3 * 8 = 3.33, stored as 3.
void ZMVFERMI_AVERAGE(Vlkcom& v, int j) {
    SampleElement& e = v.sample_element;
    const SampleSubmolecule& sub = v.sample_submolecule;
    const int mol = v.sizing.nelstot_final + j;
    // The sums build up in the slot itself, so it is cleared first; otherwise a second call for
    // the same molecule would add to the first result.
    e.m(mol) = 0.0f;
    e.vfermi(mol) = 0.0f;
    float zsum = 0.0f;
    for (int s = 1; s <= v.sample_molecule.nsubmol(j); ++s) {
        const float f = sub.molsubcomp(j, s);
        for (int k = 1; k <= sub.nelsubmol(j, s); ++k) {
            const Nuclide n = identify(v, sub.molcomp_name(j, s, k));
            const float c = sub.molcomp(j, s, k);
            zsum += f * c * static_cast<float>(n.z);
            // Fermi velocities are known here only through the structure elements; an atom that
            // matches none of them adds nothing to the average.
            for (int l = 1; l <= v.sizing.nels; ++l)
                if (element_is(v, l, n)) e.vfermi(mol) += f * c * e.vfermi(l);
            e.m(mol) += f * c * n.mass;
        }
    }
    // The cast cuts off the fraction, so adding 0.5 rounds to the nearest integer: 3.33 gives 3
    // and 3.6 gives 4.
    e.z2(mol) = static_cast<int>(zsum + 0.5f);
}

}  // namespace vlk
