// The angular-spread tables built from the outside programs' spreads, against the
// analytic kinematic factor, the Rutherford cross section with Andersen's screening and
// the path-length integral, each averaged by a direct quadrature over the Gaussian.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "simulation/sample_fixture.h"
#include "spread/angular_spread_tables.h"

namespace vlk {
namespace {

using namespace testing;

constexpr double kPiD = 3.14159265358979323846;
constexpr double kDeg = kPiD / 180.0;

// The mean of f over a Gaussian of sigma (radians) about x0, cut at 3 sigma: a fine
// Simpson quadrature, independent of the builders' 201-point sample.
double gaussian_mean(const std::function<double(double)>& f, double x0, double sigma) {
    const int n = 6000;
    const double h = 6.0 * sigma / n;
    double num = 0.0, den = 0.0;
    for (int i = 0; i <= n; ++i) {
        const double d = -3.0 * sigma + i * h;
        const double w = (i == 0 || i == n) ? 1.0 : (i % 2 != 0 ? 4.0 : 2.0);
        const double g = w * std::exp(-d * d / (2.0 * sigma * sigma));
        num += g * f(x0 + d);
        den += g;
    }
    return num / den;
}

// Elastic kinematic factor, laboratory angle theta.
double kinematic(double m1, double m2, double theta) {
    const double s = m1 / m2 * std::sin(theta);
    const double k = (m1 * std::cos(theta) + m2 * std::sqrt(1.0 - s * s)) / (m1 + m2);
    return k * k;
}

// Rutherford cross section (angular part, laboratory frame) times Andersen's screening.
double screened_rutherford(double m1, double m2, double z1, double z2, double e_kev, double theta) {
    const double s = m1 / m2 * std::sin(theta);
    const double r = std::sqrt(1.0 - s * s);
    const double ruth = std::pow(r + std::cos(theta), 2) / (std::pow(std::sin(theta), 4) * r);
    const double v1 = 48.73 * z1 * z2 * std::sqrt(std::pow(z1, 2.0 / 3.0) + std::pow(z2, 2.0 / 3.0));
    const double ec = e_kev / (1.0 + m1 / m2);
    const double q = v1 / (1000.0 * ec);
    const double f = std::pow(1.0 + q / 2.0, 2) / std::pow(1.0 + q + std::pow(q / (2.0 * std::sin(theta / 2.0)), 2), 2);
    return ruth * f;
}

TEST(AngularSpreadTables, SampleIsTheGaussianInRadians) {
    // The pairs of sample angles carry the Gaussian's own abscissae: the weighted variance
    // is sigma^2 times that of a unit Gaussian cut at 3 (0.97334), and the weights sum to 1.
    for (float sigma : {0.05f, 1.0f, 4.0f}) {
        const AngleSample s = angle_sample(sigma);
        ASSERT_TRUE(s.valid);
        double sum = s.w[0], var = 0.0;
        for (int i = 1; i <= AngleSample::kSteps; ++i) {
            sum += 2.0 * s.w[static_cast<std::size_t>(i)];
            const double d = s.delta[static_cast<std::size_t>(i)] / kDeg;
            var += 2.0 * s.w[static_cast<std::size_t>(i)] * d * d;
        }
        EXPECT_NEAR(sum, 1.0, 1e-6);
        EXPECT_NEAR(var / (sigma * sigma), 0.97334, 0.01) << sigma;
    }
    EXPECT_FALSE(angle_sample(0.0f).valid);
    EXPECT_FALSE(angle_sample(-1.0f).valid);
    EXPECT_FALSE(angle_sample(NAN).valid);
}

TEST(AngularSpreadTables, AngleFold) {
    const struct {
        double in, out;
    } cases[] = {{190, 170}, {90, 90}, {400, 40}, {-170, 170}, {10, 20}, {-10, 20}, {360, 20}};
    for (const auto& c : cases) EXPECT_NEAR(ANGLE0_180(static_cast<float>(c.in * kDeg)) / kDeg, c.out, 1e-4) << c.in;
    // Angles beyond what repeated turns can reduce, and ones that are not numbers, still
    // come back between 20 and 180 degrees (they once never came back at all).
    for (const float a : {1e30f, -3e12f, 7.5e6f, INFINITY, -INFINITY, NAN}) {
        const float r = ANGLE0_180(a);
        EXPECT_GE(r, static_cast<float>(20 * kDeg)) << a;
        EXPECT_LE(r, static_cast<float>(180 * kDeg)) << a;
    }
}

TEST(AngularSpreadTables, PathFactorIsTheMeanOfTheSecant) {
    // Along a path down to depth a whose direction tangent goes linearly from tan f to
    // tan c, the path per unit depth is sqrt(1 + t^2): its mean by quadrature.
    const struct {
        double a, f, c;
    } cases[] = {{10, 0, 20}, {50, 30, 45}, {200, 60, 40}, {5, -20, 30}, {1000, 75, 85}};
    for (const auto& c : cases) {
        const double t0 = std::tan(c.f * kDeg), t1 = std::tan(c.c * kDeg);
        const int n = 2000;
        double sum = 0.0;
        for (int i = 0; i <= n; ++i) {
            const double t = t0 + (t1 - t0) * i / n;
            sum += ((i == 0 || i == n) ? 1.0 : (i % 2 != 0 ? 4.0 : 2.0)) * std::sqrt(1.0 + t * t);
        }
        const double expected = sum / (3.0 * n);
        EXPECT_NEAR(PATHMS(static_cast<float>(c.a), static_cast<float>(c.f * kDeg), static_cast<float>(c.c * kDeg)),
                    expected, 2e-5 * expected)
            << c.a << " " << c.f << " " << c.c;
    }
    EXPECT_EQ(PATHMS(0.0f, 0.5f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(PATHMS(30.0f, 0.5f, 0.5f), 1.0f / std::cos(0.5f));
    // A deflection beyond 88 degrees is held 2 degrees inside the surface.
    EXPECT_TRUE(std::isfinite(PATHMS(30.0f, 1.0f, 1.6f)));
}

TEST(AngularSpreadTables, ScreeningHasAndersensPotential) {
    // At 180 degrees F = 1 / (1 + r/2)^2 with r = V1 / Ec: V1 recovered from F is the
    // published 48.73 Z1 Z2 sqrt(Z1^(2/3) + Z2^(2/3)) eV; and at backward angles the
    // deficit 1 - F is within 12 % of L'Ecuyer's 0.049 Z1 Z2^(4/3) / Ec(keV).
    const struct {
        int z1;
        float m1;
        ElementDef target;
    } cases[] = {{2, kHe4, kGoldDef}, {1, 1.00783f, kSiliconDef}, {3, 7.016f, ElementDef{29, 63.546f, {{63.546f, 1.0f}}}}};
    for (const auto& c : cases) {
        SimSample s({c.target}, {{100.0f, {1.0f}}}, {.z_beam = c.z1, .m_beam = c.m1, .z_out = c.z1, .m_out = c.m1});
        const double z1 = c.z1, z2 = c.target.z;
        for (float e : {500.0f, 2000.0f, 5000.0f}) {
            const double f = SCREEN(s.v, s.v.iong, 1, e, static_cast<float>(kPiD));
            const double ec = e / (1.0 + c.m1 / c.target.mass);
            const double v1 = 2.0 * (1.0 / std::sqrt(f) - 1.0) * 1000.0 * ec;
            EXPECT_NEAR(v1, 48.73 * z1 * z2 * std::sqrt(std::pow(z1, 2.0 / 3.0) + std::pow(z2, 2.0 / 3.0)), 2e-3 * v1) << z1 << " " << z2 << " " << e;
            const double lecuyer = 0.049 * z1 * std::pow(z2, 4.0 / 3.0) / ec;
            const double deficit = 1.0 - SCREEN(s.v, s.v.iong, 1, e, static_cast<float>(160 * kDeg));
            EXPECT_NEAR(deficit / lecuyer, 1.0, 0.12) << z1 << " " << z2 << " " << e;
        }
        EXPECT_EQ(SCREEN(s.v, s.v.iong, 1, 1e-3f, static_cast<float>(kPiD)) >= 0.0f, true);
    }
}

// A gold-on-silicon spectrum whose gold table comes from an outside program: npts points
// from 2000 keV down, with the scattering-angle spread sigma (degrees) at every point.
struct ProgramTable {
    SimSample s{{kGoldDef}, {{100.0f, {1.0f}}}, {.theta = 150.0f, .alpha = 20.0f}};
    Vlkcom& v = s.v;
    ProgramTable(int npts, float sigma) {
        DepthTables& t = v.depth_tables;
        t.depth_mode(1, 1) = DepthMode::kProgram;
        t.depth_npts(1, 1) = npts;
        for (int p = 1; p <= npts; ++p) {
            t.depth(1, 1, 1, p) = 2000.0f - 100.0f * static_cast<float>(p - 1);
            t.depth_nm(1, 1, p) = 20.0f * static_cast<float>(p - 1);
            t.d_ascatt(1, 1, p) = sigma;
            t.fi1(1, p) = t.fi2(1, p) = sigma;
        }
    }
};

TEST(AngularSpreadTables, KinematicFactorIsTheGaussianAverage) {
    for (float sigma : {0.5f, 3.0f}) {
        ProgramTable pt(5, sigma);
        Vlkcom& v = pt.v;
        const float coth = v.derived_tables.coth(1), sith = v.derived_tables.sith(1);
        KINEM_ANGULAR_SPREAD(v, v.iong, 1);
        const double m1 = kHe4, m2 = kAu197, t0 = 150.0 * kDeg;
        const double expected =
            gaussian_mean([&](double t) { return kinematic(m1, m2, t); }, t0, sigma * kDeg) / kinematic(m1, m2, t0);
        for (int p = 1; p <= 5; ++p) EXPECT_NEAR(v.depth_tables.k_as(1, p, 1, 2), expected, 1e-5) << sigma << " " << p;
        EXPECT_EQ(v.depth_tables.k_as(1, 2, 1, 1), 1900.0f);
        EXPECT_EQ(v.derived_tables.coth(1), coth);  // the nominal angle is given back exactly
        EXPECT_EQ(v.derived_tables.sith(1), sith);
        EXPECT_NE(expected, 1.0);
    }
}

TEST(AngularSpreadTables, CrossSectionFactorIsTheGaussianAverage) {
    ProgramTable pt(5, 2.0f);
    Vlkcom& v = pt.v;
    // The spread varies with energy: 1 degree at the surface, 4 degrees at 1600 keV.
    for (int p = 1; p <= 5; ++p) v.depth_tables.d_ascatt(1, 1, p) = 1.0f + 0.75f * static_cast<float>(p - 1);
    XSECTION_ANGULAR_SPREAD(v, v.iong, 1);
    EXPECT_TRUE(v.spread_setup.f_d_ascatt(1, 1, 1));
    const float step = v.geometry_setup.scross(1);
    for (float e : {1800.0f, 1700.0f, 1000.0f}) {
        const int k = static_cast<int>(e / step + 0.5f);
        const double ek = k * step;
        const double sigma = ek >= 1600.0 ? 1.0 + 0.75 * (2000.0 - ek) / 100.0 : 4.0;
        const auto xs = [&](double t) { return screened_rutherford(kHe4, kAu197, 2, 79, ek, t); };
        const double t0 = 150.0 * kDeg;
        const double expected = gaussian_mean(xs, t0, sigma * kDeg) / xs(t0);
        EXPECT_NEAR(v.depth_tables.x_as(1, 1, k, 1), expected, 2e-4) << e;
    }
}

TEST(AngularSpreadTables, ZeroSpreadGivesOneAndOtherModesAreLeftAlone) {
    ProgramTable pt(4, 0.0f);
    Vlkcom& v = pt.v;
    KINEM_ANGULAR_SPREAD(v, v.iong, 1);
    XSECTION_ANGULAR_SPREAD(v, v.iong, 1);
    STOPPING_ANGULAR_SPREAD(v, v.iong, 1);
    const DepthTables& t = v.depth_tables;
    for (int p = 1; p <= 4; ++p) {
        EXPECT_EQ(t.k_as(1, p, 1, 2), 1.0f);
        EXPECT_FLOAT_EQ(t.s_as(1, p, 1, 2), 1.0f);
        EXPECT_FLOAT_EQ(t.s_as(1, p, 1, 3), 1.0f);
    }
    EXPECT_EQ(t.x_as(1, 1, 100, 1), 1.0f);

    ProgramTable other(4, 2.0f);
    other.v.depth_tables.depth_mode(1, 1) = DepthMode::kComputed;
    other.v.xsec_table.nonrut_on(1, 1) = true;
    KINEM_ANGULAR_SPREAD(other.v, other.v.iong, 1);
    STOPPING_ANGULAR_SPREAD(other.v, other.v.iong, 1);
    EXPECT_EQ(other.v.spread_setup.n_s_as(1), 0);
    EXPECT_EQ(other.v.depth_tables.k_as(1, 2, 1, 2), 0.0f);
    // A tabulated non-Rutherford cross section gets no factors.
    other.v.depth_tables.depth_mode(1, 1) = DepthMode::kProgram;
    XSECTION_ANGULAR_SPREAD(other.v, other.v.iong, 1);
    EXPECT_FALSE(other.v.spread_setup.f_d_ascatt(1, 1, 1));
    EXPECT_EQ(other.v.depth_tables.x_as(1, 1, 100, 1), 0.0f);
}

TEST(AngularSpreadTables, PathFactorsPerLeg) {
    ProgramTable pt(6, 3.0f);
    Vlkcom& v = pt.v;
    STOPPING_ANGULAR_SPREAD(v, v.iong, 1);
    const DepthTables& t = v.depth_tables;
    EXPECT_EQ(v.spread_setup.n_s_as(1), 6);
    EXPECT_EQ(t.s_as(1, 1, 1, 2), 1.0f);
    EXPECT_EQ(t.s_as(1, 1, 1, 3), 1.0f);
    // The outgoing leg: the mean over the Gaussian of the path factor relative to the
    // straight path, by quadrature over the in-plane tilts and the out-of-plane tilt.
    const double out = v.geo_params.exp_par(exp_slot::kExitAngle, 1);
    for (int p = 2; p <= 5; ++p) {
        const double a = t.depth_nm(1, 1, p);
        const auto path = [&](double c) { return PATHMS(static_cast<float>(a), static_cast<float>(out), static_cast<float>(c)); };
        const double in_plane = gaussian_mean(path, out, 3.0 * kDeg);
        const double across = gaussian_mean(
            [&](double d) { return path(std::acos(std::cos(d - out) * std::cos(out))); }, out, 3.0 * kDeg);
        EXPECT_NEAR(t.s_as(1, p, 1, 3), (in_plane + across) / 2.0 * std::cos(out), 1e-4) << p;
        EXPECT_EQ(t.s_as(1, p, 1, 1), t.depth(1, 1, 1, p));
    }
    // Row npts repeats row npts - 1 below any energy of the table.
    EXPECT_EQ(t.s_as(1, 6, 1, 2), t.s_as(1, 5, 1, 2));
    EXPECT_EQ(t.s_as(1, 6, 1, 3), t.s_as(1, 5, 1, 3));
    EXPECT_LE(t.s_as(1, 6, 1, 1), t.depth(1, 1, 1, 6));
}

}  // namespace
}  // namespace vlk
