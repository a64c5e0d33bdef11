// Nuclear stopping by the ZBL universal formula, and the correction of a finished
// electronic stopping table for an effective charge of the ion given in a file.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// The ZBL universal nuclear stopping (eV/(1e15 at/cm2)) of an ion (z1, m1) in a target
// (z2, m2) at energy e (keV). 0 for a neutral particle, a target without charge and at
// energies per amu below 1e-10 keV.
float zbl_nuclear(float e, int z1, float m1, int z2, float m2);

// The same for the ion of leg ipart of the current spectrum in element iel.
void ZBL_SN(Vlkcom& v, float& s, int iel, float e, int ipart);

// Rescales nnstop(iel, 1..innstop, iong, ipart) from the model's effective charge to the
// charge given in charge_state_file(iong, ipart) (pairs: energy lost below the beam energy,
// keV, increasing; effective charge), over the losses that the file covers. A missing or
// empty file, or a particle without charge, leaves the table as it is.
void EFFECTIVE_CHARGE_CORR(Vlkcom& v, int iel, int ipart);

}  // namespace vlk
