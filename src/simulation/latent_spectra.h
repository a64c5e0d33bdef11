// Latent spectra of the Markov chain's linear model. While the latent switch is on, the
// synthesis of a backscattering, recoil or reaction spectrum keeps the yield of every
// element in every layer (b_ijk, with its channel range b_ijk_lim); at the end of the
// spectrum these three routines turn each of them into the detector-convolved spectrum of a
// unit atomic fraction of that element in that layer. The simulated spectrum is then, to
// first order, back plus the sum over layers and elements of amnt(e, l) b_ijk(g, e, l, .).
//
// All three act on the evaluated spectrum g and the elements of its technique
// (TECHNIQUE_EL), and are called in this order after the detector efficiency. They read the
// set-up and the model as const and write the spectrum's partial spectra and work; the
// routines on the state are adapters.
#pragma once

#include "datamodel/layer_partials.h"
#include "datamodel/spectrum_evaluation.h"
#include "datamodel/vlkcom.h"

namespace vlk {

// Starts every layer's range at the first fitted channel roi_lo(g, 1) + low_shift of the
// spectrum and flags (layer_el_latent) the layers and elements with a non-empty range and a
// nonzero atomic fraction.
void verify_latent(const SpectrumEvaluation& ev);
void VERIFY_LATENT(Vlkcom& v, int g);

// Folds every flagged latent spectrum with the detector-resolution kernel dsigmad of the
// spectrum, where the synthesis folds the whole spectrum with it: the range grows by the
// kernel's half width on both sides, within the first fitted channel and the end of the
// last window, and every channel of the range is spread with the kernel clipped there.
// The kernel is rebuilt first (ICONV) when straggling is on.
void conv_latent(const SpectrumEvaluation& ev);
void CONV_LATENT(Vlkcom& v, int g);

// Divides every flagged latent spectrum by the atomic fraction of its element in its
// layer (a zero fraction clears the flag). While latent_dump_on is set, each range is first
// written to the file prefix + "e" + the codes of sample, spectrum, element and layer
// + ".dat": one line per channel, the channel and the yield before the division (handed to
// the caller in the work's notes).
void make_latent(const SpectrumEvaluation& ev);
void MAKE_LATENT(Vlkcom& v, int g);

}  // namespace vlk
