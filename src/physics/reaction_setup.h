// The element of interest of reaction, resonance-profiling and depth-profile spectra, and
// the kinematic coefficients of a nuclear reaction.
//
// The element is found by its mass: the geometry file must name it as the structure file
// does (an isotope name in one and the natural element in the other do not match). When
// several structure elements have the mass, the last one is taken.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Reaction spectrum v.iong: the coefficients anra, bnra, cnra of the product energy
//     E3 = 1000 (anra sqrt(E/1000) + sqrt(anra^2 E/1000 + bnra + cnra E/1000))^2  keV
// for beam energy E keV (the two-body formula of the reaction with Q value qnra at the
// detector angle of coth), and the reaction element nr_el. Ends the run when the target
// nucleus is not a structure element, and when a helium-3 beam meets a reaction element
// other than deuterium that has no cross-section file (the only built-in cross section of
// a helium-3 beam is D(3He,p)4He).
void INITNRA(Vlkcom& v);

// Resonance-profiling spectrum: nr_el, the element of the resonance nucleus mnra(g, 2).
// With a roughness or inclusion model on, warns (log and console) that the curve is
// simulated without their energy spread.
void INITNRP(Vlkcom& v);

// Depth-profile spectrum: sims_el, the element of the detected particle's mass.
void INITSIMS(Vlkcom& v);

}  // namespace vlk
