// Projection of one double-scattering path (first event in slab k on element i1, travel
// along direction j, second event on element i2 anywhere along the path) onto the channels
// of the spectrum, with the path-length cut-off that suppresses paths hardly longer than a
// single-scattering path.
#pragma once

#include "dscatt/ds_work.h"

namespace vlk {

// Weight of the path-length cut-off for the path ratio r (double over single scattering):
// 0 inside the window 0.969838..1.0311, 1 at and beyond the cut-off ratio co (or 1/co),
// a linear ramp between.
float ds_path_cut_factor(float r, float co);

// Adds the counts of the path loaded in path.slab_atoms and path.eout_iso (points 1..m + 1,
// m = nsub_el(i1)), with the first-event factor path.yield, to out (energy bins
// 1..kDsBins). Bin b receives the second events whose detected energies lie between
// (b - 1) w.bin_width and b w.bin_width.
void EXPAND_DS(const Vlkcom& v, const DsWork& w, DsPath& path, int k, int i1, int i2, int j, DsCounts& out);

// The SigmaCalc ratio of element el on leg `leg` at energy e (keV) and scattering angle
// `angle` (radians): bilinear in angle and energy, the end rows and columns beyond the
// table.
float CALC_SIGMACALC(const Vlkcom& v, int g, float e, float angle, int el, int leg);

}  // namespace vlk
