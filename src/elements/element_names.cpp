/*
 * Turns the name of an element, isotope or neutron into its symbol, atomic number, mass and mass
 * number. ID splits the name into leading digits and a symbol, finds the symbol in the built-in
 * table, and takes the mass from that table or, when digits were given, from the isotope file. It
 * looks at no more than five characters and ignores what follows the symbol, so is_element_name
 * calls it and then checks that nothing was left over. An atomic number of -1 marks an unknown
 * name and 0 the neutron, and callers must test for both before using the number as an index.
 */
#include "elements/element_names.h"

#include <array>
#include <cmath>
#include <fstream>

#include "toolbox/fixed_fields.h"
#include "toolbox/format.h"
#include "toolbox/words.h"
#include "elements/installation.h"
#include "platform/ascii.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

// The position gives the atomic number, with Z = 1 at index 0, so the order must not change.
constexpr std::array<ElementEntry, kElementCount> kElements = {{
    {"H", 1, 1.008f}, {"He", 4, 4.002602f}, {"Li", 7, 6.941f}, {"Be", 9, 9.0122f}, {"B", 11, 10.811f}, {"C", 12, 12.011f},
    {"N", 14, 14.007f}, {"O", 16, 15.9994f}, {"F", 19, 18.998f}, {"Ne", 20, 20.18f}, {"Na", 23, 22.99f}, {"Mg", 24, 24.305f},
    {"Al", 27, 26.982f}, {"Si", 28, 28.0855f}, {"P", 31, 30.974f}, {"S", 32, 32.066f}, {"Cl", 35, 35.453f}, {"Ar", 40, 39.948f},
    {"K", 39, 39.098f}, {"Ca", 40, 40.078f}, {"Sc", 45, 44.956f}, {"Ti", 48, 47.88f}, {"V", 51, 50.942f}, {"Cr", 52, 51.996f},
    {"Mn", 55, 54.938f}, {"Fe", 56, 55.845f}, {"Co", 59, 58.933f}, {"Ni", 58, 58.693f}, {"Cu", 63, 63.546f}, {"Zn", 64, 65.39f},
    {"Ga", 69, 69.723f}, {"Ge", 74, 72.61f}, {"As", 75, 74.922f}, {"Se", 80, 78.96f}, {"Br", 79, 79.904f}, {"Kr", 84, 83.8f},
    {"Rb", 85, 85.468f}, {"Sr", 88, 87.62f}, {"Y", 89, 88.906f}, {"Zr", 90, 91.224f}, {"Nb", 93, 92.906f}, {"Mo", 98, 95.94f},
    {"Tc", 99, 98.906f}, {"Ru", 102, 101.07f}, {"Rh", 103, 102.906f}, {"Pd", 106, 106.42f}, {"Ag", 107, 107.868f}, {"Cd", 114, 112.411f},
    {"In", 115, 114.82f}, {"Sn", 118, 118.71f}, {"Sb", 121, 121.76f}, {"Te", 130, 127.6f}, {"I", 127, 126.9f}, {"Xe", 132, 131.29f},
    {"Cs", 133, 132.91f}, {"Ba", 138, 137.33f}, {"La", 139, 138.91f}, {"Ce", 140, 140.12f}, {"Pr", 141, 140.91f}, {"Nd", 142, 144.24f},
    {"Pm", 145, 146.92f}, {"Sm", 147, 150.36f}, {"Eu", 152, 151.97f}, {"Gd", 158, 157.25f}, {"Tb", 159, 158.93f}, {"Dy", 162, 162.5f},
    {"Ho", 165, 164.93f}, {"Er", 166, 167.26f}, {"Tm", 169, 168.93f}, {"Yb", 174, 173.04f}, {"Lu", 175, 174.97f}, {"Hf", 180, 178.49f},
    {"Ta", 181, 180.95f}, {"W", 184, 183.85f}, {"Re", 187, 186.21f}, {"Os", 192, 190.2f}, {"Ir", 193, 192.22f}, {"Pt", 195, 195.08f},
    {"Au", 197, 196.97f}, {"Hg", 202, 200.59f}, {"Tl", 205, 204.38f}, {"Pb", 208, 207.2f}, {"Bi", 209, 208.98f}, {"Po", 209, 208.982f},
    {"At", 210, 209.99f}, {"Rn", 222, 222.02f}, {"Fr", 223, 223.02f}, {"Ra", 226, 226.03f}, {"Ac", 227, 227.03f}, {"Th", 232, 232.04f},
    {"Pa", 231, 231.04f}, {"U", 238, 238.03f},
}};


// The symbol of element z in one of its three recognised forms, blank-padded to 2.
std::string symbol_form(int z, int form) {
    // Form 0 is all upper case, form 1 all lower case and form 2 the spelling of the table. "SI",
    // "si" and "Si" therefore match, but "sI" does not, and "CO" is read as cobalt.
    std::string s = element_entry(z).symbol;
    s.resize(2, ' ');
    for (std::size_t i = 0; i < 2; ++i) {
        if (form == 0) s[i] = ascii_upper(s[i]);
        if (form == 1) s[i] = ascii_lower(s[i]);
    }
    return s;
}

