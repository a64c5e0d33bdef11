// The objective function of the fit: the flagged spectra simulated again, a figure of
// merit per spectrum against the fit targets, the penalty on the number of layers, and
// the sum over the spectra fitted in their own right.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Simulates what is flagged and returns the figure of merit of the current sample.
void NXRIDODA(Vlkcom& v, float& x2);

// Figure of merit of spectrum ispec from totspc (or the PIXE lines): plain squares, or
// damped logarithmically above log_cutoff_sq.
void CALC_IONG_PURE(Vlkcom& v, int ispec);
void CALC_IONG_LOG(Vlkcom& v, int ispec);

// Flags for recalculation the spectra linked to spectrum ispec.
void CHECK_RECALC_IONG(Vlkcom& v, int ispec);

// Figure of merit of the stopping-fit mode.
void X2_FITSC(Vlkcom& v, float& x2);

}  // namespace vlk
