// The depth grid of a spectrum: the sample cut into thin slabs from the surface down.
// Entry 1 is the surface entry (layer 0), entries 2..nslab-1 the slabs, entry nslab the
// closing entry (zero thickness after a complete layer, the last slab when the grid is
// capped at inlays). Point k is the top of slab k; point 2 is the surface.
#pragma once

#include "datamodel/spectrum_evaluation.h"

namespace vlk {

// Builds the grid of spectrum g from the layers' thicknesses and compositions (the element
// fractions of the work) into the evaluation's work; in formula mode also the layers'
// subdivided slab ranges (depth_slab.formula_layer, roi_reallayer_formula). The slabs are
// the spectrum's sublayer step thick (in the beam's direction), times `step_factor`.
void LAYERM(const SpectrumEvaluation& ev, float step_factor = 1.0f);
void LAYERM(Vlkcom& v, int g, float step_factor = 1.0f);

}  // namespace vlk
