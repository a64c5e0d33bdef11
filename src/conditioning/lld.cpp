/*
 * Places the discriminator channel of the current spectrum and extrapolates the pile-up-free
 * counts down from it. MAKE_LLD leaves lld_ch alone once lld_set holds; EXTEND_LLD_AUX2_1024 reads
 * lld_ch, so it has to be in place before that call.
 */
#include "conditioning/lld.h"

#include <algorithm>

namespace vlk {

void MAKE_LLD(Vlkcom& v, float x) {
    const int g = v.iong;
    PileupSetup& p = v.pileup_setup;
    if (p.lld_set(g) || p.lld_fixed(g)) return;
    const int n = v.geometry_setup.nch(g);
    if (x > static_cast<float>(n) / 10.0f) return;
    if (x < 1.0f) return;
    int b = static_cast<int>(x);
    const FArray<float, 2>& d = v.spectrum_set.data;
    const int last = std::min(n / 10 + 1, n);
    for (int i = b + 1; i <= last; ++i) {
        const float y = d(i - 1, g);
        // Testing y <= 5 first keeps a zero count out of the division. A channel that fails is
        // passed over and the scan goes on.
        if (y <= 5.0f || (d(i, g) - y) / y >= 0.05f) ++b;
    }
    p.lld_ch(g) = b;
    p.lld_set(g) = true;
}

void EXTEND_LLD_AUX2_1024(Vlkcom& v) {
    const int g = v.iong;
    const int L = v.pileup_setup.lld_ch(g);
    const int n = v.geometry_setup.nch(g);
    if (L < 1 || L > n) return;
    const int points = std::min(3, n - L + 1);
    float sx = 0, sy = 0, sxy = 0, sxx = 0;
    float y0 = 0;
    for (int m = 0; m < points; ++m) {
        const float x = static_cast<float>(L + m);
        const float y = v.spectrum_set.data(L + m, g) - v.channel_work.pup(L + m);
        if (m == 0) y0 = y;
        sx += x;
        sy += y;
        sxy += x * y;
        sxx += x * x;
    }
    const float k = static_cast<float>(points);
    const float xm = sx / k;
    const float ym = sy / k;
    const float var = sxx / k - xm * xm;
    FArray<float, 1>& c = v.scratch_buffers.pileup_free;
    const float s = points > 1 && var != 0.0f ? (sxy / k - xm * ym) / var : 0.0f;
    if (points == 1 || s > 0.0f) {
        for (int i = 1; i <= L; ++i) c(i) = y0;
        return;
    }
    // Counts 9, 6, 3 at channels 5, 6, 7 give s = -3 and q = 24, so channel 1 gets 21.
    const float q = ym - s * xm;
    for (int i = 1; i <= L; ++i) c(i) = s * static_cast<float>(i) + q;
}

}  // namespace vlk
