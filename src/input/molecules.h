// Molecules of a sample: each molecule text of the structure file split into sub-molecules,
// elements and stoichiometries, with the densities and sub-molecule fractions it gives, the
// lists of the numbers marked "?" for fitting, and the element list of the sample.
//
// Grammar of a molecule text (words separated by blanks or tabs):
//   Si                      one element
//   Si 2.33                 one element and the atomic density (1e22 at/cm3)
//   Si 1 O 2                element and stoichiometry pairs
//   Si 1 O 2 6.6            pairs, then the density
//   ( Si 1 O 2 ) 0.3 ( Al 2 O 3 ) 0.7    sub-molecules, each followed by its fraction
// A blank stands after each "(", before each ")" and after each ")". A number written
// "?x2" (any second character) is fitted, starting from 2; a stoichiometry "?" alone is
// fitted starting from 1. In pairs, "d" and "t" are the isotopes 2H and 3H.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Builds, from molname(1..nmols) and the formula molecule of the structure file:
// nsubmol, flag_submol, nelsubmol, molcomp_name, molcomp, molcomp_el, molsubcomp,
// moldens, flag_moldens_calc, the fit lists of molecule_fit_list, nels and el_name (the
// elements of the formula molecule get entries of their own, marked in el_formula).
// Fills mol_order when flag_newbag is set. Ends the run on a malformed molecule text or
// on an element name that ID does not know, naming the element and the structure file.
void MAKEMOLS(Vlkcom& v);

}  // namespace vlk
