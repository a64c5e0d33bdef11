/*
 * Computes the gamma density in logarithms, exponentiating once.
 */
#include "depth/gamma_density.h"

#include <cmath>

#include "toolbox/random.h"

namespace vlk {

float GAMMA_DIST(const float& x, const float& c, const float& b) {
    if (x < 0.0F) return 0.0F;
    const float xv = x < 1e-4F ? 1e-4F : x;
    // Large c would overflow b^c or Gamma(c) as separate floats.
    return std::exp(c * std::log(b) - GAMMLN(c) + (c - 1.0F) * std::log(xv) - b * xv);
}

}  // namespace vlk
