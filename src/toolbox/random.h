// Random numbers: one stream for the whole run, kept in its seed record (seed1, seed2 and
// the saved normal deviate; the run's copy is part of run_constants), so that a run started
// from the same seeds repeats exactly.
//
// The uniform generator is L'Ecuyer's combination of two multiplicative congruential
// generators (moduli 2147483563 and 2147483399, multipliers 40014 and 40692), without a
// shuffle table. Each component is advanced with Schrage's decomposition, so every product
// fits in 32-bit signed integers. RGAUSS and RPOISSON draw from the same stream as R.
#pragma once

#include <cmath>

namespace vlk {

// State of the generator.
struct RandomSeeds {
    int seed1 = 0;
    int seed2 = 0;
    int rgauss_has_saved = 0;
    float rgauss_saved = 0;
};

// 2^-31: turns a combined state z in 1 .. 2147483562 into a deviate in (0, 1).
inline constexpr float kRandomScale = 4.656613e-10f;

// One step of the combined generator: advances seed1 and seed2 and returns the combined
// value z in 1 .. 2147483562. The seeds are expected in 1 .. 2147483562 and
// 1 .. 2147483398; the arithmetic cannot overflow for any 32-bit seed.
inline int random_step(RandomSeeds& rc) {
    int k = rc.seed1 / 53668;
    rc.seed1 = 40014 * (rc.seed1 - 53668 * k) - 12211 * k;
    if (rc.seed1 < 0) rc.seed1 += 2147483563;
    k = rc.seed2 / 52774;
    rc.seed2 = 40692 * (rc.seed2 - 52774 * k) - 3791 * k;
    if (rc.seed2 < 0) rc.seed2 += 2147483399;
    int z = rc.seed1 - rc.seed2;
    if (z < 1) z += 2147483562;
    return z;
}

// Uniform deviate in [2^-31, 1 - 2^-24]: never 0, never 1 (z is rounded to the nearest
// float, and the largest z rounds to 2^31 - 128).
inline float R(RandomSeeds& s) { return static_cast<float>(random_step(s)) * kRandomScale; }

// Standard normal deviate by the polar method. Deviates come in pairs: the second one is
// kept in rgauss_saved and returned by the next call without advancing the seeds, whatever
// other draws came in between.
float RGAUSS(RandomSeeds& s);

// Poisson deviate of the given mean, a whole number >= 0 held in a float. Means below 12
// multiply uniforms until the product falls to e^-mean or below (one step per count plus
// one); a mean of 0 or below gives 0 after one step. Means of 12 and above use rejection
// from a Lorentzian comparison function.
float RPOISSON(RandomSeeds& s, float mean);

// Density of the gamma distribution with this shape and rate at x: 0 for x < 0, and for
// x >= 0 the density taken at max(x, 0.1), which keeps x^(shape-1) finite near 0. The
// logarithm of the density is formed in double precision: for shapes of 1e4 and more (a
// narrow energy-loss distribution deep in a sample) its terms reach 1e5 and more and
// cancel, and single precision would lose percents of the density.
float PGAMMA(float x, float shape, float rate);

// The constant part shape ln(rate) - ln Gamma(shape) of the log gamma density, and the
// density from it: gamma_density(x, shape, rate, gamma_log_norm(shape, rate)) equals
// PGAMMA(x, shape, rate).
double gamma_log_norm(float shape, float rate);
inline float gamma_density(float x, float shape, float rate, double log_norm) {
    if (x < 0.0f) return 0.0f;
    const double xp = x > 0.1f ? x : 0.1f;
    return static_cast<float>(std::exp(log_norm - rate * xp + (shape - 1.0) * std::log(xp)));
}

// ln Gamma(x) for x > 0, single precision, from a five-term Lanczos-type series. The
// series is good to about 3e-7 relative; evaluated in single precision the error stays
// within 1.5e-6 * max(1, |ln Gamma(x)|) for 0.05 <= x <= 100 (cancellation between the
// terms near the zeros of ln Gamma at 1 and 2).
float GAMMLN(float x);

}  // namespace vlk
