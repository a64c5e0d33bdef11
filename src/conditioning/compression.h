// Moving a spectrum between its full channel scale and a compressed scale on which f
// neighbouring channels form one: compressed channel k sums full-scale channels
// (k-1) f + 1 .. k f, whose middle one (a fraction for an even f) is channel
// f k - (f-1)/2. The calibration of either scale is rewritten by CHANGE_X_SCALE
// (calibration_scale.h).
#pragma once

#include <span>

#include "datamodel/vlkcom.h"
#include "toolbox/channel_compression.h"

namespace vlk {

// Spreads n compressed values v[0 .. n - 1] over the n f full-scale channels v[0 .. n f - 1]
// (in place; v must hold n f entries): between the centres of two neighbouring compressed
// channels the values are interpolated linearly when they have one sign (or are both 0),
// else they change by a step half-way; the channels before the first and after the last
// centre keep the edge values; every channel is divided by f, so the total is kept, for
// odd factors too (whose centres fall on whole channels).
// `work` holds at least n entries.
void restore_channels(std::span<float> v, int n, int f, std::span<float> work);

// The saved full spectrum (scratch_buffers.pileup_full_data) of the current spectrum
// summed into data(1..nch, iong) with the factor f of the pile-up calculation; nch is
// already the compressed count.
void COMPRESSDATA(Vlkcom& v, int f);

// pup, pupgains and puplosses rewritten from nch(iong) compressed entries to nch f
// full-scale entries (smoothing_work.daxx serves as the work copy).
void RESTOREPILE(Vlkcom& v, int f);

}  // namespace vlk
