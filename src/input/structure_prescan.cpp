#include "input/structure_prescan.h"

#include <array>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>

#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "toolbox/words.h"
#include "platform/paths.h"
#include "platform/run_stop.h"
#include "elements/compound_data.h"
#include "elements/element_names.h"
#include "elements/installation.h"
#include "input/missing_files.h"

namespace vlk {

namespace {

constexpr int kMaxNameLength = 5;

bool begins_with(const std::string& word, char c) { return !word.empty() && word.front() == c; }

// The groups of a molecule's words are checked as the sizing has always checked them: a
// word beginning with "(" needs a word beginning with ")" two or more words later, and a
// group of three words between its brackets (one pair and a density) is wrong. The walk
// goes on after each group's closing word.
void check_groups(const InputWords& in, std::string_view where) {
    const int n = in.nwords;
    if (n <= 2) return;
    for (int i = 1; i <= n - 1; ++i) {
        if (!begins_with(in.words(i), '(')) continue;
        int c = 0;
        for (int j = i + 2; j <= n - 1 && c == 0; ++j)
            if (begins_with(in.words(j), ')')) c = j;
        if (c == 0) fatal("Sub-mol in a structure file is wrong has ( no ) alloc" + std::string(where));
        if (c - i == 4) fatal("Sub-mol in a structure file is wrong alloc" + std::string(where));
        i = c;
    }
}

// `detail`, when given, says what is wrong on a line of its own.
[[noreturn]] void problem_with_file(const Vlkcom& v, const std::string& file, const std::string& detail = {}) {
    fatal(fmt::Line()
              .text(" Problem with structure file ")
              .pad(file, 20)
              .text(" in sample alloc ")
              .i(v.isample, 2)
              .str() +
          (detail.empty() ? "" : "\n" + detail));
}

// The structure file read line by line; every failure before the last molecule is the
// same problem, said with the line where the file ends and what that line should hold.
struct StructureLines {
    const Vlkcom& v;
    std::string file;
    std::unique_ptr<FreeFormReader> r;

    [[noreturn]] void ends(int line, const std::string& what) const {
        problem_with_file(v, file,
                          " The structure file " + file + " ends before line " + std::to_string(line) + ", which should hold " +
                              what);
    }
    // The next line without its indent, which holds `what` ("the name of molecule 3 of 3"),
    // as the structure reader takes it.
    std::string next(const std::string& what) {
        std::string line;
        if (!r->read_line(line)) ends(r->line_number() + 1, what);
        return fmt::trim(fmt::unindented(fmt::first(line, kLineLength)));
    }
};

// "molecule 2 of 3", for the messages.
std::string molecule_of(int h, int n) { return "molecule " + std::to_string(h) + " of " + std::to_string(n); }

bool starts_with_any(const std::string& text, std::initializer_list<const char*> forms) {
    for (const char* f : forms)
        if (text.rfind(f, 0) == 0) return true;
    return false;
}

// An inclusion entry ("sphere" or "cylinder") of molecule h of n; its two size lines are
// passed over. False for an ordinary molecule.
bool inclusion_entry(Vlkcom& v, StructureLines& in, const std::string& text, int h, int n) {
    const bool sphere = starts_with_any(text, {"sphere", "Sphere", "SPHERE"});
    const bool cylinder = starts_with_any(text, {"cylinder", "Cylinder", "CYLINDER"});
    if (!sphere && !cylinder) return false;
    if (h != n) {
        const std::string line =
            fmt::Line()
                .text(" Structure file ")
                .pad(in.file, 20)
                .text(sphere ? " has a \"sphere\" not given as last molecule alloc"
                             : " has a \"cylinder\" not given as last molecule alloc")
                .str();
        fatal(*v.platform, line);
    }
    (sphere ? v.sample.flag_sphere : v.sample.flag_cylinder) = true;
    in.next("the inclusion material of " + molecule_of(h, n));
    in.next("the inclusion sizes of " + molecule_of(h, n));
    return true;
}

// The second line of a molecule gives its depth window, or "F" when a formula of depth
// gives its concentration. It is recognised as the structure reader recognises it, by the
// first letter of its first word, so that the formula molecule is the same for both.
bool formula_line(const std::string& line) {
    const std::size_t p = line.find_first_not_of(" \t");
    return p != std::string::npos && (line[p] == 'f' || line[p] == 'F');
}

// The element-name list of the pre-scan: names, and the entries of the formula molecule.
struct NameList {
    Vlkcom& v;
    const std::string& file;
    std::array<bool, kMaxElementNames + 1> formula{};

