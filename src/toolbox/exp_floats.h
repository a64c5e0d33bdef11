// The single-precision exponential of a run of floats, eight at a time in the vector unit
// where the machine has one, giving exactly the floats std::exp gives one by one.
//
// The vector path evaluates the C library's float exponential with the same operations in
// the same order (the argument scaled to 32ths of a power of two in double precision, a
// table of 2^(j/32), a cubic in the remainder, one rounding to float at the end), so each
// result is bit for bit the library's. It is taken only after a check at first use that
// it reproduces std::exp on a spread of arguments; a library that evaluates exp otherwise,
// or a machine without AVX2 and FMA (or AVX-512), gets the scalar loop. Arguments at or beyond 88 in
// magnitude, infinities and NaNs go to std::exp one by one.
#pragma once

namespace vlk {

// The ways of evaluating: std::exp one by one, or eight or sixteen lanes at a time.
enum class ExpUnit { scalar, avx2, avx512 };

// y[i] = std::exp(x[i]) for i = 0 .. n-1 with the unit chosen at first use; x and y may be
// the same array.
void exp_floats(const float* x, float* y, int n);

// The same without the vector unit: std::exp one by one.
void exp_floats_scalar(const float* x, float* y, int n);

// Whether the machine has unit u.
bool exp_unit_available(ExpUnit u);

// The same as exp_floats with unit u (which the machine must have), without the check
// against std::exp. For the tests that compare the units.
void exp_floats_on(ExpUnit u, const float* x, float* y, int n);

// The unit exp_floats uses: the widest the machine has that reproduces std::exp.
ExpUnit exp_unit_in_use();

}  // namespace vlk
