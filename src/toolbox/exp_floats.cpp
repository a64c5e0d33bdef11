#include "toolbox/exp_floats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VLK_EXP_AVX2 1
#endif

namespace vlk {
namespace {

#ifdef VLK_EXP_AVX2
// 2^(j/32) for j = 0 .. 31 as double bit patterns, less j << 47, so that adding k << 47
// for k = 32 m + j gives 2^(k/32) with the exponent field raised by m.
alignas(64) constexpr std::uint64_t kPow2Table[32] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51,
    0x3fef72b83c7d517b, 0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1,
    0x3fef06fe0a31b715, 0x3feef1a7373aa9cb, 0x3feedea64c123422, 0x3feece086061892d,
    0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429, 0x3feea47eb03a5585,
    0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d,
    0x3feee89f995ad3ad, 0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069,
    0x3fef5818dcfba487, 0x3fef7c97337b9b5f, 0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};
constexpr std::uint64_t kInvLn2Scaled = 0x40471547652b82fe;  // 32 / ln 2
constexpr std::uint64_t kRoundShift = 0x4338000000000000;    // 1.5 * 2^52
constexpr std::uint64_t kPoly[3] = {0x3ebc6af84b912394, 0x3f2ebfce50fac4f3, 0x3f962e42ff0c52d6};

double from_bits(std::uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

// exp of four floats widened to double: x = (k + r) ln2 / 32 with integer k, then
// 2^(k/32) (1 + c2 r + c1 r^2 + c0 r^3).
__attribute__((target("avx2,fma"))) inline __m128 exp4(__m128 xf) {
    const __m256d inv = _mm256_set1_pd(from_bits(kInvLn2Scaled));
    const __m256d shift = _mm256_set1_pd(from_bits(kRoundShift));
    const __m256d xd = _mm256_cvtps_pd(xf);
    __m256d kd = _mm256_fmadd_pd(inv, xd, shift);
    const __m256i ki = _mm256_castpd_si256(kd);
    kd = _mm256_sub_pd(kd, shift);
    const __m256d r = _mm256_fmsub_pd(inv, xd, kd);
    const __m256i j = _mm256_and_si256(ki, _mm256_set1_epi64x(31));
    __m256i t = _mm256_i64gather_epi64(reinterpret_cast<const long long*>(kPow2Table), j, 8);
    t = _mm256_add_epi64(t, _mm256_slli_epi64(ki, 47));
    const __m256d s = _mm256_castsi256_pd(t);
    const __m256d z = _mm256_fmadd_pd(r, _mm256_set1_pd(from_bits(kPoly[0])), _mm256_set1_pd(from_bits(kPoly[1])));
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d y = _mm256_fmadd_pd(r, _mm256_set1_pd(from_bits(kPoly[2])), _mm256_set1_pd(1.0));
    y = _mm256_fmadd_pd(z, r2, y);
    y = _mm256_mul_pd(y, s);
    return _mm256_cvtpd_ps(y);
}

// Eight lanes whose magnitudes are all below 88 (NaNs fail the test).
__attribute__((target("avx2,fma"))) inline bool in_range8(__m256 x) {
    const __m256 a = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x);
    return _mm256_movemask_ps(_mm256_cmp_ps(a, _mm256_set1_ps(88.0f), _CMP_LT_OQ)) == 0xff;
}

__attribute__((target("avx2,fma"))) void exp_avx2(const float* x, float* y, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 v = _mm256_loadu_ps(x + i);
        if (!in_range8(v)) {
            exp_floats_scalar(x + i, y + i, 8);
            continue;
        }
        _mm_storeu_ps(y + i, exp4(_mm256_castps256_ps128(v)));
        _mm_storeu_ps(y + i + 4, exp4(_mm256_extractf128_ps(v, 1)));
    }
    if (i < n) {
        // The last lanes through masked loads and stores; the lanes beyond hold exp(0).
        const int m = n - i;
        const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(m), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256 v = _mm256_maskload_ps(x + i, lanes);
        if (!in_range8(v)) {
            exp_floats_scalar(x + i, y + i, m);
            return;
        }
        const __m256 out = _mm256_insertf128_ps(_mm256_castps128_ps256(exp4(_mm256_castps256_ps128(v))),
                                                exp4(_mm256_extractf128_ps(v, 1)), 1);
        _mm256_maskstore_ps(y + i, lanes, out);
    }
}

// The same steps in eight double lanes; the table is looked up by two permutes of its
// halves and a blend rather than by a gather. The masked forms with every lane set are the
// plain instructions; they name a source for the unset lanes, which keeps GCC's headers
// from reading an undefined register.
constexpr __mmask8 kAll8 = 0xff;

