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

// The same for spectrum g with the product coefficient anra and the squared sine of the
// scattering angle sithsq.
float reaction_cm2lab_factor(const GeometrySetup& gs, int g, float anra, float sithsq, float e_kev);

// The factor CM2LAB_NONRUTCS multiplies a value at e_kev of element iel in spectrum g by,
// at the angle of the kinematic tables `derived` (anra: the product coefficient of a
// reaction at that angle): backscattering, recoils and reactions as above, 1 otherwise.
float cm2lab_factor(const SampleSetup& setup, const DerivedTables& derived, int iel, int g, float anra,
                    float e_kev);

// The backscattering factor of element iel in spectrum g at the angle of `derived`.
float backscattering_cm2lab_factor(const SampleSetup& setup, const DerivedTables& derived, int iel, int g);

// MB2RR's divisor of element iel in spectrum g at the angle of `derived`: the Rutherford
// cross section of the first isotope times E^2 (e 1e21 sigfact).
float mb_to_ratio_divisor(const DerivedTables& derived, int iel, int g);

// A value y (mb/sr) at e_kev as a ratio to Rutherford, with MB2RR's divisor; 0 where there
// is no Rutherford cross section (the isotope cannot reach the angle).
float mb_to_ratio(float y, float e_kev, float divisor);

}  // namespace vlk
