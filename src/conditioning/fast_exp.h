// e^y in single precision written so that a loop of them vectorises (no call, no branch):
// for the pile-up time windows, which need millions of them per calculation.
#pragma once

#include <bit>
#include <cstdint>

// The few loops that take most of a pile-up calculation are compiled twice, for the
// baseline x86-64 and for AVX2 (twice the lanes), and the processor picks at load time.
// Both versions do the same single-precision operations (no contraction into FMA), so
// the results are the same.
// Not under ThreadSanitizer, whose instrumented load-time resolver would run before the
// sanitizer is up.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__SANITIZE_THREAD__)
#define VLK_WIDE_LOOPS __attribute__((target_clones("avx2", "default")))
#else
#define VLK_WIDE_LOOPS
#endif

namespace vlk {

// y rounded to n ln 2 + r with |r| <= ln 2 / 2, e^r by its Taylor polynomial to r^7
// (relative error of the polynomial below 3e-8, of the result below 1e-6 with the
// rounding of its steps), 2^n put into the exponent. y is kept within [-87, 88].
inline float exp_of(float y) {
    y = y < -87.0f ? -87.0f : y;
    y = y > 88.0f ? 88.0f : y;
    const float shifter = 12582912.0f;  // 1.5 * 2^23: adding it rounds to an integer
    const float n = (y * 1.44269504f + shifter) - shifter;
    const float r = (y - n * 0.693145752f) - n * 1.42860677e-06f;
    float p = 1.0f / 5040.0f;
    p = p * r + 1.0f / 720.0f;
    p = p * r + 1.0f / 120.0f;
    p = p * r + 1.0f / 24.0f;
    p = p * r + 1.0f / 6.0f;
    p = p * r + 0.5f;
    p = p * r + 1.0f;
    p = p * r + 1.0f;
    const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(n) + 127) << 23;
    return p * std::bit_cast<float>(bits);
}

}  // namespace vlk
