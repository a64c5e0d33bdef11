#include "input/molecules.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "toolbox/format.h"
#include "toolbox/number_text.h"
#include "toolbox/words.h"
#include "elements/element_names.h"
#include "input/mcmc_settings.h"
#include "input/molecule_text.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

std::string structure_file_name(const Vlkcom& v) {
    const auto& names = v.batch_entry.structure_file;
    if (!names.allocated() || v.isample < names.lbound(1) || v.isample > names.ubound(1)) return {};
    return names(v.isample);
}

// A malformed text of molecule i ends the run naming the file, the molecule and its text.
[[noreturn]] void molecule_wrong(const Vlkcom& v, int i, const std::string& what) {
    fatal(what + " (" + structure_file_name(v) + ", molecule " + std::to_string(i) + ": " +
          fmt::trim(fmt::first(v.sample_molecule.molname(i), kLineLength)) + ")");
}
// The same for a number word of the text: a decimal comma ("1,98") or a thousands
// separator ("1,000.5") is said so.
[[noreturn]] void number_wrong(const Vlkcom& v, int i, std::string what, std::string_view word) {
    const std::string_view number = !word.empty() && word[0] == '?' ? word.substr(std::min<std::size_t>(2, word.size())) : word;
    if (number_text::comma_number(number)) what += ": " + number_text::comma_number_reason(number);
    molecule_wrong(v, i, what);
}
[[noreturn]] void composition_wrong(const Vlkcom& v, int i, std::string_view word = {}) {
    number_wrong(v, i, "Molecule composition wrong in a structure file", word);
}
[[noreturn]] void density_wrong(const Vlkcom& v, int i, std::string_view word = {}) {
    number_wrong(v, i, "Molecule density wrong in a structure file", word);
}

bool read_number(std::string_view text, float& out) {
    return number_text::parse_real(text, 0, out) == number_text::Status::ok;
}

// Whether the molecule being built has its entry in each fit list yet, and which.
struct FitEntries {
    int comp = 0;
    int sub = 0;
    int dens = 0;
};

// Stoichiometry p of sub-molecule j of molecule i is fitted.
void fit_stoichiometry(Vlkcom& v, FitEntries& e, int i, int j, int p) {
    MoleculeFitList& f = v.molecule_fit_list;
    if (e.comp == 0) {
        e.comp = ++f.nfitcomp;
        f.fitcomp_mol(e.comp) = i;
        for (int jj = 1; jj <= v.run_constants.maxsubmol; ++jj) f.fitcomp_n(e.comp, jj) = 0;
    }
    const int n = ++f.fitcomp_n(e.comp, j);
    f.fitcomp_el(e.comp, j, n) = p;
}

// Appends sub-molecule j of molecule i to a list of fitted sub-molecules (fractions or
// densities): the molecule's entry (count, mol, n) is made at its first fitted one.
void append_fitted_submolecule(int& entry, int& count, FArray<int, 1>& mol, FArray<int, 1>& n,
                               FArray<int, 2>& subs, int i, int j) {
    if (entry == 0) {
        entry = ++count;
        mol(entry) = i;
        n(entry) = 0;
    }
    subs(entry, ++n(entry)) = j;
}

// The fraction of sub-molecule j of molecule i is fitted.
void fit_fraction(Vlkcom& v, FitEntries& e, int i, int j) {
    MoleculeFitList& f = v.molecule_fit_list;
    append_fitted_submolecule(e.sub, f.nfitsub, f.fitsub_mol, f.fitsub_n, f.fitsub_sub, i, j);
}

// The density of sub-molecule j of molecule i is fitted.
void fit_density(Vlkcom& v, FitEntries& e, int i, int j) {
    MoleculeFitList& f = v.molecule_fit_list;
    append_fitted_submolecule(e.dens, f.nfitdens, f.fitdens_mol, f.fitdens_n, f.fitdens_sub, i, j);
}

// A density word: "2.33", or "?x2.33" when fitted. A fitted density needs its starting
// value: without one the sub-molecule would have density 0, which no fit move can leave.
void read_density(Vlkcom& v, FitEntries& e, int i, int j, const std::string& word) {
    float d = 0;
    if (word[0] == '?') {
        fit_density(v, e, i, j);
        if (word.size() <= 2 || !read_number(std::string_view(word).substr(2), d)) density_wrong(v, i, word);
    } else if (!read_number(word, d)) {
        density_wrong(v, i, word);
    }
    if (!(d >= 0)) density_wrong(v, i);  // no material has a negative density
    v.sample_submolecule.moldens(i, j) = d;
    v.sample_submolecule.flag_moldens_calc(i, j) = false;
}

