// Extra slabs of the depth grid where a tabulated cross section may change sharply: a grid
// point at every depth where the beam energy equals an energy of an element's table, and
// for resonance profiling no slab that costs the beam more than half the resonance width.
#pragma once

#include "datamodel/spectrum_evaluation.h"

namespace vlk {

// Refines the grid of spectrum g (built by LAYERM, energies by EDOUT) and leaves the
// energies of the refined grid computed, all in the evaluation's work. The state's form
// makes the view.
void LAYERMAUTO(const SpectrumEvaluation& ev);
void LAYERMAUTO(Vlkcom& v, int g);

}  // namespace vlk
