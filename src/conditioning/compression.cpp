#include "conditioning/compression.h"

#include <algorithm>

namespace vlk {

void restore_channels(std::span<float> v, int n, int f, std::span<float> work) {
    if (n <= 0 || f <= 0) return;
    std::copy_n(v.begin(), n, work.begin());
    const int hf = f / 2;
    const int total = n * f;
    const float inv_f = 1.0f / static_cast<float>(f);
    // The f channels from the centre of one compressed channel to the next: channel
    // c f + hf + 1 + m lies m + 1/2 channels past the centre for an even f, m channels past
    // it for an odd f (whose centre is a whole channel); a step falls half-way.
    const float offset = f % 2 == 0 ? 0.5f : 0.0f;
    const int step_at = (f + 1) / 2;
    // v is 0-based here: full-scale channel q is v[q - 1].
    for (int c = 0; c <= n - 2; ++c) {
        const float a = work[static_cast<std::size_t>(c)];
        const float b = work[static_cast<std::size_t>(c + 1)];
        const bool smooth = a * b > 0.0f || (a == 0.0f && b == 0.0f);
        for (int m = 0; m < f; ++m) {
            const int q = c * f + hf + 1 + m;
            float value = 0;
            if (smooth) {
                value = a + (b - a) * (static_cast<float>(m) + offset) / static_cast<float>(f);
            } else {
                value = m < step_at ? a : b;
            }
            v[static_cast<std::size_t>(q - 1)] = value;
        }
    }
    for (int q = 1; q <= hf; ++q) v[static_cast<std::size_t>(q - 1)] = work[0];
    for (int q = (n - 1) * f + hf + 1; q <= total; ++q)
        v[static_cast<std::size_t>(q - 1)] = work[static_cast<std::size_t>(n - 1)];
    for (int q = 0; q < total; ++q) v[static_cast<std::size_t>(q)] *= inv_f;
}

void COMPRESSDATA(Vlkcom& v, int f) {
    const int g = v.iong;
    const int n = v.geometry_setup.nch(g);
    compress_channels(v.scratch_buffers.pileup_full_data.flat(), f,
                      v.spectrum_set.data.column(g).first(static_cast<std::size_t>(n)));
}

void RESTOREPILE(Vlkcom& v, int f) {
    const int n = v.geometry_setup.nch(v.iong);
    std::span<float> work = v.smoothing_work.daxx.flat();
    restore_channels(v.channel_work.pup.flat(), n, f, work);
    restore_channels(v.channel_work.pupgains.flat(), n, f, work);
    restore_channels(v.channel_work.puplosses.flat(), n, f, work);
}

}  // namespace vlk
