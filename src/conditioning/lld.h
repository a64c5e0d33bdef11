// The lower-level discriminator (LLD): below its channel a measured spectrum holds no
// counts, although pulses of those heights still pile up with the others.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Finds the LLD channel of the current spectrum from the low-energy edge at search
// position x (channel number less one) that the peak and edge search found: from int(x)
// on, every channel of the lowest tenth of the spectrum that is still nearly empty (<= 5
// counts) or rising by at least 5 % moves the LLD up one. Nothing changes when the LLD is
// already known or fixed by the geometry file, when x lies above a tenth of the channels,
// or when x is below 1 (no channel below the edge to test).
void MAKE_LLD(Vlkcom& v, float x);

// Fills channels 1..lld_ch of the pile-up-free estimate c (scratch_buffers.pileup_free) by
// continuing the pile-up-free counts data - pup of the three channels from the LLD on: with
// the value at the LLD when they rise, along their least-squares line otherwise. An LLD
// within two channels of the top of the spectrum takes the line through the channels that
// exist (the value at the LLD alone when only one does).
void EXTEND_LLD_AUX2_1024(Vlkcom& v);

}  // namespace vlk
