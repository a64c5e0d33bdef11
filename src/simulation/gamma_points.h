// Layers whose thickness follows a gamma distribution (mean the nominal thickness t,
// standard deviation the layer's roughness width w): which layers are treated so, and for
// each of them the thickness points at which the simulation is run and the edges of the
// intervals whose probabilities weight those runs.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Marks the layers whose thickness is taken as gamma-distributed: with roughness model 1
// on and Gaussian roughness not imposed, a layer whose width roughpar(1, i) exceeds a
// fifth of its thickness, or any width when gamma roughness is imposed. Sets thick0 and
// ngamma_lay, and returns the number of marked layers.
int INITIALISERECURS(Vlkcom& v);

// Number of thickness points of every layer (1 for an ordinary one) from the thickness
// the spectra of the sample can resolve, and the interval edges and points of each
// gamma-thickness layer as fractions of [x_lo, x_hi], the thickness range that leaves the
// tail probability gamma_tail_prob out on each side (x_gamma_limits(i, 0) holds x_lo).
// Rebuilds the depth grid and energy-spread tables of every particle spectrum; leaves
// v.iong changed. Called right after INITIALISERECURS with thick nominal.
void CALC_NPTS_GAMMA(Vlkcom& v);

}  // namespace vlk
