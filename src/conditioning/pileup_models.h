// The pile-up models run by XPILEUP on the (possibly reduced) current spectrum, with the
// energy table E(i) (scratch_buffers.pileup_energy) and the pulse shape of `w` ready. Each
// leaves the pile-up spectrum in channel_work.pup(1..nch) in counts: losses negative,
// gains positive.
#pragma once

#include "conditioning/pileup_work.h"
#include "datamodel/vlkcom.h"

namespace vlk {

// The fast models (pile-up codes 0 to 2): the self-convolution of the pile-up-free part of
// the spectrum with Poisson probabilities of losing and gaining counts, triple pile-up
// included; code 2 smears the double pile-up with the gamma model. One iteration in a pure
// simulation, else five. Returns false, leaving pup undefined, when there is nothing to
// convolve (an empty pile-up-free spectrum). pupgains and puplosses are set to 0.
bool fast_pileup(Vlkcom& v, const PileupWork& w);

// Smears the double pile-up shape A (scratch_buffers.pileup_shape, 2 nch entries) over the
// reduced heights i u, u from 1 - gamma_amsel to 1, with the density
// 1/(2 sqrt(gamma) sqrt(1 - u)) of partial pile-up; pileup_shape_copy is its work copy.
void INTEGRA_AUTOCORR(Vlkcom& v);

// The pulse-pair models (codes 3, Wielopolski and Gardner, and 4, Molodtsov and Gurbich):
// the probability that two pulses of given heights arrive within the time window that
// puts their sum into a channel, iterated on the count rate of the pile-up-free spectrum;
// code 3 adds triple pile-up when it is strong enough. Fills pupgains and puplosses too.
void pulse_pair_pileup(Vlkcom& v, PileupWork& w);

}  // namespace vlk
