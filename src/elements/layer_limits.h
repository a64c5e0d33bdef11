// Limits of the layer structure that every change of a layer's composition must respect.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Raises atconc(imol, ilay) to 0 when negative, then divides the concentrations of all
// nmols molecules of layer ilay by their sum (each becomes 1/nmols when the sum is 0).
// With inclusions, brings fvol_sphere(ilay) into 0..1 with a console message.
void LIMIT2(Vlkcom& v, int imol, int ilay);

}  // namespace vlk
