// What the figure of merit compares every spectrum of the current sample with: the target
// counts (the measured spectrum, or fake data made from the current simulation) and the
// variance of every channel; for PIXE spectra, whose figure is built from line yields, the
// uncertainties of the measured yields are raised instead.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Fills fit_target (mcmcdata, mcmcvar) for all spectra of sample v.isample, raises the
// PIXE yield uncertainties and sets the layer-penalty reference. Fake data and variances
// from the misfit read totspc and PIXEFIT as the last simulation left them.
void INIT_NXRIDODA(Vlkcom& v);

}  // namespace vlk