__attribute__((target("avx512f"))) inline __m256 exp8(__m256 xf, const __m512i* tab) {
    const __m512d inv = _mm512_set1_pd(from_bits(kInvLn2Scaled));
    const __m512d shift = _mm512_set1_pd(from_bits(kRoundShift));
    const __m512d xd = _mm512_mask_cvtps_pd(_mm512_setzero_pd(), kAll8, xf);
    __m512d kd = _mm512_fmadd_pd(inv, xd, shift);
    const __m512i ki = _mm512_castpd_si512(kd);
    kd = _mm512_sub_pd(kd, shift);
    const __m512d r = _mm512_fmsub_pd(inv, xd, kd);
    const __m512i low = _mm512_permutex2var_epi64(tab[0], ki, tab[1]);    // entries 0 .. 15
    const __m512i high = _mm512_permutex2var_epi64(tab[2], ki, tab[3]);   // entries 16 .. 31
    const __mmask8 upper = _mm512_test_epi64_mask(ki, _mm512_set1_epi64(16));
    __m512i t = _mm512_mask_blend_epi64(upper, low, high);
    t = _mm512_add_epi64(t, _mm512_mask_slli_epi64(ki, kAll8, ki, 47));
    const __m512d s = _mm512_castsi512_pd(t);
    const __m512d z = _mm512_fmadd_pd(r, _mm512_set1_pd(from_bits(kPoly[0])), _mm512_set1_pd(from_bits(kPoly[1])));
    const __m512d r2 = _mm512_mul_pd(r, r);
    __m512d y = _mm512_fmadd_pd(r, _mm512_set1_pd(from_bits(kPoly[2])), _mm512_set1_pd(1.0));
    y = _mm512_fmadd_pd(z, r2, y);
    y = _mm512_mul_pd(y, s);
    return _mm512_mask_cvtpd_ps(_mm256_setzero_ps(), kAll8, y);
}

// Sixteen floats at a time; the last ones through masked loads and stores (the lanes
// beyond the run hold exp(0)). A group with an argument of magnitude 88 or more, or a NaN,
// goes to std::exp.
__attribute__((target("avx512f"))) void exp_avx512(const float* x, float* y, int n) {
    __m512i tab[4];
    for (int q = 0; q < 4; ++q) tab[q] = _mm512_load_si512(kPow2Table + 8 * q);
    const __m512 limit = _mm512_set1_ps(88.0f);
    for (int i = 0; i < n; i += 16) {
        const int m = std::min(16, n - i);
        const __mmask16 lanes = static_cast<__mmask16>(m == 16 ? 0xffff : (1u << m) - 1u);
        const __m512 v = _mm512_maskz_loadu_ps(lanes, x + i);
        if (_mm512_cmp_ps_mask(_mm512_abs_ps(v), limit, _CMP_LT_OQ) != 0xffff) {
            exp_floats_scalar(x + i, y + i, m);
            continue;
        }
        const __m512d vd = _mm512_castps_pd(v);
        const __m256 lo = exp8(_mm256_castpd_ps(_mm512_mask_extractf64x4_pd(_mm256_setzero_pd(), 0xf, vd, 0)), tab);
        const __m256 hi = exp8(_mm256_castpd_ps(_mm512_mask_extractf64x4_pd(_mm256_setzero_pd(), 0xf, vd, 1)), tab);
        __m512d out = _mm512_mask_insertf64x4(_mm512_setzero_pd(), kAll8, _mm512_setzero_pd(), _mm256_castps_pd(lo), 0);
        out = _mm512_mask_insertf64x4(out, kAll8, out, _mm256_castps_pd(hi), 1);
        _mm512_mask_storeu_ps(y + i, lanes, _mm512_castpd_ps(out));
    }
}

#endif

// Compares a vector unit with std::exp over arguments spread through the range it covers:
// every 16411th float pattern of magnitude below 88.
bool reproduces_std_exp(ExpUnit u) {
    constexpr int kBlock = 256;
    float x[kBlock], y[kBlock], want[kBlock];
    int filled = 0;
    auto flush = [&]() {
        exp_floats_on(u, x, y, filled);
        exp_floats_scalar(x, want, filled);
        const bool same = std::memcmp(y, want, sizeof(float) * static_cast<unsigned>(filled)) == 0;
        filled = 0;
        return same;
    };
    for (std::uint64_t b = 0; b < 0x100000000ull; b += 16411) {
        const auto bits = static_cast<std::uint32_t>(b);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (!(std::fabs(f) < 88.0f)) continue;
        x[filled++] = f;
        if (filled == kBlock && !flush()) return false;
    }
    return filled == 0 || flush();
}

ExpUnit chosen_unit() {
    for (ExpUnit u : {ExpUnit::avx512, ExpUnit::avx2})
        if (exp_unit_available(u) && reproduces_std_exp(u)) return u;
    return ExpUnit::scalar;
}

}  // namespace

void exp_floats_scalar(const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = std::exp(x[i]);
}

bool exp_unit_available(ExpUnit u) {
    switch (u) {
        case ExpUnit::scalar: return true;
#ifdef VLK_EXP_AVX2
        case ExpUnit::avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        case ExpUnit::avx512: return __builtin_cpu_supports("avx512f");
#else
        case ExpUnit::avx2:
        case ExpUnit::avx512: return false;
#endif
    }
    return false;
}

void exp_floats_on(ExpUnit u, const float* x, float* y, int n) {
#ifdef VLK_EXP_AVX2
    if (u == ExpUnit::avx512) {
        exp_avx512(x, y, n);
        return;
    }
    if (u == ExpUnit::avx2) {
        exp_avx2(x, y, n);
        return;
    }
#else
    (void)u;
#endif
    exp_floats_scalar(x, y, n);
}

ExpUnit exp_unit_in_use() {
    static const ExpUnit unit = chosen_unit();
    return unit;
}

void exp_floats(const float* x, float* y, int n) { exp_floats_on(exp_unit_in_use(), x, y, n); }

}  // namespace vlk
