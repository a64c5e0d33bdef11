// Nuclear stopping by the ZBL universal formula, as the foil set-up uses it. It belongs to
// the stopping-power code; this is its declaration for the callers outside it.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// s = nuclear stopping, eV/(1e15 at/cm2), of the ion of leg ipart (1 beam, 2 detected
// particle) of spectrum v.iong in element iel (extended element index) at e keV.
void ZBL_SN(Vlkcom& v, float& s, int iel, float e, int ipart);

}  // namespace vlk
