// The backscattering or recoil spectrum of spectrum v.iong, channel by channel, from the
// depth grid that LAYERM has just built: background, the yield of every isotope of every
// element, the multiple-scattering correction polynomial, the detector resolution, the
// detector efficiency and, when asked, Poisson noise.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

void SPCTRM(Vlkcom& v);

}  // namespace vlk
