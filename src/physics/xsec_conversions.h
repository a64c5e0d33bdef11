// Unit and frame conversions of a tabulated cross section, in place on the values
// ynr(1..nxnr, iel, iong) of element iel in the current spectrum; the energies (keV) stay.
// The simulation wants laboratory differential cross sections: ratios to Rutherford for
// backscattering and recoils, mb/sr for reactions.
//  - TOTAL2DIFF_NONRUTCS: total (mb) to isotropic differential (mb/sr), y/(4 pi).
//  - CM2LAB_NONRUTCS: centre of mass to laboratory, by the technique of the spectrum:
//    backscattering K (M1 + M2)^2 / (M1 M2 sqrt((M2/M1)^2 - sin^2 theta)), the same for
//    every energy; recoils 4 |cos phi|; reactions the Jacobian of the two-body reaction
//    at each energy. Where the angle cannot be reached the value becomes 0.
//  - MB2RR: mb/sr to a ratio to the Rutherford cross section of the element's first
//    isotope, e 1e21 sigfact / E^2 mb/sr at E keV.
// A table without points is left as it is.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

void TOTAL2DIFF_NONRUTCS(Vlkcom& v, int iel);
void CM2LAB_NONRUTCS(Vlkcom& v, int iel);
void MB2RR(Vlkcom& v, int iel);

// The laboratory-over-centre-of-mass factor of a reaction cross section at beam energy
// e_kev for spectrum iong (0 where the detected particle cannot reach the angle).
float reaction_cm2lab_factor(const Vlkcom& v, float e_kev);

}  // namespace vlk
