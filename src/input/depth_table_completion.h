// Completion of an energy-spread table that was read rather than computed (a straggling
// file or an outside depth program). The readers of those tables call
// it, so it lives here, below the energy-spread calculation that it belongs with.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Completes the raw table of element iel of spectrum g (entry 1 energies, entry 3
// FWHMs, de_depth index 2 beam variances, depth_npts rows): extends it by rows, fills the
// FWHM entry, turns entry 3 into a variance, fills the beam-spread standard deviation and
// separates equal neighbouring energies (and depths for an outside program's table).
void MAKEMOREDEPTH(Vlkcom& v, int g, int iel);

}  // namespace vlk
