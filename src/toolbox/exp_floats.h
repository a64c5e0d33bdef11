// The single-precision exponential of the Gaussian kernels: one polynomial of our own,
// evaluated one float at a time (exp_float) and over a run of floats (exp_floats, eight
// or sixteen lanes at a time in the vector unit where the machine has AVX2 or AVX-512).
// The vector code is exp_float's twin: the same single-precision operations on the same
// constants in the same order, the fused multiply-adds written out in both (the project
// compiles with -ffp-contract=off, so the compiler fuses nothing of its own), so a weight
// is the same float on every machine, whichever path computed it.
//
// x is split as n ln 2 + r with an integer n and |r| <= ln 2 / 2 (ln 2 in two parts, the
// first short enough that x - n times it is exact); e^r = 1 + r + r^2 q(r) with q of degree
// 5 fitted to (e^r - 1 - r) / r^2 on that interval (relative error of e^r below 1e-9 with
// the coefficients as floats, a fiftieth of a unit in the last place); 2^n goes into the
// exponent field in two halves, so that the results below the normal floats are rounded
// once. The result is within one unit in the last place of the exact exponential over
// every float (tests/toolbox/exp_floats_test.cpp), e^x underflows through the subnormal
// floats to 0 and overflows to infinity as it should, and a NaN gives a NaN.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace vlk {

// The constants of exp_float and of its vector twins.
struct ExpConstants {
    // e^-104 is below half the smallest subnormal float, e^89 above the largest float:
    // beyond them the result no longer changes, and within them both halves of 2^n are
    // normal floats.
    static constexpr float lowest = -104.0f;
    static constexpr float highest = 89.0f;
    static constexpr float shifter = 12582912.0f;  // 1.5 * 2^23: adding it rounds to an integer
    static constexpr float log2e = 1.44269502f;
    // -ln 2 = -0.693145751953125 (15 significant bits) - 1.42860677e-6.
    static constexpr float minus_ln2_hi = -0.693145751953125f;
    static constexpr float minus_ln2_lo = -1.42860677e-6f;
    // q(r) = c0 + c1 r + ... + c5 r^5.
    static constexpr float c0 = 0.5f, c1 = 1.66666672e-1f, c2 = 4.16664630e-2f, c3 = 8.33331048e-3f;
    static constexpr float c4 = 1.39338209e-3f, c5 = 1.98911803e-4f;
    static constexpr std::uint32_t bias = 127;  // of a float's exponent field
};

inline float exp_float(float x) {
    using K = ExpConstants;
    // A NaN fails both tests and stays a NaN.
    x = K::lowest > x ? K::lowest : x;
    x = K::highest < x ? K::highest : x;
    const float kn = std::fma(x, K::log2e, K::shifter);
    const float n = kn - K::shifter;
    const float a = std::fma(n, K::minus_ln2_hi, x);  // exact
    const float c = n * K::minus_ln2_lo;
    const float r = a + c;
    // q in powers of r^2 (Estrin's scheme), whose steps depend on each other less than
    // Horner's, so that a short run takes less than the whole chain's time per vector.
    const float r2 = r * r;
    const float q01 = std::fma(r, K::c1, K::c0);
    const float q23 = std::fma(r, K::c3, K::c2);
    const float q45 = std::fma(r, K::c5, K::c4);
    const float q = std::fma(r2 * r2, q45, std::fma(r2, q23, q01));
    const float e = (a + std::fma(r2, q, c)) + 1.0f;
    // kn and the shifter lie in one binade whose unit is 1, so their bit patterns differ
    // by n (as a 32-bit two's complement); n = n1 + n2 with n1 = floor(n / 2).
    const std::uint32_t k = std::bit_cast<std::uint32_t>(kn) - std::bit_cast<std::uint32_t>(K::shifter);
    const auto k1 = static_cast<std::uint32_t>(static_cast<std::int32_t>(k) >> 1);
    const std::uint32_t k2 = k - k1;
    const float s1 = std::bit_cast<float>((k1 + K::bias) << 23);
    const float s2 = std::bit_cast<float>((k2 + K::bias) << 23);
    return (e * s1) * s2;
}

// y[i] = exp_float(x[i]) for i = 0 .. n-1 in the widest vector unit of the machine; x and
// y may be the same array.
void exp_floats(const float* x, float* y, int n);

// The ways of evaluating a run: exp_float one by one, eight lanes (AVX2 and FMA), sixteen
// (AVX-512).
enum class ExpLanes { scalar, avx2, avx512 };

// Whether the machine has the instructions of width w.
bool exp_lanes_available(ExpLanes w);

// exp_floats in width w, which the machine must have: for the tests that compare them.
void exp_floats_on(ExpLanes w, const float* x, float* y, int n);

}  // namespace vlk
