/*
 * Computes exponentials over a run of floats, one at a time or in vectors of eight or sixteen
 * lanes. exp_floats asks the processor once for its widest usable loop and keeps a pointer to it,
 * while exp_floats_on runs the width its caller names without checking it.
 */
#include "toolbox/exp_floats.h"

#include <initializer_list>

#include "toolbox/exp_lanes.h"

namespace vlk {
namespace {

void exp_run_scalar(const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = exp_float(x[i]);
}

#ifdef VLK_EXP_X86
using exp_lanes::exp16;
using exp_lanes::exp8;

// The last floats of a run in one more vector whose lanes beyond it are masked off
// (loaded as 0, not stored).
__attribute__((target("avx2,fma"))) void exp_run_avx2(const float* x, float* y, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) _mm256_storeu_ps(y + i, exp8(_mm256_loadu_ps(x + i)));
    if (i == n) return;
    // With n = 11 the loop stops at i = 8, and 3 > 0, 1, 2 sets only the first three lanes, so
    // nothing past n is read or written.
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    _mm256_maskstore_ps(y + i, lanes, exp8(_mm256_maskload_ps(x + i, lanes)));
}

__attribute__((target("avx512f"))) void exp_run_avx512(const float* x, float* y, int n) {
    int i = 0;
    for (; i + 16 <= n; i += 16) _mm512_storeu_ps(y + i, exp16(_mm512_loadu_ps(x + i)));
    if (i == n) return;
    // At most 15 floats remain: 3 give (1 << 3) - 1 = 7, the three lowest lanes.
    const auto lanes = static_cast<__mmask16>((1u << (n - i)) - 1u);
    _mm512_mask_storeu_ps(y + i, lanes, exp16(_mm512_maskz_loadu_ps(lanes, x + i)));
}
#endif

using ExpRun = void (*)(const float*, float*, int);

ExpRun run_in(ExpLanes w) {
#ifdef VLK_EXP_X86
    if (w == ExpLanes::avx512) return exp_run_avx512;
    if (w == ExpLanes::avx2) return exp_run_avx2;
#else
    (void)w;
#endif
    return exp_run_scalar;
}

ExpLanes widest_lanes() {
    // Widest first, because the first available width is returned.
    for (ExpLanes w : {ExpLanes::avx512, ExpLanes::avx2})
        if (exp_lanes_available(w)) return w;
    return ExpLanes::scalar;
}

}  // namespace

bool exp_lanes_available(ExpLanes w) {
    switch (w) {
        case ExpLanes::scalar: return true;
#ifdef VLK_EXP_X86
        // FMA is reported separately from AVX2, and exp8 needs both.
        case ExpLanes::avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        case ExpLanes::avx512: return __builtin_cpu_supports("avx512f");
#else
        case ExpLanes::avx2:
        case ExpLanes::avx512: return false;
#endif
    }
    return false;
}

void exp_floats_on(ExpLanes w, const float* x, float* y, int n) { run_in(w)(x, y, n); }

void exp_floats(const float* x, float* y, int n) {
    static const ExpRun widest = run_in(widest_lanes());
    widest(x, y, n);
}

}  // namespace vlk
