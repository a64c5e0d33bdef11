// Element and isotope names: "Si", "SI", "si" name silicon with its natural mass; "15N"
// names an isotope, whose mass comes from the isotope table "ridoda.dat" of the
// installation folder; "d" and "t" stand for 2H and 3H; "nn" is the neutron.
#pragma once

#include <string>
#include <string_view>

#include "datamodel/vlkcom.h"

namespace vlk {

inline constexpr int kElementCount = 92;

struct ElementEntry {
    const char* symbol;  // capitalised: "H", "He", ...
    int a;               // nominal mass number
    float mass;          // amu
};

// The built-in table, Z = 1..92.
const ElementEntry& element_entry(int z);

// A particle or element word as names are kept: its first 5 characters, "d"/"D" and
// "t"/"T" written as 2H and 3H, then in standard case (first letter upper case).
std::string standard_particle_name(std::string_view word);

// Looks a name up. `name` (at most 5 characters, trailing blanks ignored) is rewritten
// to "2H" when it is "d" or "D" and to "3H" when it is "t" or "T". On return `symbol` is
// the two-character symbol as split off (letter case of the input, blank-padded), z the
// atomic number (0 for the neutron, -1 when the name is not recognised), mass in amu and
// a the mass number (both 0 when not recognised). Isotope names read "ridoda.dat".
void ID(const Vlkcom& v, std::string& name, std::string& symbol, int& z, float& mass, int& a);

// The mass (amu) of isotope a of element z as the isotope table "ridoda.dat" holds it (to
// 1e-6 u), within 0.3 of a; 0 when the table does not hold that isotope (ID then gives the
// mass number itself).
float tabulated_isotope_mass(const Vlkcom& v, int z, int a);

// Whether `word` (trailing blanks ignored) is, as a whole, a name that ID recognises: an
// optional mass number and a symbol with nothing after it, "d", "t" or the neutron. ID
// reads only the symbol it splits off, so the formula "HfO2" would be hafnium to it; a
// reader that takes element names from the input asks this instead.
bool is_element_name(const Vlkcom& v, std::string_view word);

}  // namespace vlk
