#include "toolbox/random.h"

#include <cmath>

namespace vlk {

float RGAUSS(RandomSeeds& rc) {
    if (rc.rgauss_has_saved != 0) {
        rc.rgauss_has_saved = 0;
        return rc.rgauss_saved;
    }
    float a = 0.0f;
    float b = 0.0f;
    float s = 0.0f;
    // A point inside the unit circle; the centre (both uniforms exactly 1/2) is refused too,
    // since ln(s)/s has no value there.
    do {
        const float u1 = R(rc);
        a = (u1 - 1.0f) + u1;
        const float u2 = R(rc);
        b = (u2 - 1.0f) + u2;
        s = a * a + b * b;
    } while (s >= 1.0f || s == 0.0f);
    const float f = std::sqrt(2.0f * std::log(s) / (0.0f - s));
    rc.rgauss_saved = a * f;
    rc.rgauss_has_saved = 1;
    return b * f;
}

namespace {

// Small means: count uniforms until their running product drops to e^-mean. The product
// is kept in double so that it does not underflow before the bound is reached.
float poisson_direct(RandomSeeds& rc, float mean) {
    const float g = std::exp(-mean);
    double t = 1.0;
    int n = -1;
    do {
        ++n;
        t *= static_cast<double>(R(rc));
    } while (t > g);
    return static_cast<float>(n);
}

// Large means: rejection with a Lorentzian comparison function centred on the mean,
// n = sqrt(2 mean) tan(pi u) + mean; 0.9 (1 + y^2) times the Poisson probability relative
// to that of the mean stays below 1. n is kept as a float: the tail of tan can send it
// far beyond the range of an int before it is rejected.
float poisson_rejection(RandomSeeds& rc, float mean) {
    const float sq = std::sqrt(2.0f * mean);
    const float lm = std::log(mean);
    const float g = mean * lm - GAMMLN(mean + 1.0f);
    constexpr float kPiScale = 1.4629181e-9f;  // pi * 2^-31
    for (;;) {
        float y = 0.0f;
        float n = 0.0f;
        do {
            y = std::tan(static_cast<float>(random_step(rc)) * kPiScale);
            n = sq * y + mean;
        } while (n < 0.0f);
        n = std::trunc(n);
        const float t = 0.9f * (1.0f + y * y) * std::exp(n * lm - GAMMLN(n + 1.0f) - g);
        // Written as "not above" so that a NaN mean ends with NaN rather than looping.
        if (!(R(rc) > t)) return n;
    }
}

}  // namespace

float RPOISSON(RandomSeeds& rc, float mean) {
    if (mean < 12.0f) return poisson_direct(rc, mean);
    return poisson_rejection(rc, mean);
}

double gamma_log_norm(float shape, float rate) {
    return static_cast<double>(shape) * std::log(static_cast<double>(rate)) - std::lgamma(static_cast<double>(shape));
}

float PGAMMA(float x, float shape, float rate) { return gamma_density(x, shape, rate, gamma_log_norm(shape, rate)); }

float GAMMLN(float x) {
    const float xg = x + 4.65f;
    const float series = 2.506628275f + 225.525589f / x + -268.2959595f / (x + 1.0f) +
                         80.9030838f / (x + 2.0f) + -5.00757885f / (x + 3.0f) +
                         0.01146848965f / (x + 4.0f);
    return (x - 0.5f) * std::log(xg) - xg + std::log(series);
}

}  // namespace vlk
