// Layers with gamma-distributed thickness: the spectrum of v.iong is simulated once per
// combination of thickness points of those layers and the runs are added with the
// probability of the combination, so the result is the average over the distribution.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Marks the layers whose thickness is taken as gamma-distributed: with roughness model 1
// on and Gaussian roughness not imposed, a layer whose width roughpar(1, i) exceeds a
// fifth of its thickness, or any width when gamma roughness is imposed. Sets thick0 and
// returns the number of marked layers.
int INITIALISERECURS(Vlkcom& v);

// thick0 = thick for every layer; clears the accumulators of spectrum v.iong.
void INITIALISEVARS_GAMMA_IONG(Vlkcom& v);

// Runs the thickness points of layers ilay .. 1 and, at the leaves, the synthesis of
// spectrum v.iong, accumulated with the weight of the combination. Called with nlay.
void RECURSIVECALL_CALC_FUNCTION_IONG(Vlkcom& v, int ilay);

// thick = thick0; the accumulated spectra of v.iong become its simulated spectra.
void CLOSEVARS_GAMMA_IONG(Vlkcom& v);

}  // namespace vlk