// A stoichiometry word: "2", "?x2" (fitted, starting from 2) or "?" (fitted, from 1).
float read_stoichiometry(Vlkcom& v, FitEntries& e, int i, int j, int p, const std::string& word) {
    float x = 0;
    if (word[0] == '?') {
        fit_stoichiometry(v, e, i, j, p);
        if (word.size() == 1) return 1;
        if (word.size() == 2 || !read_number(std::string_view(word).substr(2), x))
            composition_wrong(v, i, word);
    } else if (!read_number(word, x)) {
        composition_wrong(v, i, word);
    }
    if (!(x >= 0)) composition_wrong(v, i);  // a negative amount of an element
    return x;
}

// A sub-molecule fraction word: "0.3", or "?x0.3" when fitted ("?" alone: fitted from 1).
void read_fraction(Vlkcom& v, FitEntries& e, int i, int j, const std::string& word) {
    float x = 1;
    if (word[0] == '?') {
        fit_fraction(v, e, i, j);
        if (word.size() > 2 && !read_number(std::string_view(word).substr(2), x))
            composition_wrong(v, i, word);
    } else if (!read_number(word, x)) {
        composition_wrong(v, i, word);
    }
    if (!(x >= 0)) composition_wrong(v, i);  // a negative share of a sub-molecule
    v.sample_submolecule.molsubcomp(i, j) = x;
}

// Element and stoichiometry pairs of sub-molecule j (its words split into v.input, the
// element names picked), then the density when the number of words is odd.
void read_pairs(Vlkcom& v, FitEntries& e, int i, int j, std::string_view text,
                const std::vector<MoleculeName>& names) {
    SampleSubmolecule& s = v.sample_submolecule;
    const InputWords& in = v.input;
    const int npairs = static_cast<int>(names.size());
    if (npairs > s.molcomp.extent(3)) {
        molecule_wrong(v, i, "Sub-molecule \"" + std::string(text) + "\" of a structure file has " +
                                 std::to_string(npairs) + " element places, more than the sample's " +
                                 std::to_string(s.molcomp.extent(3)) +
                                 " elements: write each element once");
    }
    s.nelsubmol(i, j) = npairs;
    float sum = 0;
    for (int p = 1; p <= npairs; ++p) {
        std::string name = names[static_cast<std::size_t>(p - 1)].word;
        if (name.size() > 5)
            molecule_wrong(v, i, "Element name in structure file with more than 5 characters");
        if (name == "d" || name == "D") name = "2H";
        if (name == "t" || name == "T") name = "3H";
        s.molcomp_name(i, j, p) = name;
        s.molcomp(i, j, p) = read_stoichiometry(v, e, i, j, p, in.words(2 * p));
        sum += s.molcomp(i, j, p);
    }
    if (sum == 0) molecule_wrong(v, i, "Molecule with stoichiometry 0 in a structure file");
    for (int p = 1; p <= npairs; ++p) s.molcomp(i, j, p) /= sum;
    if (in.nwords % 2 == 1) read_density(v, e, i, j, in.words(in.nwords));
}

void read_submolecule(Vlkcom& v, FitEntries& e, int i, int j, std::string_view text) {
    const std::vector<MoleculeName> names = submolecule_element_words(v, text);
    SampleSubmolecule& s = v.sample_submolecule;
    if (names.size() == 1 && names.front().single) {
        s.nelsubmol(i, j) = 1;
        s.molcomp_name(i, j, 1) = fmt::first(names.front().word, 5);
        s.molcomp(i, j, 1) = 1;
        if (v.input.nwords == 2) read_density(v, e, i, j, v.input.words(2));
        return;
    }
    read_pairs(v, e, i, j, text, names);
}

