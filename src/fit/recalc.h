// Tables of the sample set-up built from fitted values: the eight stopping coefficients of
// one element or molecule and the points of one tabulated cross section. The fitted values
// live in the model (fitted_tables); these routines copy them into the set-up of every
// spectrum that uses them and rebuild the tables, so that the next simulation sees them.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Takes the fitted values from the set-up into the model once the set-up is built (INIT
// calls it): mcoeff of (stop_fit_geo, stop_fit_leg, stop_fit_index) into
// fitted_tables.mcoeff_fit, and the points of xnr_fit_el in spectrum xnr_fit_geo into
// fitted_tables.ynr_fit. A sample without fitted tables leaves them as they are.
void TAKE_FITTED_TABLES(Vlkcom& v);

// The fitted cross-section points, copied to every spectrum marked in recalc that is not
// PIXE and uses a tabulated cross section for xnr_fit_el, and their working tables rebuilt.
void RECALC_NONRUTCS(Vlkcom& v);

// The working cross-section table of spectrum g only (when it is marked in recalc, not
// PIXE, and uses the fitted element's table); no values are copied.
void RECALC_NONRUTCS_IONG(Vlkcom& v, int g);

// The fitted stopping coefficients of element or molecule iel (every caller passes
// stop_fit_index), copied to every spectrum with the same particle on the fitted leg, and
// that leg's stopping table rebuilt (in backscattering both legs, the detected particle
// being the beam ion).
void RECALC_STOP(Vlkcom& v, int iel);

// Stopping-fit mode: the stopping of the fitted element at each measured energy e_fitsc,
// written into entries 1..fitsc_npts of the beam-leg table of spectrum 1 (0 where the energy
// is 0).
void RECALC_FITSC(Vlkcom& v);

}  // namespace vlk
