// The yield of one isotope of one element put onto the channels of spectrum g, from
// the isotope's atoms per slab (depth_slab.slab_atoms) and detected energies per point
// (depth_slab.eout_iso): channel by channel (EXPAND) or slab by slab (EXPANDAUTOL). Both
// add into channel_work.counts; p is charge x solid angle x Rutherford factor of the
// isotope, e and i the element and isotope.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

void EXPAND(Vlkcom& v, int g, float p, int e, int i);
void EXPANDAUTOL(Vlkcom& v, int g, float p, int e, int i);

// The nuclear-reaction yield of isotope i of element e, slab by slab: p x mean reaction
// cross section (mb/sr) over each piece x the piece's atoms; depth-spread elements go
// through the reaction depth convolution.
void EXPANDNR(Vlkcom& v, int g, float p, int e, int i);

}  // namespace vlk
