// The objective function of the fit: the flagged spectra simulated again, a figure of
// merit per spectrum against the fit targets, the penalty on the number of layers, and
// the sum over the spectra fitted in their own right.
#pragma once

#include "datamodel/spectrum_evaluation.h"
#include "datamodel/vlkcom.h"

namespace vlk {

// Simulates what is flagged and returns the figure of merit of the current sample.
void NXRIDODA(Vlkcom& v, float& x2);

// Figure of merit of the evaluated spectrum from its totspc column (or its PIXE lines) into
// its slot chig(g): plain squares, or damped logarithmically above log_cutoff_sq. Reads the
// set-up, the model and the run settings as const; writes the slot and the work's npts_x2.
void spectrum_figure_plain(const SpectrumEvaluation& ev);
void spectrum_figure_log(const SpectrumEvaluation& ev);

// The same for spectrum ispec of the state.
void CALC_IONG_PURE(Vlkcom& v, int ispec);
void CALC_IONG_LOG(Vlkcom& v, int ispec);

// Flags for recalculation the spectra linked to spectrum ispec.
void CHECK_RECALC_IONG(Vlkcom& v, int ispec);

// Figure of merit of the stopping-fit mode.
void X2_FITSC(Vlkcom& v, float& x2);

}  // namespace vlk
