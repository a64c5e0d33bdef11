#include "toolbox/random.h"
#include "datamodel/vlkcom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vlk {
namespace {

constexpr std::int64_t kM1 = 2147483563;
constexpr std::int64_t kM2 = 2147483399;
constexpr std::int64_t kA1 = 40014;
constexpr std::int64_t kA2 = 40692;

std::int64_t powmod(std::int64_t b, std::int64_t e, std::int64_t m) {
    std::int64_t r = 1;
    b %= m;
    for (; e > 0; e >>= 1) {
        if (e & 1) r = r * b % m;
        b = b * b % m;
    }
    return r;
}

// Seeds whose next step lands on (t1, t2): multiply by the inverse of each multiplier.
void seed_before(Vlkcom& v, std::int64_t t1, std::int64_t t2) {
    v.run_constants.seed1 = static_cast<int>(t1 * powmod(kA1, kM1 - 2, kM1) % kM1);
    v.run_constants.seed2 = static_cast<int>(t2 * powmod(kA2, kM2 - 2, kM2) % kM2);
}

Vlkcom seeded(int s1, int s2) {
    Vlkcom v;
    v.run_constants.seed1 = s1;
    v.run_constants.seed2 = s2;
    return v;
}

// A second state at the same point of the stream.
Vlkcom clone(const Vlkcom& v) {
    Vlkcom w;
    w.run_constants = v.run_constants;
    return w;
}

// Number of generator steps taken to go from state a to state b (at most limit).
int steps_between(RunConstants a, const RunConstants& b, int limit = 1000) {
    for (int n = 0; n <= limit; ++n) {
        if (a.seed1 == b.seed1 && a.seed2 == b.seed2) return n;
        random_step(a);
    }
    return -1;
}

TEST(Random, KnownSequenceFromDefaultSeeds) {
    Vlkcom v = seeded(12345, 67890);
    EXPECT_NEAR(R(v), 0.9435974f, 1e-7f);
    EXPECT_EQ(v.run_constants.seed1, 493972830);
    EXPECT_EQ(v.run_constants.seed2, 615096481);
    EXPECT_EQ(R(v), static_cast<float>(1950599823) * 0x1p-31f);
    EXPECT_NEAR(static_cast<float>(1950599823) * 0x1p-31f, 0.9083188f, 1e-7f);
    EXPECT_EQ(v.run_constants.seed1, 390105768);
    EXPECT_EQ(v.run_constants.seed2, 586989507);
}

// Schrage's decomposition must give exactly a*s mod m; checked with 64-bit products along a
// long stretch of the stream and at the states where the decomposition changes regime.
TEST(Random, StepEqualsModularProduct) {
    std::vector<std::pair<int, int>> starts = {
        {12345, 67890}, {1, 1}, {53667, 52773}, {53668, 52774}, {53669, 52775},
        {2147483562, 2147483398}, {2147483561, 2147483397}, {1073741824, 1073741824}};
    for (auto [s1, s2] : starts) {
        Vlkcom v = seeded(s1, s2);
        std::int64_t e1 = s1, e2 = s2;
        const int nsteps = s1 == 12345 ? 100000 : 50;
        for (int i = 0; i < nsteps; ++i) {
            e1 = kA1 * e1 % kM1;
            e2 = kA2 * e2 % kM2;
            std::int64_t z = e1 - e2;
            if (z < 1) z += kM1 - 1;
            const int got = random_step(v.run_constants);
            ASSERT_EQ(v.run_constants.seed1, e1) << "start " << s1 << " step " << i;
            ASSERT_EQ(v.run_constants.seed2, e2) << "start " << s2 << " step " << i;
            ASSERT_EQ(got, z);
        }
    }
    // The state after n steps is a^n times the start (mod m): an independent jump.
    Vlkcom v = seeded(12345, 67890);
    for (int i = 0; i < 1000000; ++i) random_step(v.run_constants);
    EXPECT_EQ(v.run_constants.seed1, 12345 * powmod(kA1, 1000000, kM1) % kM1);
    EXPECT_EQ(v.run_constants.seed2, 67890 * powmod(kA2, 1000000, kM2) % kM2);
}

TEST(Random, ExtremesOfTheCombinedValueStayInsideZeroOne) {
    Vlkcom v;
    seed_before(v, 1000, 1000);  // seed1 == seed2: z = 2147483562, the largest
    const float top = R(v);
    EXPECT_EQ(top, 1.0f - 0x1p-24f);  // 0.99999994, not 1
    EXPECT_LT(top, 1.0f);
    seed_before(v, 1001, 1000);  // z = 1, the smallest
    EXPECT_EQ(R(v), 0x1p-31f);
}

TEST(Random, UniformMoments) {
    Vlkcom v = seeded(12345, 67890);
    const int n = 100000;
    double sum = 0, sum2 = 0, lag = 0;
    float prev = R(v);
    for (int i = 0; i < n; ++i) {
        const float u = R(v);
        ASSERT_GT(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        sum += u;
        sum2 += double(u) * u;
        lag += (double(u) - 0.5) * (double(prev) - 0.5);
        prev = u;
    }
    const double mean = sum / n;
    EXPECT_NEAR(mean, 0.5, 0.005);                  // sigma 0.0009
    EXPECT_NEAR(sum2 / n - mean * mean, 1.0 / 12.0, 0.0015);  // sigma 0.00024
    EXPECT_NEAR(lag / n * 12.0, 0.0, 0.016);        // lag-1 correlation, sigma 0.0032
}

TEST(Random, GaussPairsShareOnePairOfSteps) {
    Vlkcom v = seeded(12345, 67890);
    const RunConstants start = v.run_constants;
    const float first = RGAUSS(v);
    const int used = steps_between(start, v.run_constants);
    EXPECT_GE(used, 2);
    EXPECT_EQ(used % 2, 0);
    EXPECT_EQ(v.run_constants.rgauss_has_saved, 1);
    const float saved = v.run_constants.rgauss_saved;
    R(v);  // other draws in between do not disturb the saved deviate
    const RunConstants before_second = v.run_constants;
    EXPECT_EQ(RGAUSS(v), saved);
    EXPECT_EQ(v.run_constants.rgauss_has_saved, 0);
    EXPECT_EQ(v.run_constants.seed1, before_second.seed1);
    EXPECT_EQ(v.run_constants.seed2, before_second.seed2);
    EXPECT_TRUE(std::isfinite(first));
}

// These seeds make the next two uniforms exactly 1/2, the centre of the circle, where
// ln(s)/s has no value: the pair must be refused like one outside the circle.
TEST(Random, GaussRefusesTheCentre) {
    Vlkcom probe = seeded(1573505749, 400437);
    ASSERT_EQ(R(probe), 0.5f);
    ASSERT_EQ(R(probe), 0.5f);
    Vlkcom after_centre = clone(probe);

    Vlkcom v = seeded(1573505749, 400437);
    const float g = RGAUSS(v);
    const float expected = RGAUSS(after_centre);
    EXPECT_TRUE(std::isfinite(g));
    EXPECT_EQ(g, expected);
    EXPECT_EQ(v.run_constants.rgauss_saved, after_centre.run_constants.rgauss_saved);
    EXPECT_TRUE(std::isfinite(v.run_constants.rgauss_saved));
    EXPECT_EQ(v.run_constants.seed1, after_centre.run_constants.seed1);
}

TEST(Random, GaussMomentsAndTails) {
    Vlkcom v = seeded(12345, 67890);
    const int n = 100000;
    double sum = 0, sum2 = 0;
    int inside1 = 0, beyond2 = 0;
    for (int i = 0; i < n; ++i) {
        const double g = RGAUSS(v);
        sum += g;
        sum2 += g * g;
        inside1 += std::fabs(g) < 1.0;
        beyond2 += std::fabs(g) > 2.0;
    }
    const double mean = sum / n;
    EXPECT_NEAR(mean, 0.0, 0.016);                  // sigma 0.0032
    EXPECT_NEAR(sum2 / n - mean * mean, 1.0, 0.025);  // sigma 0.0045
    EXPECT_NEAR(double(inside1) / n, 0.682689, 0.0075);  // sigma 0.0015
    EXPECT_NEAR(double(beyond2) / n, 0.045500, 0.0033);  // sigma 0.00066
}

TEST(Random, PoissonOfNoMeanIsZeroAfterOneStep) {
    for (float mean : {0.0f, -1.0f, -100.0f}) {
        Vlkcom v = seeded(12345, 67890);
        EXPECT_EQ(RPOISSON(v, mean), 0.0f) << mean;
        EXPECT_EQ(v.run_constants.seed1, 493972830) << mean;
    }
}

// Below a mean of 12 the deviate is the count of uniforms whose running product stays
// above e^-mean; from 12 on the rejection method takes over and gives other counts.
TEST(Random, PoissonMethodChangesAtTwelve) {
    auto count_products = [](Vlkcom& v, float mean) {
        const double g = std::exp(-double(mean));
        double t = R(v);
        int n = 0;
        while (t > g) {
            t *= R(v);
            ++n;
        }
        return n;
    };
    Vlkcom v = seeded(12345, 67890);
    Vlkcom ref = clone(v);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(RPOISSON(v, 11.9f), float(count_products(ref, 11.9f)));
        ASSERT_EQ(v.run_constants.seed1, ref.run_constants.seed1);
    }
    int differ = 0;
    for (int i = 0; i < 200; ++i, R(v)) {
        Vlkcom direct = clone(v);
        Vlkcom rejection = clone(v);
        const float n = RPOISSON(rejection, 12.0f);
        differ += n != float(count_products(direct, 12.0f)) ||
                  direct.run_constants.seed1 != rejection.run_constants.seed1;
    }
    EXPECT_GT(differ, 190);
}

TEST(Random, PoissonMomentsAndDistribution) {
    for (double mean : {3.0, 30.0}) {
        Vlkcom v = seeded(12345, 67890);
        const int n = 100000;
        std::vector<int> counts(200, 0);
        double sum = 0, sum2 = 0;
        for (int i = 0; i < n; ++i) {
            const float k = RPOISSON(v, float(mean));
            ASSERT_EQ(k, std::trunc(k));
            ASSERT_GE(k, 0.0f);
            sum += k;
            sum2 += double(k) * k;
            counts[std::min(int(k), 199)]++;
        }
        const double m = sum / n;
        const double sigma_mean = std::sqrt(mean / n);
        EXPECT_NEAR(m, mean, 5 * sigma_mean) << mean;
        EXPECT_NEAR(sum2 / n - m * m, mean, 5 * mean * std::sqrt((2.0 + 1.0 / mean) / n)) << mean;
        // Chi-square against the Poisson probabilities; bins grow from the left until they
        // expect 20 draws, and the thin right tail joins the last bin.
        std::vector<double> expected_bins, observed_bins;
        double expct = 0, obs = 0;
        for (int k = 0; k < 200; ++k) {
            expct += n * std::exp(k * std::log(mean) - mean - std::lgamma(k + 1.0));
            obs += counts[k];
            if (expct >= 20.0) {
                expected_bins.push_back(expct);
                observed_bins.push_back(obs);
                expct = obs = 0;
            }
        }
        expected_bins.back() += expct;
        observed_bins.back() += obs;
        double chi2 = 0;
        for (std::size_t i = 0; i < expected_bins.size(); ++i) {
            const double dev = observed_bins[i] - expected_bins[i];
            chi2 += dev * dev / expected_bins[i];
        }
        const int bins = static_cast<int>(expected_bins.size());
        const double df = bins - 1;
        EXPECT_LT(chi2, df + 6 * std::sqrt(2 * df)) << "mean " << mean << " bins " << bins;
    }
}

TEST(Random, GammaDensity) {
    // Against rate^shape x^(shape-1) e^(-rate x) / Gamma(shape) in double precision.
    struct Case { float x, shape, rate; };
    for (Case c : {Case{1.0f, 2.0f, 3.0f}, Case{0.5f, 1.0f, 2.0f}, Case{2.5f, 3.5f, 1.2f},
                   Case{10.0f, 5.0f, 0.5f}, Case{0.3f, 0.7f, 4.0f}}) {
        const double shape = c.shape, rate = c.rate, x = c.x;
        const double exact = std::exp(shape * std::log(rate) - std::lgamma(shape) - rate * x +
                                      (shape - 1.0) * std::log(x));
        EXPECT_NEAR(PGAMMA(c.x, c.shape, c.rate), exact, 2e-5 * exact) << c.x << " " << c.shape;
    }
    EXPECT_EQ(PGAMMA(-0.01f, 2.0f, 3.0f), 0.0f);
    EXPECT_EQ(PGAMMA(0.05f, 2.0f, 3.0f), PGAMMA(0.1f, 2.0f, 3.0f));
    EXPECT_EQ(PGAMMA(0.0f, 0.5f, 3.0f), PGAMMA(0.1f, 0.5f, 3.0f));
    EXPECT_GT(PGAMMA(0.0f, 0.5f, 3.0f), 0.0f);
}

TEST(Random, LogGammaAgainstLibrary) {
    for (int i = 0; i <= 9995; ++i) {
        const float x = 0.05f + 0.01f * float(i);  // 0.05 .. 100
        const double exact = std::lgamma(double(x));
        const double err = std::fabs(GAMMLN(x) - exact) / std::max(1.0, std::fabs(exact));
        ASSERT_LE(err, 1.5e-6) << "x = " << x;
    }
    EXPECT_NEAR(GAMMLN(1.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(GAMMLN(0.5f), 0.5723649f, 1e-6f);  // ln sqrt(pi)
}

}  // namespace
}  // namespace vlk
