// Atomic densities of a layer with inclusions: the matrix around the inclusions and the
// inclusion material.
#pragma once

#include "datamodel/spectrum_evaluation.h"

namespace vlk {

// Atomic density (1e22 at/cm3) of the matrix of layer l. Void inclusions: the density of
// the whole molecular mixture. Material inclusions: the mixture of the molecules other than
// incl_mol, renormalised; 0 when the layer is made of incl_mol alone. Both read the
// evaluation's records only (a view or the whole state).
float DENS_NONSPHERE(const EvaluationReads& r, int l);

// Atomic density (1e22 at/cm3) of the inclusion material, molecule incl_mol.
float DENS_SPHERE(const EvaluationReads& r);

}  // namespace vlk
