// Romberg integration: the trapezoid rule with the step halved row by row and Richardson
// extrapolation of each row from the row before (the textbook scheme). Used for the
// probability of the energy-loss bins of a gamma-shaped beam energy distribution.
#pragma once

namespace vlk {

// A density f(t; p1, p2) as the integrand takes it.
using RombergIntegrand = float (*)(const float& t, const float& p1, const float& p2);

// Integral of f(t; p1, p2) from a to b into out.
//  - tol <= 0: nothing is computed and out is left alone.
//  - a = b: out = 0 and step = 0.
//  - First row: the whole part of min(|step|, |b - a|) taken as the panel width (the whole
//    interval when that is 0), then N = trunc((b - a + h/2) / h) equal panels over exactly
//    [a, b]; step returns that first panel width, signed like b - a.
//  - Row r halves the panels and extrapolates R(r, k) = R(r, k-1) + (R(r, k-1) -
//    R(r-1, k-1)) / (4^k - 1). From the third row on the result is accepted when two
//    successive diagonal values differ by less than tol (absolute).
//  - After kRombergMaxRows rows without acceptance the last diagonal value is the result.
// Sums are kept in double precision; out is single precision.
inline constexpr int kRombergMaxRows = 20;
void ROMBERG(float a, float b, float tol, float& step, RombergIntegrand f, float p1, float p2, float& out);

}  // namespace vlk
