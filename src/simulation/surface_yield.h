// Height of an element's surface edge in a backscattering spectrum, for the Bayesian run's
// report of a fitted stopping curve.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Counts per keV of detected energy that element iel gives at the surface in spectrum
// ispec, per unit of exp_par(4) and per unit atomic fraction, in the matrix of the first
// slab of the current depth grid (Bragg's rule at the nearest stopping-table points; the
// tabulated cross-section ratio at the beam energy when the element has a table). Reads
// only; the energy indices are kept within the tables.
float SURFACE_YIELD(const Vlkcom& v, int ispec, int iel);

}  // namespace vlk
