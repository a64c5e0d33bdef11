// What the figure of merit compares every spectrum of the current sample with: the target
// counts (the measured spectrum, or fake data made from the current simulation) and the
// variance of every channel; for PIXE spectra, whose figure is built from line yields, the
// uncertainties of the measured yields are raised instead.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Fills fit_target (mcmcdata, mcmcvar) for all spectra of sample v.isample, raises the
// PIXE yield uncertainties and sets the layer-penalty reference. Fake data and variances
// from the misfit read totspc and PIXEFIT as the last simulation left them. Notes in
// fit_run.nothing_compared whether no spectrum with a figure of its own (one not added into
// another) has a point to compare (figure_compares_a_point); the stopping-fit mode, whose
// figure is taken over stopping values, always has.
void INIT_NXRIDODA(Vlkcom& v);

// Whether the figure of spectrum g compares a point with the targets as they are: a channel
// of its windows, as the geometry file gives them, with a weight (a logarithmic depth
// profile's measured 0 has none), or a PIXE line of measured yield 1 or more. The
// low-energy shift of an evaluation can only take points away: a spectrum without one has
// none in any state.
bool figure_compares_a_point(const Vlkcom& v, int g);

}  // namespace vlk