// Splits molecule i into its sub-molecules.
void build_molecule(Vlkcom& v, int i) {
    SampleMolecule& mol = v.sample_molecule;
    SampleSubmolecule& s = v.sample_submolecule;
    const int maxsubmol = v.run_constants.maxsubmol;
    for (int j = 1; j <= maxsubmol; ++j) {
        s.molsubcomp(i, j) = 1;
        s.flag_moldens_calc(i, j) = true;
        s.moldens(i, j) = 0;
    }
    mol.nsubmol(i) = 0;
    mol.flag_submol(i) = false;
    FitEntries entries;

    const std::string text = fmt::trim(fmt::first(mol.molname(i), kLineLength));
    for (const SubmoleculeText& sub : split_molecule_text(text)) {
        if (!sub.bracketed) {
            mol.nsubmol(i) = 1;
            read_submolecule(v, entries, i, 1, sub.words);
            break;
        }
        mol.flag_submol(i) = true;
        const int j = ++mol.nsubmol(i);
        if (j > maxsubmol) {
            const std::string line =
                fmt::Line().text(" The maximum number of sub-molecules in a given molecule is ")
                    .i(maxsubmol, 2).str();
            fatal(*v.platform, line);
        }
        if (!sub.closed) composition_wrong(v, i);
        read_submolecule(v, entries, i, j, sub.words);
        if (!sub.has_fraction) composition_wrong(v, i);  // no fraction after ")"
        v.input.input_line = std::string(sub.fraction_text);
        PARSE(v);
        read_fraction(v, entries, i, j, v.input.words(1));
    }

    if (!mol.flag_submol(i)) return;
    float sum = 0;
    for (int j = 1; j <= mol.nsubmol(i); ++j) sum += s.molsubcomp(i, j);
    if (sum == 0) composition_wrong(v, i);  // fractions that cannot be normalised
    for (int j = 1; j <= mol.nsubmol(i); ++j) s.molsubcomp(i, j) /= sum;
}

// A new entry of the element list; the name must be, as a whole, an element or isotope name.
int new_element(Vlkcom& v, const std::string& name, bool formula) {
    Sample& smp = v.sample;
    if (v.sizing.nels >= kMaxElementNames) {
        fatal("More than " + std::to_string(kMaxElementNames) + " elements in structure file " +
              structure_file_name(v));
    }
    if (!is_element_name(v, name)) {
        fatal("Element " + name + " of structure file " + structure_file_name(v) +
              " is not an element or isotope name");
    }
    const int e = ++v.sizing.nels;
    v.sample_element.el_name(e) = name;
    smp.el_formula(e) = formula;
    return e;
}

// The element list: every element name of every molecule gets the entry of its first
// appearance, except in the formula molecule, whose names always get entries of their own.
void build_element_list(Vlkcom& v) {
    SampleSubmolecule& s = v.sample_submolecule;
    Sample& smp = v.sample;
    v.sizing.nels = 0;
    for (int i = 1; i <= v.sizing.nmols; ++i) {
        const bool formula = v.sizing.flag_formula && i == smp.formula_mol;
        for (int j = 1; j <= v.sample_molecule.nsubmol(i); ++j) {
            for (int k = 1; k <= s.nelsubmol(i, j); ++k) {
                const std::string& name = s.molcomp_name(i, j, k);
                int e = 0;
                for (int n = 1; n <= v.sizing.nels && !formula && e == 0; ++n)
                    if (!smp.el_formula(n) && v.sample_element.el_name(n) == name) e = n;
                if (e == 0) e = new_element(v, name, formula);
                s.molcomp_el(i, j, k) = e;
            }
        }
    }
}

}  // namespace

void MAKEMOLS(Vlkcom& v) {
    MoleculeFitList& f = v.molecule_fit_list;
    for (int e = 1; e <= kMaxElementNames; ++e) v.sample.el_formula(e) = false;
    f.nfitcomp = f.nfitsub = f.nfitdens = 0;

    for (int i = 1; i <= v.sizing.nmols; ++i) build_molecule(v, i);

    SampleSubmolecule& s = v.sample_submolecule;
    for (int i = 1; i <= v.sizing.nmols; ++i)
        for (int j = 1; j <= v.sample_molecule.nsubmol(i); ++j)
            for (int k = 1; k <= s.nelsubmol(i, j); ++k) STANDARD(s.molcomp_name(i, j, k));

    build_element_list(v);

    // The Markov-chain switch of the sample; its molecule order exists only when the
    // latent-variable tables were allocated for the sample ("mcmc.bi" may have changed
    // since).
    CHECK_FLAGNEWB(v);
    if (v.sizing.flag_newbag && v.sizing.nmols >= 1 && v.sample_layer.mol_order.allocated()) {
        for (int k = 1; k <= v.sizing.nmols; ++k) v.sample_layer.mol_order(k) = k;
    }
}

}  // namespace vlk
