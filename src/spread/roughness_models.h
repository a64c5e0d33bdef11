// Roughness models: the extra variance (keV^2) of the energy of particles coming from each
// point of the depth grid that an imperfect layer stack gives. Each model has an exit-side
// variant (detected energy of element iel, into depth_slab.rough2(., iel), up to the
// element's last point less one) and a beam-side variant (beam energy, into
// depth_slab.de_rough2, up to nslab - 1).
//
//   1  layer roughness: thickness spread roughpar(1, L) of each layer (1e15 at/cm2)
//   4  interfacial roughness: roughpar(1, L) of the interface below layer L
//   6  density variation: relative density spread roughpar(1, L)
//   2  roughness by angle roughpar(2, 1) (radians)
//   3  lateral length: amplitude roughpar(3, 1) and lateral length roughpar(3, 2) (nm)
//   5  interdiffusion: as 3 without the angles
//
// Models 1, 4 and 6 assign points 1..n; models 2, 3 and 5 add to what is there.
//
// Each runs in an evaluation, on its view, for its spectrum ev.g: it reads the set-up and
// the model and writes the work's depth grid only.
#pragma once

#include "datamodel/spectrum_evaluation.h"

namespace vlk {

void ROUGH_1(const SpectrumEvaluation& ev, int iel);
void ROUGH_4(const SpectrumEvaluation& ev, int iel);
void ROUGH_6(const SpectrumEvaluation& ev, int iel);
void ROUGH_2(const SpectrumEvaluation& ev, int iel);
void ROUGH_3(const SpectrumEvaluation& ev, int iel);  // model 3, or 5 when rough_model(5) is on

void DE_ROUGH_1(const SpectrumEvaluation& ev);
void DE_ROUGH_4(const SpectrumEvaluation& ev);
void DE_ROUGH_6(const SpectrumEvaluation& ev);
void DE_ROUGH_2(const SpectrumEvaluation& ev);
void DE_ROUGH_3(const SpectrumEvaluation& ev);

}  // namespace vlk
