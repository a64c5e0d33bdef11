// Allocation and release of the per-sample arrays (listed in datamodel/sample_arrays.h).
// ALLOC_VARS calls the two blocks once per sample; DEALLOC_VARS releases everything at the
// end of the sample, so that the next sample starts from the initial values with arrays
// shaped by its own counts.
#pragma once

#include "datamodel/sample_arrays.h"
#include "datamodel/vlkcom.h"

namespace vlk {

// First block: every array of the detector, foil, kinematic, element, layer, molecule,
// stopping, snapshot, pile-up, cross-section, spread, window, flag, name and PIXE groups,
// sized by ngeom(isample), nels, nmols, nelstot_final and the fixed maxima. Sets
// nprf_start to 0.
void ALLOC_VARS_1(Vlkcom& v);

// Second block, after the grid sizes are final: spectra, depth grid, the element tables at
// their final size nelstot_final+nmols (replacing those of the first block, values not
// kept), stopping, cross-section, straggling, depth and response tables, Markov-chain
// tables and the work vectors. The resonance-profiling tables are allocated only when
// nrp_ndepth > 0, the latent-variable tables only when flag_newbag is set on entry (the
// caller decides it with CHECK_FLAGNEWB right before this block). Leaves flag_newbag false.
void ALLOC_VARS_2(Vlkcom& v);

// Releases every per-sample array that is allocated, conditional groups included, and
// leaves flag_newbag false. Safe to call when some or none of the arrays exist.
void DEALLOC_VARS(Vlkcom& v);

}  // namespace vlk
