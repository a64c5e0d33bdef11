// The weighted cubic smoothing spline of measured spectra and its five-diagonal solver, in
// single precision. Between knots x_i and x_{i+1}, with t = x - x_i, the spline is
// s(x) = a_i + b_i t + c_i t^2 + d_i t^3: a_i the smoothed value, b_i the slope, 2 c_i the
// second derivative at x_i. A larger weight w_i pulls the spline closer to y_i:
// y_i - a_i = (jump of s''' at x_i)/w_i, so as the weights grow the spline interpolates.
#pragma once

#include <span>

namespace vlk {

// True when 1 < x in single precision (the test that finds the precision unit).
bool MACHPD(float x);

// Factorises in place a five-diagonal matrix of order m (e and f the second and first
// sub-diagonals, d the diagonal, g and h the first and second super-diagonals; row i,
// 1-based, is e[i-1] .. h[i-1]) by Gaussian elimination without pivoting. ier: 1 done, 0
// singular (a pivot small against its row), -1 m < 4.
void FDIAGP(int m, std::span<float> e, std::span<float> f, std::span<float> d,
            std::span<float> g, std::span<float> h, int& ier);

// Forward and back substitution with the factors of FDIAGP: x solves the system for rhs.
void FDIAGS(int m, std::span<const float> e, std::span<const float> f, std::span<const float> d,
            std::span<const float> g, std::span<const float> h, std::span<const float> rhs,
            std::span<float> x);

// The smoothing spline of the n + 1 points (x_i, y_i) with weights w_i > 0 (arrays 0..n),
// alpha and beta the third derivative on the first and the last interval. a, c are set on
// 0..n, b, d on 0..n-1. ier: 0 done, 1 the system is singular, -1 fewer than 6 points; with
// ier != 0, a is left as it was.
void CFSP3D(int n, std::span<const float> x, std::span<const float> y, std::span<const float> w,
            float alpha, float beta, std::span<float> a, std::span<float> b, std::span<float> c,
            std::span<float> d, int& ier);

}  // namespace vlk
