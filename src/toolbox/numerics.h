// Small numerical helpers shared by the physics, simulation, fitting and error-analysis
// code: table interpolation with a remembered position, two-point interpolation, a
// least-squares line, an index sort, the error function, a natural cubic spline and a
// digit-to-character conversion. All work in single precision, keep no state between calls
// and never print or stop the run.
//
// Index conventions. Tables are passed as spans over contiguous storage; the counts and
// positions in the arguments keep the 1-based meaning of the physics code:
//  - in the interpolation routines x(1) .. x(n) are x[0] .. x[n-1], and pos is a 1-based
//    interval number: interval i runs from x(i) to x(i+1), i = 1 .. n-1;
//  - in SHELL, idx holds 1-based indices into key: key(j) is key[j-1];
//  - in ISPL2D the knots are numbered from 0, so x(i) is x[i] directly: x, y and c have
//    entries 0 .. n, b and d entries 0 .. n-1.
// Spans must hold at least the entries the counts name; the routines do not check this.
#pragma once

#include <span>

namespace vlk {

// Linear interpolation in a table with increasing x(1..n). Below the table the result is
// y(1) with flag -1, above it y(n) with flag +1; inside it the straight line between the
// knots of the interval found, with flag 0, and pos set to that interval. The search runs
// upward from pos (1 .. n-1) and restarts from interval 1 when xv lies below x(pos) or pos
// is outside 1 .. n-1, so a remembered pos only speeds up non-decreasing look-ups and
// never changes the value. A value equal to a knot is taken from the first interval that
// contains it from where the search starts. A one-point table gives y(1) at x(1).
float INTERP_XINCREASE_BOTTOMUP(std::span<const float> x, std::span<const float> y, float xv,
                                int& pos, int n, int& flag);

// The same for a decreasing table x(1..n): flag -1 with y(1) above x(1), +1 with y(n)
// below x(n); the search runs upward in index from pos and restarts from interval 1 when
// xv lies above x(pos).
float INTERP_XDECREASE_BOTTOMUP(std::span<const float> x, std::span<const float> y, float xv,
                                int& pos, int n, int& flag);

// The straight line through (x1, y1) and (x2, y2) at x; extrapolates outside [x1, x2].
// Equal abscissae give the IEEE result of the division by zero.
float INTERP2PTS(float x1, float y1, float x2, float y2, float x);

// The integer part of x, limited to 0..hi (a NaN or an overflowing value gives hi).
inline int count_at_most(float x, int hi) {
    if (!(x < static_cast<float>(hi))) return hi;
    if (!(x > 0.0f)) return 0;
    return static_cast<int>(x);
}

// The integer part of x (toward zero) kept within lo..hi, decided before the conversion so
// that no value outside the int range is ever converted; a NaN gives lo.
inline int int_part_within(float x, int lo, int hi) {
    if (!(x > static_cast<float>(lo))) return lo;
    if (!(x < static_cast<float>(hi))) return hi;
    return static_cast<int>(x);
}

// Channel positions and widths computed in floating point reach far outside the int range
// when a calibration or a resolution is absurd (a gain of 1e-30 keV per channel, a FWHM of
// 1e38 keV). kChannelReach lies far beyond any spectrum (32768 channels at most), so sound
// values convert unchanged, and near enough that sums of a few such values stay within int.
inline constexpr int kChannelReach = 1 << 28;
inline int channel_int(float x) { return int_part_within(x, -kChannelReach, kChannelReach); }

// Least-squares line y = slope * x + intercept through x(1..n), y(1..n), sums in single
// precision. Needs n >= 2 and not all x equal (otherwise the IEEE result of 0/0 or c/0).
void LINREG(std::span<const float> x, std::span<const float> y, int n, float& slope,
            float& intercept);

// The character of the decimal digit n (0 .. 9).
void NUMBER(int n, char& ch);

// Ascending indirect Shell sort (gaps 1, 4, 13, 40, ...) of idx(1..n) by key(idx(i));
// idx holds 1-based indices into key, key is not changed. Equal keys may change order.
void SHELL(int n, std::span<const float> key, std::span<int> idx);

// The error function by a Chebyshev-fitted approximation of erfc (good to about 1.2e-7;
// with the single-precision evaluation the absolute error stays below 5e-7); odd in x.
float ERF(float x);

// Natural cubic spline (second derivative 0 at both ends) through the n + 1 points
// (x(i), y(i)), i = 0 .. n, x strictly increasing. On interval i the spline is
//     y(i) + b(i) u + c(i) u^2 + d(i) u^3,  u = t - x(i).
// mode 1 builds the spline; mode 2 (originally the reuse of a stored factorisation) does
// the same as mode 1, since no factorisation is kept between calls.
// ierr: 0 done; -1 fewer than 4 intervals; -3 knots not strictly increasing; -5 a mode
// other than 1 or 2; 1 the tridiagonal system could not be factorised. On -1, -3 and -5
// b, c and d are untouched; on 1 their contents are meaningless (they served as work
// space). Allocates nothing.
void ISPL2D(int n, std::span<const float> x, std::span<const float> y, int mode,
            std::span<float> b, std::span<float> c, std::span<float> d, int& ierr);

}  // namespace vlk
