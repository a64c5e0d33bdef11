/*
 * Evaluates the gamma probability density of shape c and rate b through logarithms, so large
 * shapes do not overflow in the separate factors.
 */
#include "simulation/gamma_density.h"

#include <cmath>

namespace vlk {

float GAMMA_DIST(const float& x, const float& c, const float& b) {
    if (x < 0.0F) return 0.0F;
    // Keeps the logarithm below finite at x = 0.
    const float xv = x < 1e-4F ? 1e-4F : x;
    // ln Gamma(c) by a Lanczos-type series; 2.5066283 = sqrt(2 pi).
    const float series = 2.5066283F + 225.52559F / c - 268.29596F / (c + 1.0F) +
                         80.903084F / (c + 2.0F) - 5.0075788F / (c + 3.0F) +
                         0.011468490F / (c + 4.0F);
    const float lngam = (c - 0.5F) * std::log(c + 4.65F) - (c + 4.65F) + std::log(series);
    // For c = 1, b = 2, x = 0.5: exp(ln 2 - 0 + 0 - 1), about 0.736.
    return std::exp(c * std::log(b) - lngam + (c - 1.0F) * std::log(xv) - b * xv);
}

}  // namespace vlk
