// Cross sections with sharp structure averaged over the beam energy distribution of a
// depth point: the beam there has straggled, so the yield of the point must not take the
// cross section at the mean beam energy alone, and the detected particles of the different
// beam energies leave with different energies.
#pragma once

#include "datamodel/spectrum_evaluation.h"

namespace vlk {

// For depth point j of element el in spectrum g (EIN and eout_el(j, el) from the
// kinematics already set): averages the element's cross section over the Gaussian beam
// energy distribution of the slab below the point (spread from the element's spread table,
// searched forward from row pos, which is updated), and writes the correction factor
// res_nonrutcs(el, j, g) that the yield mapping multiplies in and the cross-section-
// weighted detected energy eout_el(j, el). A spread of 0 or no spread table leaves the
// point unaveraged (factor 1, detected energy unchanged). A mean energy above the beam
// energy and its change amplitude writes the dump "e.dat" and carries on.
void RESONANCE(const SpectrumEvaluation& ev, int j, int el, int& pos);
void RESONANCE(Vlkcom& v, int g, int j, int el, int& pos);

// The resonance step of the detected-energy loops of EDOUT at point j of element el:
// RESONANCE when the element's resonance averaging is active and the spread tables are
// ready; factor 1 when it is active without them.
inline void resonance_point(const SpectrumEvaluation& ev, int j, int el, int& pos) {
    if (!ev.setup.xsec_table.res_active(el, ev.g)) return;
    if (ev.work.simulation.spread_ready) RESONANCE(ev, j, el, pos);
    else ev.work.depth_slab.res_nonrutcs(el, j, ev.g) = 1.0f;
}

}  // namespace vlk
