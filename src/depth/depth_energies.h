// Beam and detected energies of the depth grid of a spectrum: the mean beam energy at
// every depth point (EIN), the energy with which each detected element's particles from
// every point reach the detector (eout_el), the deepest useful point per element
// (last_point) and the grid shortened to what the beam and the particles can use.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Energies of the grid of spectrum v.iong (built by LAYERM).
void EDOUT(Vlkcom& v);

// The element range el_first..el_last of spectrum g's technique and its detected-energy
// limit.
struct DetectedRange {
    int first = 1;
    int last = 0;
    float e_low = 0;
};
DetectedRange detected_range(const Vlkcom& v, int g);

}  // namespace vlk
