// One pass of the double-scattering sum of a spectrum: the first-event slab grid with the
// beam's energies, the direction grid, and for every slab, direction and allowed element
// pair the path between the events projected onto the channels.
#pragma once

#include "dscatt/ds_work.h"

namespace vlk {

// Builds the first-event grid (slabs 2..grid_end - 1, step xdmin_ds * sublayer_step /
// cinc, at most max_slabs; where the slabs at the step would run out above the depth at
// which the beam falls to the spectrum's lowest energy, the thick layers get larger slabs so
// that the grid reaches it), its paths and beam energies, and sets nslab. True when the
// grid was cut at max_slabs before the sample's bottom with the beam at its end still above
// that energy.
bool build_slab_grid(const Vlkcom& v, DsWork& w);

// Prepares the direction grid and its tables for the layer of slab k (reshaped towards
// grazing in the "precise" modes).
void GEOM_DS(const Vlkcom& v, DsWork& w, int k);

// Adds the pass set in w (process, element ranges, ipart) into the energy bins w.bins, the
// directions of each slab in threads (VLK_THREADS, see platform/thread_count.h). Records in
// w.progress_slab every tenth slab summed and in w.last_slab the last one.
void DOUBLE_SCATT_CALC(Vlkcom& v, DsWork& w);

// Adds the paths from slab k along direction j, for every allowed element pair, to out;
// nothing for a direction that is not used.
void sum_direction(const Vlkcom& v, const DsWork& w, DsPath& path, int k, int j, DsCounts& out);

// The progress figure after slab k of a sum whose last slab is `last` (slabs 2..last are
// summed): the share of them done, (k - 1) / (last - 1), in per cent; exactly 100 at the
// last slab.
float ds_progress(int k, int last);

}  // namespace vlk
