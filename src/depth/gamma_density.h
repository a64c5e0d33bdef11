// Probability density of the gamma distribution, integrated by the resonance-profiling code
// over the energy lost by the beam.
#pragma once

namespace vlk {

// b^c x^(c-1) e^(-b x) / Gamma(c) with shape c > 0 and rate b > 0; 0 for x < 0, and the
// value at 1e-4 for 0 <= x < 1e-4 so that ln x stays finite.
float GAMMA_DIST(const float& x, const float& c, const float& b);

}  // namespace vlk
