// The single-precision exponential of a run of floats, eight at a time in the vector unit
// where the machine has one, giving exactly the floats std::exp gives one by one.
//
// The vector path evaluates the C library's float exponential with the same operations in
// the same order (the argument scaled to 32ths of a power of two in double precision, a
// table of 2^(j/32), a cubic in the remainder, one rounding to float at the end), so each
// result is bit for bit the library's. It is taken only after a check at first use that
// it reproduces std::exp on a spread of arguments; a library that evaluates exp otherwise,
// or a machine without AVX2 and FMA, gets the scalar loop. Arguments at or beyond 88 in
// magnitude, infinities and NaNs go to std::exp one by one.
#pragma once

namespace vlk {

// y[i] = std::exp(x[i]) for i = 0 .. n-1; x and y may be the same array.
void exp_floats(const float* x, float* y, int n);

// The same without the vector unit: std::exp one by one.
void exp_floats_scalar(const float* x, float* y, int n);

// Whether the vector path is in use (the machine has it and it reproduces std::exp).
bool exp_floats_vector_in_use();

// The vector path whenever the machine has it, without the check against std::exp; false
// (and nothing written) on a machine without it. For the tests that compare it.
bool exp_floats_vector(const float* x, float* y, int n);

}  // namespace vlk
