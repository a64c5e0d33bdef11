// Tables built from fitted values: the eight stopping coefficients of one element or
// molecule and the points of one tabulated cross section. The fitted values live in the
// model (fitted_tables); the tables are derived from them (physics/fitted_stopping.h,
// physics/fitted_xsec.h) into the derived tables, which the objective reads, and the set-up
// keeps the tables it was built with.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Takes the fitted values from the set-up into the model once the set-up is built (INIT
// calls it): mcoeff of (stop_fit_geo, stop_fit_leg, stop_fit_index) into
// fitted_tables.mcoeff_fit, and the points of xnr_fit_el in spectrum xnr_fit_geo into
// fitted_tables.ynr_fit. A sample without fitted tables leaves them as they are.
void TAKE_FITTED_TABLES(Vlkcom& v);

// The cross-section tables of the fitted points of every spectrum that uses the fitted
// element's table and is not PIXE (physics/fitted_xsec.h), derived from the model's points
// into the derived tables when they have moved since they were built. The set-up is left
// as the loaders built it.
void RECALC_NONRUTCS(Vlkcom& v);

// The same for spectrum g only.
void RECALC_NONRUTCS_IONG(Vlkcom& v, int g);

// The stopping tables of the fitted coefficients of every spectrum (physics/fitted_stopping.h),
// derived from the model's coefficients into the derived tables when they have moved since
// they were built: the leg stop_fit_leg of every spectrum with the same particle on it, and in
// backscattering both legs (the detected particle being the beam ion). The set-up is left as
// INIT built it. iel is stop_fit_index (every caller passes it).
void RECALC_STOP(Vlkcom& v, int iel);

// Stopping-fit mode: the stopping of the fitted entry at each measured energy e_fitsc from
// the model's coefficients, into the derived tables (fitsc_stopping; 0 where the energy is 0).
void RECALC_FITSC(Vlkcom& v);

}  // namespace vlk
