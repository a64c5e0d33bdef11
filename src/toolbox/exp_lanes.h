// exp_float in the vector units of x86-64, eight lanes (AVX2 and FMA) and sixteen
// (AVX-512): the same steps as the scalar form, lane by lane, so every lane gives exp_float's
// very float. For code that keeps its values in registers around the exponential; runs of
// floats in memory go through exp_floats. Defined where VLK_EXP_X86 is.
#pragma once

#include "toolbox/exp_floats.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VLK_EXP_X86 1
#endif

namespace vlk {

#ifdef VLK_EXP_X86
namespace exp_lanes {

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

}  // namespace exp_lanes
#endif

}  // namespace vlk
