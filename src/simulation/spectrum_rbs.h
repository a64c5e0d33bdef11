// The backscattering or recoil spectrum of spectrum g, channel by channel, from the
// depth grid that LAYERM has just built: background, the yield of every isotope of every
// element, the multiple-scattering correction polynomial, the detector resolution, the
// detector efficiency and, when asked, Poisson noise.
#pragma once

#include "datamodel/spectrum_evaluation.h"

namespace vlk {

// The depth pass of a backscattering, recoil or reaction spectrum on the grid LAYERM has
// just built: roughness, energies on the grid, automatic sublayers. Writes the work only.
void depth_pass(const SpectrumEvaluation& ev);

// What a synthesis in the caller's state adds to spectrum ev.g after the view's synthesis:
// Poisson noise when asked, drawn from `random` (the run's one random sequence, which the
// view's run settings hold as const), then the depth profiles of the final synthesis when
// asked and `profile` (the detected energy changes one way with depth). Writes the
// spectrum's result column, the work and the random sequence.
void spectrum_noise_and_profiles(const SpectrumEvaluation& ev, RandomSeeds& random, bool profile);

// The Poisson noise alone, when asked: every channel of spectrum ev.g replaced by a Poisson
// deviate of its count, drawn in channel order from `random`. Drawn once, on the spectrum
// as it is handed out: after the average over the thickness points of layers of
// gamma-distributed thickness, never on the points (an average of noisy spectra has a
// variance smaller than its counts, by the weights' sum of squares).
void spectrum_noise(const SpectrumEvaluation& ev, RandomSeeds& random);

// SPCTRM(Vlkcom&, g) runs the depth pass, then the synthesis proper on the evaluation's
// view, then the Poisson noise and the depth profiles when asked. The synthesis proper,
// from the grid and the energies in the work, writes the spectrum's work and result slot
// only.
void SPCTRM(const SpectrumEvaluation& ev);
void SPCTRM(Vlkcom& v, int g);

// After the synthesis of a summed spectrum on the file channels its channels sum (the view
// file_ev works on them: channel_factor f > 1), sums those file channels into the spectrum's
// own: totspc, the element partial spectra of the final synthesis and the per-layer partial
// spectra of the latent model with their channel ranges. Channel c takes file channels
// f (c - 1) + 1 .. f c; the file channels above the spectrum's are cleared.
void sum_file_channels(const SpectrumEvaluation& file_ev);

// The nuclear reaction spectrum of spectrum g: background plus the reaction yield of
// the first isotope of its reaction element nr_el, resolution, efficiency and noise.
// Returns true when the detected energy of the reaction element changes direction with
// depth (no depth profile can be derived from such a spectrum).
bool SPCTRM_NRA(const SpectrumEvaluation& ev);
bool SPCTRM_NRA(Vlkcom& v, int g);

}  // namespace vlk
