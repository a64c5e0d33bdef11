// Detector response of a spectrum: the efficiency on an energy grid of half-channel
// spacing, and the weights of the Gaussian resolution kernel in channels.
#pragma once

#include "datamodel/vlkcom.h"
#include "toolbox/exp_floats.h"

namespace vlk {

// Efficiency table effi(0 .. 2N+1, g) of spectrum g = v.iong (N = nch(g)) on the grid
// effi_emin + k effi_step, spanning the calibration (in a fitting run the calibration
// with its fit limits), from the (energy keV, efficiency) pairs of effi_file(g):
// interpolated between pairs, the first efficiency below the first energy, the last pair
// read above the last. Reading stops at the end of the file or at the first pair that is
// not two numbers. A file whose first pair cannot be read leaves the table unchanged; a
// file that cannot be opened ends the run naming it. Resonance-profiling spectrum: a
// constant efficiency, 1 unless the geometry file gave one.
void EFFICIENCY(Vlkcom& v);

// Resolution kernel of spectrum g from the FWHM exp_par(10) and the gain exp_par(1) of the
// model: into the spectrum's synthesis memory m, sigma in channels (at least 0.001) as
// sigfwhm, the half width h as kernel_half_width (int(4.798526 sigma) + 1, at least 5, at
// most nch - 1), and the Simpson-integrated channel weights dsigmad(0 .. h) of the
// normalised Gaussian, divided by their sum only when that sum exceeds 1. Allocates nothing.
void resolution_kernel(const SampleSetup& setup, const FittedModel& model, SynthesisMemory& m, int g);

// The detector resolution of spectrum g as a standard deviation in channels of `gain` keV
// (at least 0.001), from the FWHM exp_par(10) of the model.
float resolution_sigma(const FittedModel& model, int g, float gain);

// resolution_kernel of spectrum g of the state, into its synthesis memory.
void ICONV(Vlkcom& v, int g);

// Half width of a Gaussian kernel of sigma channels: int(4.798526 sigma) + 1, at least 5,
// nch - 1 when it would reach nch.
int gauss_kernel_half_width(float sigma, int nch);

// Simpson-integrated channel weights w[0..h] of the normalised Gaussian of sigma channels
// (half-channel samples; 2/3 at the centre, 1/6 at each edge of a channel), divided by
// their sum only when that sum exceeds 1. h = gauss_kernel_half_width(sigma, nch); w has
// room for h + 1 values. Returns h.
int simpson_gauss_kernel(float sigma, int nch, float* w);

// simpson_gauss_kernel built one way: sixteen channels at a time in registers
// (ExpLanes::avx512, which the machine must have), or in runs of channels through
// exp_floats (any other): for the tests that compare them.
int simpson_gauss_kernel_on(ExpLanes lanes, float sigma, int nch, float* w);

}  // namespace vlk
