// The beam removed by the first events of double-scattering trajectories: slab by slab,
// the ions scattered into the used directions of the grid, and the fraction of the beam
// still present at each slab.
#pragma once

#include "dscatt/ds_work.h"

namespace vlk {

// Fills trans(2..nslab - 1); where the beam is used up at slab k, nslab becomes k - 1.
void PARTICLE_LOSS(const Vlkcom& v, DsWork& w);

}  // namespace vlk
