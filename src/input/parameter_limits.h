// Fit ranges of the experiment parameters of every spectrum of the sample: the change
// amplitudes chpar of the calibration and charge slots clamped to their maxima, and the
// lower and upper limits and reference values xparx that the fit and the Markov chains
// respect.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Clamps the amplitudes of slots 1, 2, 5 and 4 (no maxima in a REPEAT run), raises
// negative ones to 0, makes the limits (CHANGPAR_2) and keeps the reference copy of every
// fitted multiple-scattering polynomial.
void CHANGPAR(Vlkcom& v);

// xparx(g, k, 1..3) of every spectrum g and slot k: lower limit, upper limit and the
// value of exp_par the limits were made from. Slot 3 is left alone.
void CHANGPAR_2(Vlkcom& v);

// The amplitudes of a REPEAT run: the beam energy may move by half its value, every other
// slot without limit.
void CHPAR_REPEAT(Vlkcom& v);

}  // namespace vlk
