// Molecule texts of the structure file: compound names looked up in the installation's
// compound list "compound.dat", and molecule texts without blanks for comparison with the
// names written in geometry files and results.
#pragma once

#include <string>
#include <string_view>

#include "datamodel/vlkcom.h"

namespace vlk {

// When `name` (its indent and trailing blanks ignored, letter case ignored) is the whole name of an entry
// of "compound.dat", replaces it by the entry's definition in the molecule syntax: " c1 a1
// c2 a2 ... cn an d" (component names and amounts, then the atomic density, each item
// preceded by one blank, as written in the file, at most 132 characters). Otherwise, and
// when the file is missing, leaves it unchanged. The shared input line is kept; the word
// list is left changed when a compound was found. A count, component or density line that
// cannot be read, or a file that ends inside an entry, ends the run naming the file.
//
// Layout of "compound.dat", entry after entry: the name between two enclosing characters
// (quotes), the number n of components (free form), n lines of a quoted component name
// and its amount, a line with the density (1e22 at/cm3).
void CHECK_COMPOUND(Vlkcom& v, std::string& name);

// A molecule text as MOLBLANK leaves it, without blanks and tabs (its words, as the word
// splitter finds them in the first 132 characters, joined), for a writer that prints the
// normalised text and leaves the set-up's texts as they are.
std::string molecule_text_without_blanks(std::string_view text);

// Removes every blank and tab from molname(1..nmols), for the stopping reader that compares
// them with the molecule words of a geometry file, and after a sample's result files (see
// WRITE). Leaves the shared input line and word list changed. No simulation reads the names.
void MOLBLANK(Vlkcom& v);

}  // namespace vlk
