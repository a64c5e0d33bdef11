// The beam particles that an ERDA sample scatters towards the detector and that cross the
// detector's stopping foil: single scattering of the beam on every element, binned by the
// energy leaving the sample and carried through the foil's first layer.
#pragma once

#include "dscatt/ds_work.h"

namespace vlk {

// Adds the scattered beam that crosses the stopping foil of the current ERDA spectrum to
// the energy bins w.bins; nothing when the beam is neither helium nor of the recoil's
// element.
void DS_ERDA_FOIL(Vlkcom& v, DsWork& w);

}  // namespace vlk
