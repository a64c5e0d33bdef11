#include "toolbox/exp_floats.h"

#include <initializer_list>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VLK_EXP_X86 1
#endif

namespace vlk {
namespace {

void exp_run_scalar(const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = exp_float(x[i]);
}

#ifdef VLK_EXP_X86
using K = ExpConstants;

// exp_float in eight lanes, step by step.
__attribute__((target("avx2,fma"))) inline __m256 exp8(__m256 x) {
    x = _mm256_max_ps(_mm256_set1_ps(K::lowest), x);
    x = _mm256_min_ps(_mm256_set1_ps(K::highest), x);
    const __m256 kn = _mm256_fmadd_ps(x, _mm256_set1_ps(K::log2e), _mm256_set1_ps(K::shifter));
    const __m256 n = _mm256_sub_ps(kn, _mm256_set1_ps(K::shifter));
    const __m256 a = _mm256_fmadd_ps(n, _mm256_set1_ps(K::minus_ln2_hi), x);
    const __m256 cc = _mm256_mul_ps(n, _mm256_set1_ps(K::minus_ln2_lo));
    const __m256 r = _mm256_add_ps(a, cc);
    const __m256 r2 = _mm256_mul_ps(r, r);
    const __m256 q01 = _mm256_fmadd_ps(r, _mm256_set1_ps(K::c1), _mm256_set1_ps(K::c0));
    const __m256 q23 = _mm256_fmadd_ps(r, _mm256_set1_ps(K::c3), _mm256_set1_ps(K::c2));
    const __m256 q45 = _mm256_fmadd_ps(r, _mm256_set1_ps(K::c5), _mm256_set1_ps(K::c4));
    const __m256 q = _mm256_fmadd_ps(_mm256_mul_ps(r2, r2), q45, _mm256_fmadd_ps(r2, q23, q01));
    const __m256 e = _mm256_add_ps(_mm256_add_ps(a, _mm256_fmadd_ps(r2, q, cc)), _mm256_set1_ps(1.0f));
    const __m256i k = _mm256_sub_epi32(_mm256_castps_si256(kn), _mm256_castps_si256(_mm256_set1_ps(K::shifter)));
    const __m256i k1 = _mm256_srai_epi32(k, 1);
    const __m256i k2 = _mm256_sub_epi32(k, k1);
    const __m256i bias = _mm256_set1_epi32(K::bias);
    const __m256 s1 = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(k1, bias), 23));
    const __m256 s2 = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(k2, bias), 23));
    return _mm256_mul_ps(_mm256_mul_ps(e, s1), s2);
}

// The last floats of a run in one more vector whose lanes beyond it are masked off
// (loaded as 0, not stored).
__attribute__((target("avx2,fma"))) void exp_run_avx2(const float* x, float* y, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) _mm256_storeu_ps(y + i, exp8(_mm256_loadu_ps(x + i)));
    if (i == n) return;
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    _mm256_maskstore_ps(y + i, lanes, exp8(_mm256_maskload_ps(x + i, lanes)));
}

// The same in sixteen lanes. The masked forms with every lane set are the plain
// instructions; they name a source for the unset lanes, which keeps GCC's headers from
// reading an undefined register.
constexpr __mmask16 kAll16 = 0xffff;

__attribute__((target("avx512f"))) inline __m512 exp16(__m512 x) {
    x = _mm512_mask_max_ps(x, kAll16, _mm512_set1_ps(K::lowest), x);
    x = _mm512_mask_min_ps(x, kAll16, _mm512_set1_ps(K::highest), x);
    const __m512 kn = _mm512_fmadd_ps(x, _mm512_set1_ps(K::log2e), _mm512_set1_ps(K::shifter));
    const __m512 n = _mm512_sub_ps(kn, _mm512_set1_ps(K::shifter));
    const __m512 a = _mm512_fmadd_ps(n, _mm512_set1_ps(K::minus_ln2_hi), x);
    const __m512 cc = _mm512_mul_ps(n, _mm512_set1_ps(K::minus_ln2_lo));
    const __m512 r = _mm512_add_ps(a, cc);
    const __m512 r2 = _mm512_mul_ps(r, r);
    const __m512 q01 = _mm512_fmadd_ps(r, _mm512_set1_ps(K::c1), _mm512_set1_ps(K::c0));
    const __m512 q23 = _mm512_fmadd_ps(r, _mm512_set1_ps(K::c3), _mm512_set1_ps(K::c2));
    const __m512 q45 = _mm512_fmadd_ps(r, _mm512_set1_ps(K::c5), _mm512_set1_ps(K::c4));
    const __m512 q = _mm512_fmadd_ps(_mm512_mul_ps(r2, r2), q45, _mm512_fmadd_ps(r2, q23, q01));
    const __m512 e = _mm512_add_ps(_mm512_add_ps(a, _mm512_fmadd_ps(r2, q, cc)), _mm512_set1_ps(1.0f));
    const __m512i k = _mm512_sub_epi32(_mm512_castps_si512(kn), _mm512_castps_si512(_mm512_set1_ps(K::shifter)));
    const __m512i k1 = _mm512_mask_srai_epi32(k, kAll16, k, 1);
    const __m512i k2 = _mm512_sub_epi32(k, k1);
    const __m512i bias = _mm512_set1_epi32(K::bias);
    const __m512i e1 = _mm512_add_epi32(k1, bias), e2 = _mm512_add_epi32(k2, bias);
    const __m512 s1 = _mm512_castsi512_ps(_mm512_mask_slli_epi32(e1, kAll16, e1, 23));
    const __m512 s2 = _mm512_castsi512_ps(_mm512_mask_slli_epi32(e2, kAll16, e2, 23));
    return _mm512_mul_ps(_mm512_mul_ps(e, s1), s2);
}

__attribute__((target("avx512f"))) void exp_run_avx512(const float* x, float* y, int n) {
    int i = 0;
    for (; i + 16 <= n; i += 16) _mm512_storeu_ps(y + i, exp16(_mm512_loadu_ps(x + i)));
    if (i == n) return;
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
    for (ExpLanes w : {ExpLanes::avx512, ExpLanes::avx2})
        if (exp_lanes_available(w)) return w;
    return ExpLanes::scalar;
}

}  // namespace

bool exp_lanes_available(ExpLanes w) {
    switch (w) {
        case ExpLanes::scalar: return true;
#ifdef VLK_EXP_X86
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
