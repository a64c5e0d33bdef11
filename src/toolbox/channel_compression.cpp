/*
 * Adds up f neighbouring channels for every output entry; full must hold at least out.size() * f
 * values.
 */
#include "toolbox/channel_compression.h"

namespace vlk {

void compress_channels(std::span<const float> full, int f, std::span<float> out) {
    const std::size_t group = static_cast<std::size_t>(f);
    for (std::size_t i = 0; i < out.size(); ++i) {
        float sum = 0.0f;
        for (std::size_t m = 0; m < group; ++m) sum += full[i * group + m];
        out[i] = sum;
    }
}

}  // namespace vlk
