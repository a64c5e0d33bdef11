// Summing neighbouring channels of a spectrum: the compression of measured spectra on
// reading and the temporary reduction of long spectra in the pile-up calculation.
#pragma once

#include <span>

namespace vlk {

// Sums the full spectrum into out: out[i] = full[i f] + ... + full[i f + f - 1] for every
// entry of out; full-scale channels past out.size() * f are left out.
void compress_channels(std::span<const float> full, int f, std::span<float> out);

// The smallest factor f by which n channels, summed in groups of f, fit in `wanted`
// channels: f = n / wanted rounded up (n = 2000, wanted = 1024: 2); 1 when n <= wanted or no
// count is wanted (wanted <= 0). The summed spectrum holds the n div f whole groups; the
// n mod f channels above them (fewer than f) are left out.
inline int summing_factor(int n, int wanted) {
    if (wanted <= 0 || n <= wanted) return 1;
    return (n - 1) / wanted + 1;
}

// The summed channel that holds channel c of the full spectrum when channels
// a (x - 1) + 1 .. a x are summed into channel x (a below 1 sums nothing); 0 for a channel
// c below 1. Every channel number given on the full scale (fit windows, the discriminator)
// moves to the summed scale by this rule.
inline int compressed_channel(int c, float a) {
    const int f = a >= 1.0f ? static_cast<int>(a) : 1;
    return c >= 1 ? (c - 1) / f + 1 : 0;
}

}  // namespace vlk
