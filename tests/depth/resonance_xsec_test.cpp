// The cross section of a resonance averaged over the beam energy distribution, against the
// convolutions it stands for: a narrow resonance of area A seen through a distribution of
// density p gives A p(E_R); a flat or straight table gives itself back.
#include <gtest/gtest.h>

#include <boost/math/special_functions/gamma.hpp>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "depth/gamma_density.h"
#include "depth/resonance_xsec.h"
#include "toolbox/constants.h"
#include "toolbox/romberg.h"

namespace vlk {
namespace {

constexpr double kPi = 3.14159265358979;
constexpr StragglingShape kGaussShape = StragglingShape::kGaussian;
constexpr StragglingShape kGammaShape = StragglingShape::kGamma;

// A reaction table (mb/sr) with point 0 at 0 keV, its running integral as the table
// builder makes it (flat below the first point), and a start index of 0 everywhere.
struct Table {
    std::vector<float> x{0.0f}, y{0.0f}, yint{0.0f};
    std::vector<int> index;
    XsecTableView view;

    Table(const std::vector<std::pair<float, float>>& points, float step = 1.0f, int top = 4000)
        : index(static_cast<std::size_t>(top) + 1, 0) {
        for (auto [e, s] : points) {
            x.push_back(e);
            y.push_back(s);
        }
        yint.push_back(x[1] * y[1]);
        for (std::size_t i = 2; i < x.size(); ++i) yint.push_back(yint[i - 1] + (x[i] - x[i - 1]) * (y[i] + y[i - 1]) / 2);
        view = {x, y, yint, index, static_cast<int>(x.size()) - 1, step, top, false};
    }
};

// A triangle of half-width 0.05 keV and height 100 mb/sr at er on a zero background:
// area 5 mb/sr keV.
constexpr float kArea = 5.0f;
Table narrow(float er) {
    return Table({{100.0f, 0.0f}, {er - 0.05f, 0.0f}, {er, 100.0f}, {er + 0.05f, 0.0f}, {3000.0f, 0.0f}});
}

double normal(double x, double s) { return std::exp(-x * x / (2 * s * s)) / (std::sqrt(2 * kPi) * s); }
double gamma_pdf(double t, double a, double b) {
    return t <= 0 ? 0 : std::exp(a * std::log(b) - std::lgamma(a) + (a - 1) * std::log(t) - b * t);
}

TEST(ResonanceAveraging, IntervalMeans) {
    const Table t = narrow(1000.0f);
    const Table line({{100.0f, 10.0f}, {2000.0f, 200.0f}});
    struct Case {
        const char* what;
        const Table& table;
        float e, h;
        double expected;
    };
    const Case cases[] = {
        {"inside one interval: the value at the centre", line, 500.0f, 4.0f, 10.0 + 190.0 * 400.0 / 1900.0},
        {"over the whole resonance: area over width", t, 1000.0f, 2.0f, kArea / 2.0},
        {"clipped at 0 keV: mean over [0, 3]", line, 1.0f, 4.0f, 10.0},
        {"entirely below 0 keV", line, -5.0f, 4.0f, 0.0},
        {"above the last energy: the last value", line, 2100.0f, 4.0f, 200.0},
        {"reaching past the grid: the last value", line, 3999.0f, 4.0f, 200.0},
        {"zero width: the value at e", line, 1050.0f, 0.0f, 105.0},
    };
    // Energies near 1000 keV hold about 1e-4 keV in single precision: the 0.1 keV wide
    // resonance's area to about 1e-3.
    for (const Case& c : cases) EXPECT_NEAR(INTERP_SIGMA(c.e, c.table.view, c.h), c.expected, 1e-3 * (1 + c.expected)) << c.what;
}

TEST(ResonanceAveraging, GaussianGivesTheResonanceTimesTheDensity) {
    const Table t = narrow(1000.0f);
    for (float s : {0.5f, 2.0f}) {
        for (float d : {0.0f, 0.7f, 2.5f}) {
            const double expected = kArea * normal(d * s, s);
            EXPECT_NEAR(RESONANCE_NRP_SINGLE(1000.0f + d * s, s, kGaussShape, 0.0f, 0.0f, t.view), expected, 0.02 * expected)
                << "s=" << s << " d=" << d;
        }
    }
    const Table line({{100.0f, 10.0f}, {2000.0f, 200.0f}});  // a straight line averages to itself
    EXPECT_NEAR(RESONANCE_NRP_SINGLE(800.0f, 30.0f, kGaussShape, 0.0f, 0.0f, line.view), 80.0f, 1e-3);
    EXPECT_NEAR(RESONANCE_NRP_SINGLE(800.0f, 0.0f, kGaussShape, 0.0f, 0.0f, line.view), 80.0f, 1e-3);  // no spread
    EXPECT_EQ(RESONANCE_NRP_SINGLE(800.0f, 30.0f, StragglingShape::kNone, 0.0f, 0.0f, line.view), 0.0f);  // no shape
}

// The gamma-distributed loss folded with a Gaussian beam spread, by direct summation.
double folded_density(double loss, double a, double b, double sb) {
    if (sb <= 0) return gamma_pdf(loss, a, b);
    double sum = 0;
    const double h = sb / 200;
    for (double u = -8 * sb; u <= 8 * sb; u += h) sum += gamma_pdf(loss - u, a, b) * normal(u, sb) * h;
    return sum;
}

TEST(ResonanceAveraging, GammaLossGivesTheResonanceTimesTheLossDensity) {
    const float er = 1000.0f;
    const Table t = narrow(er);
    struct Case {
        float e0, p, straggling, sb;
    };
    const Case cases[] = {{1020.0f, 20.0f, 4.0f, 0.0f}, {1022.0f, 20.0f, 4.0f, 0.0f}, {1018.0f, 20.0f, 4.0f, 2.0f},
                          {1003.0f, 6.0f, 5.0f, 1.0f}};
    for (const Case& c : cases) {
        const double a = (c.p / c.straggling) * (c.p / c.straggling);
        const double b = c.p / (c.straggling * c.straggling);
        const double expected = kArea * folded_density(c.e0 - er, a, b, c.sb);
        const float s = std::sqrt(c.straggling * c.straggling + c.sb * c.sb);
        const float got = RESONANCE_NRP_SINGLE(c.e0 - c.p, s, kGammaShape, c.sb, c.e0, t.view);
        EXPECT_NEAR(got, expected, 0.03 * expected) << "e0=" << c.e0 << " P=" << c.p << " sb=" << c.sb;
    }
}

TEST(ResonanceAveraging, GammaProbabilitiesAreNormalised) {
    const Table flat({{10.0f, 7.0f}, {3000.0f, 7.0f}});
    // Shape above and below 1 (P = 2, spread 4: alpha = 0.25), with and without beam spread.
    for (auto [p, s, sb] : {std::tuple{20.0f, 4.0f, 0.0f}, std::tuple{20.0f, 4.0f, 1.5f}, std::tuple{2.0f, 4.0f, 0.0f}}) {
        EXPECT_NEAR(RESONANCE_NRP_SINGLE(1000.0f - p, s, kGammaShape, sb, 1000.0f, flat.view), 7.0f, 1e-3)
            << "P=" << p << " s=" << s << " sb=" << sb;
    }
}

// The weights evaluate the density once at each bin edge, and the averaging's exponentials
// come from values kept for them; every weight is the same to the bit as Simpson's rule over
// its own bin with std::exp at its three points.
TEST(ResonanceAveraging, GaussianBinWeightsAreSimpsonPerBinToTheBit) {
    struct Case {
        float h, s;
        int nbins;
    };
    std::vector<Case> cases = {
        {0.013f, 1.7f, 200},  // the beam-spread fold of the gamma shape: narrow loss bins
        {2.5f, 0.3f, 3},      // bins wider than the spread
        {1e-3f, 1e-20f, 4},   // a spread whose square underflows
        {kResonanceRange * 2.0f / kResonanceBins, 1.0f, kResonanceBins},  // not the averaging's width
    };
    // The averaging's bins for spreads from 1e-4 to 1e4 keV, 40 per decade and each off by
    // a small irrational factor, so that the mantissas of s cover their range.
    for (int i = 0; i <= 320; ++i) {
        const float s = static_cast<float>(std::pow(10.0, -4.0 + i / 40.0) * (1.0 + 0.0137 * std::sqrt(i)));
        cases.push_back({kResonanceRange * s / static_cast<float>(kResonanceBins), s, kResonanceBins});
    }
    for (const Case& c : cases) {
        std::vector<float> q(static_cast<std::size_t>(c.nbins) + 1);
        gaussian_bin_weights(c.h, c.s, c.nbins, q.data());
        const float norm = c.h / (kSqrt2Pi * c.s);
        auto g = [&](int k) {
            const float x = static_cast<float>(k) * c.h / 2.0f;
            return std::exp(-(x * x) / (2.0f * c.s * c.s));
        };
        for (int b = 0; b <= c.nbins; ++b) {
            const float plain = b == 0 ? (2.0f / 3.0f * g(0) + 1.0f / 3.0f * g(1)) * norm
                                       : (2.0f / 3.0f * g(2 * b) + (g(2 * b - 1) + g(2 * b + 1)) / 6.0f) * norm;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(q[static_cast<std::size_t>(b)]), std::bit_cast<std::uint32_t>(plain))
                << "h=" << c.h << " s=" << c.s << " bin " << b;
        }
    }
}

TEST(ResonanceAveraging, GammaBinProbabilityIsTheIncompleteGammaDifference) {
    for (auto [a, b, lo, hi] : {std::tuple{25.0f, 1.25f, 18.0f, 18.3f}, std::tuple{0.25f, 0.125f, 0.01f, 0.5f},
                                std::tuple{4.0f, 2.0f, 1.0f, 1.5f}}) {
        float step = (hi - lo) / 555.0f;
        float p = 0;
        ROMBERG(lo, hi, 1e-6f, step, GAMMA_DIST, a, b, p);
        const double ref = boost::math::gamma_p(static_cast<double>(a), static_cast<double>(b * hi)) -
                           boost::math::gamma_p(static_cast<double>(a), static_cast<double>(b * lo));
        EXPECT_NEAR(p, ref, 2e-5) << "a=" << a << " [" << lo << ", " << hi << "]";
    }
}

TEST(ResonanceAveraging, GammaFaultsGiveZeroAndAreReported) {
    const Table flat({{10.0f, 7.0f}, {3000.0f, 7.0f}});
    NrpFault f = NrpFault::none;
    EXPECT_EQ(RESONANCE_NRP_SINGLE(990.0f, 1.0f, kGammaShape, 2.0f, 1000.0f, flat.view, &f), 0.0f);
    EXPECT_EQ(f, NrpFault::spread_below_beam);
    f = NrpFault::none;
    EXPECT_EQ(RESONANCE_NRP_SINGLE(1001.0f, 3.0f, kGammaShape, 2.0f, 1000.0f, flat.view, &f), 0.0f);
    EXPECT_EQ(f, NrpFault::energy_above_beam);
    // A spread equal to the beam spread leaves no straggling: the mean over the beam spread.
    f = NrpFault::none;
    EXPECT_NEAR(RESONANCE_NRP_SINGLE(990.0f, 2.0f, kGammaShape, 2.0f, 1000.0f, flat.view, &f), 7.0f, 1e-5);
    EXPECT_EQ(f, NrpFault::none);
}

TEST(ResonanceAveraging, SlabMeanOfANarrowResonance) {
    const Table t = narrow(992.0f);
    // Without spread the table energies are panel edges and the table is straight between
    // them, so the slab mean is exact: the area over the slab's energy width.
    float w = -1.0f;
    EXPECT_NEAR(RESONANCE_NRP(t.view.n, 1000.0f, 980.0f, 0.0f, 0.0f, w, kGaussShape, 0.0f, 1000.0f, t.view), kArea / 20.0, 2e-3 * kArea / 20.0);
    EXPECT_EQ(w, 0.0f);  // the value at the bottom, 980 keV
    // A slab thin against the spread: the mean of the Gaussian-averaged curve over the slab.
    w = -1.0f;
    const float s = 1.5f;
    const double expected = kArea * (normal(992.0 - 992.4, s) + normal(992.0 - 992.0, s) * 4 + normal(992.0 - 991.6, s)) / 6;
    EXPECT_NEAR(RESONANCE_NRP(t.view.n, 992.4f, 991.6f, s, s, w, kGaussShape, 0.0f, 1000.0f, t.view), expected, 0.02 * expected);
    EXPECT_NEAR(w, kArea * normal(0.4, s), 0.02 * kArea * normal(0.4, s));
}

TEST(ResonanceAveraging, SlabEdgeCases) {
    const Table line({{100.0f, 10.0f}, {2000.0f, 200.0f}});
    float w = -1.0f;
    // No table energy inside: three nodes; a carried value takes the place of the top.
    EXPECT_NEAR(RESONANCE_NRP(line.view.n, 1000.0f, 900.0f, 0.0f, 0.0f, w, kGaussShape, 0.0f, 1000.0f, line.view), 95.0f, 1e-3);
    EXPECT_NEAR(w, 90.0f, 1e-4);
    w = 1000.0f;
    EXPECT_NEAR(RESONANCE_NRP(line.view.n, 1000.0f, 900.0f, 0.0f, 0.0f, w, kGaussShape, 0.0f, 1000.0f, line.view),
                (1000.0f + 4 * 95.0f + 90.0f) / 6, 1e-2);
    // No energy loss: the value at the top.
    w = -1.0f;
    EXPECT_NEAR(RESONANCE_NRP(line.view.n, 700.0f, 700.0f, 0.0f, 0.0f, w, kGaussShape, 0.0f, 1000.0f, line.view), 70.0f, 1e-4);
}

}  // namespace
}  // namespace vlk
