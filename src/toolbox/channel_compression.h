// Summing neighbouring channels of a spectrum: the compression of measured spectra on
// reading and the temporary reduction of long spectra in the pile-up calculation.
#pragma once

#include <span>

namespace vlk {

// Sums the full spectrum into out: out[i] = full[i f] + ... + full[i f + f - 1] for every
// entry of out; full-scale channels past out.size() * f are left out.
void compress_channels(std::span<const float> full, int f, std::span<float> out);

}  // namespace vlk