    void add(const std::string& name, bool in_formula_molecule) {
        FArray<std::string, 1>& el = v.sample_element.el_name;
        int& nels = v.sizing.nels;
        if (!in_formula_molecule) {
            for (int e = 1; e <= nels; ++e)
                if (!formula[static_cast<std::size_t>(e)] && el(e) == name) return;
        }
        if (nels >= kMaxElementNames) {
            fatal("More than " + std::to_string(kMaxElementNames) + " elements in structure file " +
                  file);
        }
        ++nels;
        el(nels) = name;
        formula[static_cast<std::size_t>(nels)] = in_formula_molecule;
    }
};

// The name of an element word as the molecule builder stores it: in element-stoichiometry
// pairs "d" and "t" stand for 2H and 3H; the single element of a sub-molecule keeps the
// letter as written (the element lookup knows it), so "D" and "2H" are two entries there.
std::string element_name(const MoleculeName& w, std::string_view where) {
    if (static_cast<int>(w.word.size()) > kMaxNameLength)
        fatal("Element name in a structure file with more than 5 characters alloc" +
              std::string(where));
    std::string name = w.word;
    if (!w.single && (name == "d" || name == "D")) name = "2H";
    if (!w.single && (name == "t" || name == "T")) name = "3H";
    STANDARD(name);
    return name;
}

// An element name that is neither an element nor an isotope ends the run here, where the
// line that holds it is known. A formula that is no compound of "compound.dat" ("HfO3") is
// no element name either, though it begins with one.
// Without the installation folder no compound is known: the message then says where
// "compound.dat" was looked for.
void check_element_known(const Vlkcom& v, const std::string& name, const MoleculeName& w,
                         std::string_view where) {
    if (is_element_name(v, name)) return;
    std::string message = "Element " + fmt::trim(w.word) + " is not an element or isotope" + std::string(where);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(install_file(v, "compound.dat"), ec)) {
        fatal_missing_install_file(v, message + "\nFile compound.dat does not exist");
    }
    fatal(message);
}

void molecule(Vlkcom& v, StructureLines& in, NameList& names, int h, int n) {
    std::string text = in.next("the line of " + molecule_of(h, n) + " (its elements or compound)");
    const std::string where = " (" + in.file + ", line " + std::to_string(in.r->line_number()) + ")";
    CHECK_COMPOUND(v, text);
    const bool inclusion = inclusion_entry(v, in, text, h, n);
    if (formula_line(in.next("the depth line of " + molecule_of(h, n) + " (its depth window, or F)"))) {
        if (v.sizing.flag_formula) {
            fatal("More than one molecule with a formula of depth (F) in structure file " +
                  in.file + ", line " + std::to_string(in.r->line_number()));
        }
        v.sizing.flag_formula = true;
        v.sample.formula_mol = h;
    }
    in.next("the concentration line of " + molecule_of(h, n) + " (its limits, D or S; after F the formula file)");
    if (inclusion) return;

    const bool formula = v.sizing.flag_formula && h == v.sample.formula_mol;
    for (const MoleculeName& w : molecule_element_words(v, text, where)) {
        const std::string name = element_name(w, where);
        check_element_known(v, name, w, where);
        names.add(name, formula);
    }
}

}  // namespace

std::vector<MoleculeName> molecule_element_words(Vlkcom& v, const std::string& text,
                                                 std::string_view where) {
    const std::string line = fmt::trim(fmt::first(text, kLineLength));
    v.input.input_line = line;
    PARSE(v);
    check_groups(v.input, where);
    // The names as the molecule builder finds them, group by group.
    std::vector<MoleculeName> names;
    for (const SubmoleculeText& sub : split_molecule_text(line)) {
        if (!sub.closed) break;
        for (MoleculeName& w : submolecule_element_words(v, sub.words)) names.push_back(std::move(w));
        if (!sub.has_fraction) break;
    }
    return names;
}

void MAKEMOLS_ALLOC(Vlkcom& v) {
    Sample& s = v.sample;
    s.flag_sphere = false;
    s.flag_cylinder = false;
    s.formula_mol = -1;
    v.sizing.flag_formula = false;

    StructureLines in{v, v.batch_entry.structure_file(v.isample), nullptr};
    in.r = FreeFormReader::open(resolve_input_file(in.file));
    if (!in.r) problem_with_file(v, in.file, structure_file_absence(v));
    in.next("the layer thickness limits");
    int nmols = 0;
    const FreeFormReader::Outcome count = in.r->read_outcome(nmols);
    // A count that does not read ("2,5", a decimal comma) is said under the problem line.
    if (count == FreeFormReader::Outcome::bad_value) problem_with_file(v, in.file, in.r->failure_message());
    if (count != FreeFormReader::Outcome::ok) in.ends(in.r->failure_line(), "the number of molecules");
    v.sizing.nmols = nmols;

    v.sizing.nels = 0;
    for (int e = 1; e <= kMaxElementNames; ++e) v.sample_element.el_name(e).clear();
    NameList names{v, in.file, {}};
    for (int h = 1; h <= nmols; ++h) molecule(v, in, names, h, nmols);
}

}  // namespace vlk
