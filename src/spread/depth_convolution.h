// The convolutions of a synthesised spectrum: the depth convolution that spreads one
// channel's deposit with the energy spread of its depth, and the detector-resolution
// convolution of a work spectrum or of the whole simulated spectrum.
//
// The deposit is handed over through the state: simulation.ich (the channel),
// response_tables.values(0) (the yield), simulation.slice_energy (the slice's mean beam
// energy), simulation.npts_conv (the table row to search down from) and
// simulation.flag_new_el (rebuild the kernel for a new element).
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Spreads the deposit over the neighbouring channels of channel_work.counts with a
// Gaussian whose width comes from column k of element e's energy-spread table; while
// flag_newb is set the same goes into b_ijk of layer lam.
void CONVDEPT(Vlkcom& v, int e, int lam, int k);

// As CONVDEPT with a gamma-distribution kernel.
void CONVDEPT_GAMMA(Vlkcom& v, int e, int lam, int k);

// Convolves with the detector resolution of spectrum v.iong: mode 1 channel_work.counts,
// mode 0 spectrum_set.totspc(., iong).
void CONVFWHM(Vlkcom& v, int mode);

}  // namespace vlk
