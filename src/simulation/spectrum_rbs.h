// The backscattering or recoil spectrum of spectrum g, channel by channel, from the
// depth grid that LAYERM has just built: background, the yield of every isotope of every
// element, the multiple-scattering correction polynomial, the detector resolution, the
// detector efficiency and, when asked, Poisson noise.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

void SPCTRM(Vlkcom& v, int g);

// The nuclear reaction spectrum of spectrum g: background plus the reaction yield of
// the first isotope of its reaction element nr_el, resolution, efficiency and noise.
// Returns true when the detected energy of the reaction element changes direction with
// depth (no depth profile can be derived from such a spectrum).
bool SPCTRM_NRA(Vlkcom& v, int g);

}  // namespace vlk
