// Beam energies of the resonance-profiling spectra: their data files hold one point per
// line, beam energy (keV) first and yield second.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// For every resonance-profiling spectrum g of sample v.isample (is_nrp): e0_nrp(g, 1..
// nch_orig(g)) from the first number of each line of its data file, in file order, and
// emaxnrp(g) their largest (the most negative float when there are none). Runs after the
// second allocation block, which sized e0_nrp by the counts of the channel-count pre-read.
// A data file of one point or more that cannot be opened, or a line that does not read,
// ends the run. Leaves
// v.iong at ngeom + 1.
void GET_E0_NRP(Vlkcom& v);

}  // namespace vlk
