// The energy calibration of a spectrum on another channel scale. A spectrum whose channels
// were summed in groups of a = xcmprfct(iong) on reading has its calibration given for the
// channels of the file (full scale); the simulation works on the compressed channels.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Re-expresses E(x) = c0 + c1 x + c2 x^2 + c3 x^3 of spectrum g (summed in groups of
// a = xcmprfct(g)) on the other scale and returns its coefficients in d0..d3. The
// synthesis takes E(c) as the upper end of channel c, whose counts lie between E(c - 1)
// and E(c); compressed channel x sums full-scale channels a (x - 1) + 1 .. a x, so its ends
// are those of full-scale positions a (x - 1) and a x. With `scale_to_compressed` the
// input belongs to the full scale and compressed position x gets the energy of full-scale
// position a x; without it the input belongs to the compressed scale and full-scale
// position x gets the energy of compressed position x / a. The offset stays. With a = 1
// the outputs are the inputs.
void CHANGE_X_SCALE(const Vlkcom& v, int g, bool scale_to_compressed, float c0, float c1, float c2,
                    float c3, float& d0, float& d1, float& d2, float& d3);

// The gain of spectrum g on the channels of its data file (keV per channel): the gain of
// its summed channels divided by the summing factor. The energy ranges of the tables a
// spectrum's set-up builds (stopping, cross sections, foils) carry a margin of one channel;
// taken in the file's channels, summing leaves their grids, and so the depth grid's
// energies, as they are without it.
float file_gain(const Vlkcom& v, int g);

// How many times wider the channels of spectrum k are than those of spectrum n, both on
// the channels they were summed into on reading: the ratio of their summing factors
// xcmprfct (a factor below 1 sums nothing).
float summing_ratio(const GeometrySetup& gs, int k, int n);

// Spectrum k takes over the calibration of spectrum n ({n} or <n> in the batch file): the
// same energies for the channels of the data file, so on k's own summed channels the gain
// scales with summing_ratio(k, n), the quadratic term with its square, and the offset
// stays. Spectra summed alike copy the three slots as they are.
void take_calibration(const GeometrySetup& gs, FArray<float, 2>& exp_par, int k, int n);

// The smallest energy step (keV) between neighbouring channels 1..n of the calibration
// E(x) = q x^2 + g x + o: E(n) - E(n - 1) = g + (2n - 1) q for a quadratic term below 0,
// E(2) - E(1) = g + 3 q otherwise, and the gain itself for fewer than two channels. The
// energy rises from the first channel to the last exactly when this is above 0; a
// quadratic term below 0 turns the calibration back at channel -g / (2q), beyond which the
// energies fall.
double smallest_channel_step(double gain, double quad, int n);

}  // namespace vlk
