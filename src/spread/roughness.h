// The roughness driver: evaluates the sample's roughness models and inclusion terms on the
// depth grid of the current spectrum and folds their variances into the rows of its
// energy-spread tables. The rows with roughness go into the work record (depth_slab:
// rough_row2, rough_fwhm, rough_beam_sigma, marked by rough_spectrum and rough_rows_on),
// where the depth convolution and the resonance averaging take them; the tables keep the
// straggling, so that a synthesis depends only on the set-up and the model it is given.
#pragma once

#include "datamodel/spectrum_evaluation.h"

namespace vlk {

// For spectrum g: nothing when the sample has no roughness or inclusions; else the
// energies of the depth grid (EDOUT), the beam-side variance de_rough2 and, for every
// element of the technique whose spread is computed, ROUGH_S. It runs in every evaluation
// whose spectrum has its spread computed, reads the set-up, the model and the derived
// spread tables, and writes the evaluation's work only. The state's form makes the view.
void ROUGHNESS(const SpectrumEvaluation& ev);
void ROUGHNESS(Vlkcom& v, int g);

// Exit-side variance rough2(., iel) of element iel and its merge into the element's rows.
void ROUGH_S(const SpectrumEvaluation& ev, int iel);

}  // namespace vlk
