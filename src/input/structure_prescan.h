// Sizing pre-scan of the structure file: the number of molecules and the distinct element
// names of their texts, read before any per-sample array exists so that the arrays over
// the elements and molecules can be sized.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "datamodel/vlkcom.h"
#include "input/molecule_text.h"

namespace vlk {

// Reads structure_file(isample): nmols as written (an inclusion entry counted), and the
// element names of the molecule texts (compound names replaced through CHECK_COMPOUND) into
// el_name(1..nels), in order of first appearance; the other entries of el_name are cleared.
// Sets flag_sphere, flag_cylinder, flag_formula and formula_mol. The names are the ones the
// molecule builder MAKEMOLS later gives the same texts, so nels is exactly its count: the
// elements of the formula molecule get entries of their own, an inclusion entry names none,
// and "d"/"t" become 2H/3H where MAKEMOLS turns them so (element-stoichiometry pairs).
// Ends the run when the file cannot be read up to its last molecule, on an inclusion entry
// that is not the last one, on an element name of more than 5 characters, on a malformed
// sub-molecule group and when the names exceed the 92 entries of el_name.
void MAKEMOLS_ALLOC(Vlkcom& v);

// The element names of a molecule text in text order, picked by the molecule grammar of
// the builder (input/molecule_text.h), so that both list the same names. Before, the words
// of the text are checked for the groups the sizing cannot take: the run ends on a word
// beginning with "(" without a word beginning with ")" at least two words later, and on a
// group of three words between its brackets; `where` (the file and line) is added to the
// message. Changes v.input.
std::vector<MoleculeName> molecule_element_words(Vlkcom& v, const std::string& text,
                                                 std::string_view where = {});

}  // namespace vlk
