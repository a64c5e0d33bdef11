// The simulation of a sample's spectra: the layer compositions brought up to date, the
// dispatch of each spectrum to the synthesis of its technique, and the sums of spectra
// linked into another.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Simulates the spectra flagged in geometry_setup.recalc, then adds every linked spectrum
// into its target. v.iong is kept.
void CALC_TOTSPC(Vlkcom& v);

// Simulates every spectrum of the sample; in the spectrum threads when every spectrum is
// flagged in recalc and the threads pay (simulation/spectrum_workers.h).
void CALC_FUNCTION(Vlkcom& v);

// Simulates spectrum g only; the one-argument form simulates the state's current spectrum.
void CALC_FUNCTION_IONG(Vlkcom& v, int g);
void CALC_FUNCTION_IONG(Vlkcom& v);

// The synthesis of spectrum g: by its technique, or averaged over the thickness points
// when layers have a gamma-distributed thickness, the points run serially (the spectrum
// threads call it; CALC_TOTSPC, CALC_FUNCTION and CALC_FUNCTION_IONG, which run on the
// caller's state, hand the points to threads when that pays: simulation/gamma_threads.h).
void simulate_spectrum(Vlkcom& v, int g);

// The synthesis of spectrum g by its technique, with the layer thicknesses as they stand.
// The spectrum is handed down the synthesis as an argument; v.iong is neither read nor set.
void simulate_technique(Vlkcom& v, int g);

}  // namespace vlk

