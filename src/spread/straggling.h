// The energy-spread tables of a spectrum: for every element whose spread is computed, the
// variance of the detected energy against depth (beam spread, straggling in and out,
// absorber foil, detector resolution), on the depth grid rebuilt for the purpose.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Rebuilds the depth grid and the tables of spectrum g (once per beam energy of a
// resonance-profiling scan, keeping the beam spread per depth of each).
void STRAGGLING(Vlkcom& v, int g);

// One pass of STRAGGLING at the beam energy of spectrum g (beam_energy: the scan point's
// during a resonance scan).
void STRAGGLING_CALC(Vlkcom& v, int g);

}  // namespace vlk
