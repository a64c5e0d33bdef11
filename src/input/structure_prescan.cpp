#include "input/structure_prescan.h"

#include <array>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "toolbox/format.h"
#include "toolbox/free_form.h"
#include "toolbox/words.h"
#include "platform/paths.h"
#include "platform/run_stop.h"
#include "elements/compound_data.h"

namespace vlk {

namespace {

constexpr int kMaxNameLength = 5;

bool begins_with(const std::string& word, char c) { return !word.empty() && word.front() == c; }

// The words of a sub-molecule group between "(" at position i and ")" at position c are moved
// to the front of the list; the group's bracket, fraction and density words are dropped.
struct GroupShape {
    int moved;    // words moved to the front
    int dropped;  // reduction of the count of element and stoichiometry words
};

GroupShape group_shape(int d, std::string_view where) {
    if (d == 2) return {2, 2};  // ( Si ) f
    if (d == 3) return {2, 3};  // ( Si density ) f
    if (d == 4) fatal("Sub-mol in a structure file is wrong alloc" + std::string(where));
    if (d % 2 == 1) return {d - 1, 3};  // ( pairs ) f
    return {d - 2, 4};                  // ( pairs density ) f
}

// The first word beginning with ")" at positions i+2 .. n-1.
int closing_word(const std::vector<MoleculeName>& w, int i, int n, std::string_view where) {
    for (int j = i + 2; j <= n - 1; ++j) {
        if (begins_with(w[static_cast<std::size_t>(j)].word, ')')) return j;
    }
    fatal("Sub-mol in a structure file is wrong has ( no ) alloc" + std::string(where));
}

[[noreturn]] void problem_with_file(const Vlkcom& v, const std::string& file) {
    fatal(fmt::Line()
              .text(" Problem with structure file ")
              .pad(file, 20)
              .text(" in sample alloc ")
              .i(v.isample, 2)
              .str());
}

// The structure file read line by line; every failure before the last molecule is the
// same problem.
struct StructureLines {
    const Vlkcom& v;
    std::string file;
    std::unique_ptr<FreeFormReader> r;

    std::string next() {
        std::string line;
        if (!r->read_line(line)) problem_with_file(v, file);
        return fmt::trim(fmt::first(line, kLineLength));
    }
};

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
        v.platform->log_write(line);
        fatal(line);
    }
    (sphere ? v.sample.flag_sphere : v.sample.flag_cylinder) = true;
    in.next();
    in.next();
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

void molecule(Vlkcom& v, StructureLines& in, NameList& names, int h, int n) {
    std::string text = in.next();
    const std::string where = " (" + in.file + ", line " + std::to_string(in.r->line_number()) + ")";
    CHECK_COMPOUND(v, text);
    const bool inclusion = inclusion_entry(v, in, text, h, n);
    if (formula_line(in.next())) {
        v.sizing.flag_formula = true;
        v.sample.formula_mol = h;
    }
    in.next();
    if (inclusion) return;

    v.input.input_line = fmt::first(text, kLineLength);
    PARSE(v);
    const bool formula = v.sizing.flag_formula && h == v.sample.formula_mol;
    for (const MoleculeName& w : molecule_element_words(v.input, where))
        names.add(element_name(w, where), formula);
}

}  // namespace

std::vector<MoleculeName> molecule_element_words(const InputWords& in, std::string_view where) {
    const int n = in.nwords;
    if (n < 1) return {};
    // 1-based positions, as the groups are counted.
    std::vector<MoleculeName> w(static_cast<std::size_t>(n) + 1);
    for (int k = 1; k <= n; ++k) w[static_cast<std::size_t>(k)].word = in.words(k);
    if (n <= 2) return {MoleculeName{w[1].word, true}};

    int count = n;  // element and stoichiometry words
    int front = 0;  // words moved to the front so far
    // The groups are taken one after the other: the walk goes on after a group's closing
    // word, so that an opening bracket inside a group is a word of that group (the molecule
    // builder, which cuts the text at the next ")", reads it so too). The words moved so far
    // then always stand before the group, and the front never overtakes the words read.
    for (int i = 1; i <= n - 1; ++i) {
        if (!begins_with(w[static_cast<std::size_t>(i)].word, '(')) continue;
        const int c = closing_word(w, i, n, where);
        const GroupShape g = group_shape(c - i, where);
        for (int k = 1; k <= g.moved; ++k) {
            MoleculeName& to = w[static_cast<std::size_t>(front + k)];
            to.word = w[static_cast<std::size_t>(i + k)].word;
            to.single = g.moved == 2 && k == 1;
        }
        front += g.moved;
        count -= g.dropped;
        i = c;
    }
    std::vector<MoleculeName> names;
    for (int k = 1; k <= count / 2; ++k) names.push_back(w[static_cast<std::size_t>(2 * k - 1)]);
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
    if (!in.r) problem_with_file(v, in.file);
    in.next();
    int nmols = 0;
    if (!in.r->try_read(nmols)) problem_with_file(v, in.file);
    v.sizing.nmols = nmols;

    v.sizing.nels = 0;
    for (int e = 1; e <= kMaxElementNames; ++e) v.sample_element.el_name(e).clear();
    NameList names{v, in.file, {}};
    for (int h = 1; h <= nmols; ++h) molecule(v, in, names, h, nmols);
}

}  // namespace vlk
