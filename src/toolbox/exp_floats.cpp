#include "toolbox/exp_floats.h"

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
        // The last lanes through a padded copy; the padding is exp(0).
        alignas(32) float buf[8] = {};
        const int m = n - i;
        std::memcpy(buf, x + i, sizeof(float) * static_cast<unsigned>(m));
        const __m256 v = _mm256_load_ps(buf);
        if (!in_range8(v)) {
            exp_floats_scalar(x + i, y + i, m);
            return;
        }
        _mm_store_ps(buf, exp4(_mm256_castps256_ps128(v)));
        _mm_store_ps(buf + 4, exp4(_mm256_extractf128_ps(v, 1)));
        std::memcpy(y + i, buf, sizeof(float) * static_cast<unsigned>(m));
    }
}

bool machine_has_avx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

// Compares the vector path with std::exp over arguments spread through the range it
// covers: every 16411th float pattern from -88 to 88, and the neighbours of zero.
bool reproduces_std_exp() {
    constexpr int kBlock = 256;
    float x[kBlock], y[kBlock], want[kBlock];
    std::uint32_t bits = 0;
    int filled = 0;
    auto flush = [&]() {
        exp_avx2(x, y, filled);
        exp_floats_scalar(x, want, filled);
        const bool same = std::memcmp(y, want, sizeof(float) * static_cast<unsigned>(filled)) == 0;
        filled = 0;
        return same;
    };
    for (std::uint64_t b = 0; b < 0x100000000ull; b += 16411) {
        bits = static_cast<std::uint32_t>(b);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (!(std::fabs(f) < 88.0f)) continue;
        x[filled++] = f;
        if (filled == kBlock && !flush()) return false;
    }
    return filled == 0 || flush();
}
#endif

}  // namespace

void exp_floats_scalar(const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = std::exp(x[i]);
}

bool exp_floats_vector(const float* x, float* y, int n) {
#ifdef VLK_EXP_AVX2
    if (!machine_has_avx2()) return false;
    exp_avx2(x, y, n);
    return true;
#else
    (void)x, (void)y, (void)n;
    return false;
#endif
}

bool exp_floats_vector_in_use() {
#ifdef VLK_EXP_AVX2
    static const bool in_use = machine_has_avx2() && reproduces_std_exp();
    return in_use;
#else
    return false;
#endif
}

void exp_floats(const float* x, float* y, int n) {
#ifdef VLK_EXP_AVX2
    if (exp_floats_vector_in_use()) {
        exp_avx2(x, y, n);
        return;
    }
#endif
    exp_floats_scalar(x, y, n);
}

}  // namespace vlk
