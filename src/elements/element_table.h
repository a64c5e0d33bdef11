// The element table of a sample: symbol, atomic number and mass of every structure-file
// element, its data from the installation folder, and the isotopes it is simulated with.
//
// Extended element index: 1..nels the structure-file elements (el_name, in order of first
// appearance), nels+1..nelstot_final the elements that only the geometry files name, then one
// pseudo-element per molecule. BUFFERS and ISOTOPES fill range 1; the geometry reader fills
// range 2 through ID and DATAIN.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Reads "isotopes.dat" into v.installation.isotope_line(1..92); then for every element
// i = 1..nels of the current sample: ID(el_name(i)) gives el_symbol(i), z2(i) and m(i);
// flag_isotope(i) is set when the name is not the bare symbol (an isotope such as 28Si or 2H,
// or the neutron); DATAIN loads the element's data once for every spectrum of the sample with
// that spectrum current (v.iong is restored afterwards).
// Stops the run when "isotopes.dat" is missing or has fewer than 93 lines, and when an element
// name is neither an element nor an isotope.
void BUFFERS(Vlkcom& v);

// The isotopes each element i = 1..nels is simulated with: nisot(i), MIST(i, 1..nisot(i)) and
// ABUN(i, 1..nisot(i)) (summing to 1).
//   - isotopic_distribution off, or the element named as one isotope (flag_isotope): one
//     isotope of mass m(i);
//   - otherwise the natural isotopes of positive abundance (ISMASS, ISABUN) in file order,
//     their abundances divided by their sum. An element without natural isotopes (Tc, Pm, Po,
//     At, Rn, Fr, Ra, Ac) is simulated with its mean mass m(i) as one isotope, and a message
//     says so.
void ISOTOPES(Vlkcom& v, bool isotopic_distribution);

}  // namespace vlk
