// Regularised incomplete gamma function ratios P(a, x), Q(a, x) = 1 - P(a, x) and the
// inverse of P, in single precision. Used for the weights and thickness bounds of layers
// whose thickness follows a gamma distribution. Pure functions over their arguments; the
// only console output is the warning of GAMINV about an inconsistent p, q pair.
#pragma once

namespace vlk {

// exp(-x) x^a / Gamma(a); 0 for x = 0.
float DRCOMP(float a, float x);

// P(a, x) in ans and Q(a, x) in qans. ind selects the accuracy: 0 full single precision,
// 1 about six digits, other about three. Negative a or x, or a = x = 0, give ans = 2 and
// leave qans alone; x = 0 gives 0 and 1, a = 0 gives 1 and 0.
void GRATIO(float a, float x, float& ans, float& qans, int ind);

// x with P(a, x) = p (q = 1 - p). x0 > 0 is a start value, otherwise an approximation is
// used. ierr: 0 no iteration needed, 1..20 iteration steps, -2 a <= 0, -4 p or q negative
// or p + q not 1, -6 no convergence in 20 steps (x the last iterate), -7 an iterate
// became <= 0, -8 p or q below the smallest normal number (x = 0 or the largest float).
void GAMINV(float a, float& x, float x0, float p, float q, int& ierr);

}  // namespace vlk