// The argument must be padded to two characters, as the table forms are. A blank symbol matches
// nothing and gives -1.
int lookup_symbol(const std::string& symbol) {
    for (int z = 1; z <= kElementCount; ++z)
        for (int form = 0; form < 3; ++form)
            if (symbol == symbol_form(z, form)) return z;
    return -1;
}

// The isotope of element z whose mass lies within 0.3 of the mass number a, from the mass
// line of z in "ridoda.dat"; the mass number itself when none does.
float isotope_mass(const Vlkcom& v, int z, int a) {
    const float m = tabulated_isotope_mass(v, z, a);
    // A result of 0 can only mean that no isotope was found, because ID rejects a mass number of 0
    // before it gets here.
    return m > 0.0f ? m : static_cast<float>(a);
}

}  // namespace

float tabulated_isotope_mass(const Vlkcom& v, int z, int a) {
    const auto path = install_file(v, "ridoda.dat");
    std::ifstream in(path);
    if (!in) fatal_missing_install_file(v, " Can't find RIDODA.DAT. Is it in the right directory? Is the path OK?");
    std::string line;
    int line_number = 0;
    for (; line_number < 2 * z; ++line_number) {
        if (!std::getline(in, line)) {
            fatal("Error reading " + path.string() + ", line " + std::to_string(line_number + 1) +
                  ": end of file before the isotopes of element " + std::to_string(z));
        }
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (int j = 0; j < 6; ++j) {
        const float m = read_fixed_float(line, 6 + 12 * j, 12, 5, path.string(), line_number);
        // Mass numbers are whole units apart, so a margin of 0.3 cannot confuse neighbouring
        // isotopes.
        if (std::fabs(m - static_cast<float>(a)) < 0.3f) return m;
    }
    return 0.0f;
}

std::string standard_particle_name(std::string_view word) {
    std::string name(word.substr(0, 5));
    if (name == "d" || name == "D") name = "2H";
    if (name == "t" || name == "T") name = "3H";
    STANDARD(name);
    return name;
}

// at() throws for an index outside the table, which includes z = 0 for the neutron and -1 for an
// unknown name.
const ElementEntry& element_entry(int z) { return kElements.at(static_cast<std::size_t>(z - 1)); }

void ID(const Vlkcom& v, std::string& name, std::string& symbol, int& z, float& mass, int& a) {
    std::string n = fmt::trim(std::string_view(name).substr(0, 5));
    if (n == "d" || n == "D") name = n = "2H";
    if (n == "t" || n == "T") name = n = "3H";

    // Handled before the symbol lookup, which has no entry for the neutron. The symbol becomes a
    // single letter, so "NN" gives "N " just as nitrogen does, and only z = 0 tells them apart.
    if (n == "nn" || n == "NN" || n == "Nn" || n == "nN") {
        symbol = std::string(1, n[0]) + " ";
        z = 0;
        mass = 1.0f;
        a = 1;
        return;
    }

    // A leading mass number, then the symbol.
    std::size_t k = 0;
    while (k < n.size() && n[k] >= '0' && n[k] <= '9') ++k;
    a = 0;
    if (k == n.size()) {
        symbol = "  ";
    } else {
        // Only two characters are taken: "15N" gives a = 15 and "N ", while "Si28" gives plain
        // silicon and its 28 is ignored.
        symbol = n.substr(k, 2);
        symbol.resize(2, ' ');
        // At least one of the five characters is not a digit here, so the number has at most four
        // digits and cannot overflow.
        if (k > 0) a = std::stoi(n.substr(0, k));
    }
    const bool plain_element = k == 0;

    z = lookup_symbol(symbol);
    // A mass number of 0 ("0Si") names no isotope; it would otherwise take the mass 0 of an
    // empty field of the isotope table into the kinematics.
    if (!plain_element && a == 0) z = -1;
    if (z < 0) {
        mass = 0.0f;
        a = 0;
        return;
    }
    if (plain_element) {
        a = element_entry(z).a;
        mass = element_entry(z).mass;
    } else {
        mass = isotope_mass(v, z, a);
    }
}

bool is_element_name(const Vlkcom& v, std::string_view word) {
    const std::string trimmed = fmt::trim(word);
    // ID would silently cut a longer word to five characters, so it is refused first.
    if (trimmed.empty() || trimmed.size() > 5) return false;
    std::string name = trimmed, symbol;
    int z = 0, a = 0;
    float mass = 0.0f;
    ID(v, name, symbol, z, mass, a);
    if (z < 0) return false;
    if (name != trimmed || z == 0) return true;  // d, t (rewritten as 2H, 3H) and the neutron
    const std::size_t digits = trimmed.find_first_not_of("0123456789");
    // A recognised symbol guarantees a non-digit, so digits is a valid position. "28Si" has 2 + 2
    // = 4 characters and passes; "HfO2" has 4 against 0 + 2 and fails.
    return trimmed.size() == digits + fmt::trim(symbol).size();
}

}  // namespace vlk
