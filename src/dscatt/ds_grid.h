// Equal-area grids of directions on the unit sphere: np directions in nc rings of polar
// angle, each ring holding a count proportional to its solid angle, so that every
// direction stands for about 4 pi / np; a grazing variant moves directions towards the
// surface plane with compensating weights, and a reshaped grid gives its middle ring (the
// directions nearly parallel to the surface) a prescribed angular width.
#pragma once

#include "dscatt/ds_work.h"

namespace vlk {

// Number of rings of a grid of np directions (always odd), np taken within 100..5000 as
// ANGLES_DS_INI takes it.
int ds_ring_count(int np);

// Builds the grid of np directions into w (theta, phi, the ring tables, wdir = 1 and the
// ring weights wring); np above 5000 is lowered to 5000, np below 100 (none of the "ds"
// forms gives one) raised to 100, and the count used returned in w.np. With `grazing`
// the outer rings give half their directions to the three central ones. Ends the run with
// "np.ne.np_c_cum(nc)" when the ring counts do not add up.
void ANGLES_DS_INI(DsWork& w, int np, bool grazing);

// Reshapes the last grid so that its middle ring spans the polar band of width `width`
// (radians) around 90 degrees, the other rings' areas scaled to keep 4 pi; sets wdir to the
// area ratios and moves the polar angles. The ring counts, azimuths and ring_area stay.
void ANGLES_DS_INI_GRAZING(DsWork& w, float width);

}  // namespace vlk
