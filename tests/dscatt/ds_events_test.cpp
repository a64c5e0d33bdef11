// The two events of a double-scattering trajectory: kinematic factors against published
// values, the laboratory Rutherford factor against the centre-of-mass cross section carried
// to the laboratory, the event angles against the geometry's own relations, and the
// screening factors against the single-scattering tables of the same spectrum.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "dscatt/ds_events.h"
#include "dscatt/ds_oracles.h"
#include "simulation/sample_fixture.h"

namespace vlk {
namespace {

using namespace testing;

constexpr float kDeg = std::numbers::pi_v<float> / 180.0f;

TEST(DsKinematics, MatchPublishedFactors) {
    // Backscattering factors of 4He at 170 degrees (Chu, Mayer and Nicolet, table) and a
    // recoil factor 4 M1 M2 cos^2 / (M1 + M2)^2.
    const struct {
        DsProcess p;
        float mp, m2, angle, k, tol;
    } cases[] = {
        {DsProcess::rbs, 4.0026f, 196.967f, 170, 0.9225f, 5e-4f},
        {DsProcess::rbs, 4.0026f, 28.086f, 170, 0.5657f, 1e-3f},
        {DsProcess::rbs, 4.0026f, 12.011f, 170, 0.2525f, 1e-3f},
        {DsProcess::rbs, 4.0026f, 2.014f, 40, 0.0f, 0.0f},  // beyond asin(M2/Mp): no scattering
        {DsProcess::rbs, 4.0026f, 2.014f, 170, 0.0f, 0.0f},  // nor backwards
        {DsProcess::rbs, 4.0026f, 4.0026f, 120, 0.0f, 0.0f},  // a target of the beam's mass
        {DsProcess::erd, 4.0026f, 1.0078f, 30, 0.4812f, 1e-3f},
        {DsProcess::erd, 4.0026f, 1.0078f, 95, 0.0f, 0.0f},  // recoils never go backwards
    };
    for (const auto& c : cases) EXPECT_NEAR(kinematic_factor(c.p, c.mp, c.m2, c.angle * kDeg), c.k, c.tol) << c.angle;
}

TEST(DsKinematics, RutherfordFactorIsTheCentreOfMassCrossSectionInTheLab) {
    SimSample s({kGoldDef, kSiliconDef}, {{100.0f, {0.5f, 0.5f}}});
    DsWork w;
    w.g = 1;  // the spectrum of the fixture
    w.allocate(2);
    for (int el : {1, 2}) {
        for (float deg : {10.0f, 30.0f, 60.0f, 90.0f, 120.0f, 150.0f, 170.0f}) {
            const float psi = deg * kDeg;
            const double want = rutherford_lab(2, s.v.sample_element.z2(el), kHe4, s.v.sample_element.m(el), psi);
            const float got = TRIG_FACTOR(s.v, w, std::sin(psi), std::cos(psi), el, 1);
            EXPECT_NEAR(got / want, 1.0, 2e-4) << el << " " << deg;
        }
    }
    // Straight backwards the factor is the limit of the formula, not its 0/0.
    const float back = TRIG_FACTOR(s.v, w, 0.0f, -1.0f, 1, 1);
    EXPECT_NEAR(back / rutherford_lab(2, 79, kHe4, kAu197, 179.9 * kDeg), 1.0, 1e-3);
    EXPECT_EQ(TRIG_FACTOR(s.v, w, 0.0f, 1.0f, 1, 1), 0.0f);
    // Up to 180 degrees, where the formula once took a difference of nearly equal numbers
    // and then a limit form from 179.19 degrees on: a few units of the last place.
    for (int el : {1, 2}) {
        float worst = 0;
        for (int k = 0; k <= 300; ++k) {
            const float psi = (177.0f + 0.01f * static_cast<float>(k)) * kDeg;
            const double want = rutherford_lab(2, s.v.sample_element.z2(el), kHe4, s.v.sample_element.m(el), psi);
            const float got = TRIG_FACTOR(s.v, w, std::sin(psi), std::cos(psi), el, 1);
            worst = std::max(worst, static_cast<float>(std::fabs(got / want - 1)));
        }
        EXPECT_LT(worst, 2e-6f) << el;
    }
    // A projectile heavier than the target is never scattered backwards.
    const float beam = s.v.geometry_setup.m1(1, 1);
    s.v.geometry_setup.m1(1, 1) = 300.0f;
    EXPECT_EQ(TRIG_FACTOR(s.v, w, std::sin(170 * kDeg), std::cos(170 * kDeg), 1, 1), 0.0f);
    EXPECT_GT(TRIG_FACTOR(s.v, w, std::sin(20 * kDeg), std::cos(20 * kDeg), 1, 1), 0.0f);
    s.v.geometry_setup.m1(1, 1) = beam;
    // Recoils: the factor of 4He recoiling a target is 4 Z1^2 Z2^2 (M1+M2)^2 / (M2^2 cos^3).
    w.process[1] = DsProcess::erd;
    const float c = std::cos(30 * kDeg);
    const double m2 = s.v.sample_element.m(2);
    EXPECT_NEAR(TRIG_FACTOR(s.v, w, 0.5f, c, 2, 1) / (4 * 4 * 196 * std::pow(kHe4 + m2, 2) / (m2 * m2 * c * c * c)), 1.0, 1e-5);
    EXPECT_EQ(TRIG_FACTOR(s.v, w, 1.0f, 0.0f, 2, 1), 0.0f);
}

// Sets spectrum 1 of v up in `geometry` (1 IBM, 2 Cornell, 3 general) from angles in
// degrees (the exit angle read by the general geometry only) and returns the directions of
// the double scattering.
DsGeometry set_up(Vlkcom& v, int geometry, float alpha, float theta, float beta = 0.0f) {
    v.geometry_setup.geometry(1) = geometry;
    FArray<float, 2>& p = v.geo_params.exp_par;
    p(exp_slot::kScatteringAngle, 1) = theta;
    p(exp_slot::kIncidenceAngle, 1) = alpha;
    p(exp_slot::kExitAngle, 1) = beta;
    IANGLE_ONCE(v);
    IANGLE(v);
    return ds_geometry(v, 1);
}

using Vec3 = std::array<double, 3>;

// The beam's direction in the frame of the grid, for the incidence of the calculation.
Vec3 beam_of(const DsGeometry& g) { return {0.0, std::sin(double(g.alpha)), -std::cos(double(g.alpha))}; }
double dot3(const Vec3& a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

TEST(DsEventAngles, FollowTheDetectorGeometry) {
    // The beam's own direction is not deflected by the first event and reaches the detector
    // at the scattering angle; the outward normal reaches it at the exit angle that the
    // spectrum's angle set-up derives (IBM: |cos beta| = |cos(theta - alpha)|; Cornell:
    // cos beta = -cos theta cos alpha; general: as given), forward scattering included.
    const struct {
        int geometry;
        float alpha, theta, beta;
    } cases[] = {{1, 0, 165, 0},  {1, 20, 150, 0},  {1, -75, 30, 0},  {1, 75, -30, 0},  {2, 10, 170, 0},
                 {2, 30, 160, 0}, {2, -30, 150, 0}, {3, 75, 30, 75},  {3, 60, 120, 60}, {3, 7.5, 165, 22.5},
                 {3, 80, 20, 85}, {3, 80, 165, 65}, {3, 0, 165, 15}};
    for (const auto& c : cases) {
        SimSample s({kGoldDef}, {{100.0f, {1.0f}}});
        const DsGeometry geo = set_up(s.v, c.geometry, c.alpha, c.theta, c.beta);
        SCOPED_TRACE(::testing::Message() << c.geometry << " " << c.alpha << " " << c.theta);
        const float a = geo.alpha;
        EXPECT_NEAR(a, std::fabs(c.alpha) * kDeg, 1e-6f);
        const float theta_beam = std::numbers::pi_v<float> - a;
        const float phi_beam = std::numbers::pi_v<float> / 2;
        EXPECT_NEAR(first_event_angle(a, theta_beam, phi_beam), 0.0f, 1e-3f);
        EXPECT_NEAR(SCAT2(geo, theta_beam, phi_beam), std::fabs(c.theta) * kDeg, 1e-3f);
        const float beta = s.v.geo_params.exp_par(exp_slot::kExitAngle, 1);
        EXPECT_NEAR(SCAT2(geo, 0.0f, 0.0f), beta, 1e-3f);
        // The detector's direction is a unit vector; the double precision of the geometry
        // gives the scattering angle to rounding.
        const double* d = geo.detector;
        EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0, 1e-12);
        EXPECT_NEAR(std::acos(dot3(beam_of(geo), d)), std::fabs(c.theta) * double(kDeg), 2e-6);
    }
    SimSample s({kGoldDef}, {{100.0f, {1.0f}}});
    s.v.geometry_setup.geometry(1) = 7;
    const DsGeometry none = ds_geometry(s.v, 1);
    EXPECT_EQ(none.alpha, 0.0f);
    EXPECT_EQ(none.detector[2], 1.0);
    const DsGeometry ibm = set_up(s.v, 1, 0, 165);
    for (float t = 0.0f; t < 3.14f; t += 0.01f)
        ASSERT_GE(std::fabs(SCAT2(ibm, t, 0.3f) - std::numbers::pi_v<float> / 2), 1e-4f - 1e-7f);
}

// Every IBM and Cornell set-up written as the general geometry of its three angles puts the
// detector where the IBM or Cornell form does, for scattering angles from 10 to 179 degrees
// on both sides of the beam and tilts from 0 to 80 degrees; mirror images (the signs of the
// angles) give the same directions. A general forward set-up took the detector of the
// supplementary scattering angle (the root of the other sign), and at a small tilt the
// azimuth recovered in single precision turned an in-plane detector out of the plane by a
// milliradian.
TEST(DsEventAngles, EveryFormAndMirrorImageOfASetUpPutsTheDetectorInOnePlace) {
    SimSample s({kGoldDef}, {{100.0f, {1.0f}}});
    Vlkcom& v = s.v;
    int compared = 0;
    for (int geometry : {1, 2}) {
        for (float theta : {10.0f, 20.0f, 30.0f, 45.0f, 60.0f, 89.0f, 91.0f, 120.0f, 150.0f, 165.0f, 170.0f, 179.0f}) {
            for (float alpha : {0.0f, 0.5f, 7.5f, 30.0f, 60.0f, 75.0f, 80.0f}) {
                for (float sign : {1.0f, -1.0f}) {
                    const float th = sign * theta;
                    if (geometry == 1 && std::fabs(th - alpha) == 90.0f) continue;  // detector in the surface
                    // Only reflection set-ups (the detector above the surface) have a general
                    // form; Cornell's forward set-ups are transmission ones.
                    const DsGeometry written = set_up(v, geometry, alpha, th);
                    if (!(written.detector[2] > 0.02)) continue;
                    SCOPED_TRACE(::testing::Message() << (geometry == 1 ? "IBM " : "Cornell ") << alpha << " " << th);
                    const float beta = v.geo_params.exp_par(exp_slot::kExitAngle, 1) / kDeg;
                    const DsGeometry general = set_up(v, 3, alpha, theta, beta);
                    EXPECT_EQ(general.alpha, written.alpha);
                    // To the rounding of the exit angle that the Cornell form hands over in
                    // single precision (1e-7 rad), which the azimuth solved from it takes times
                    // 1 / sin(alpha).
                    const double tol = geometry == 1 ? 2e-6 : 2e-6 + 2e-7 / std::sin(alpha * double(kDeg));
                    for (int k = 0; k < 3; ++k) EXPECT_NEAR(general.detector[k], written.detector[k], tol) << k;
                    // Mirror images: IBM (-alpha, -theta), and at normal incidence (0, -theta);
                    // Cornell every sign of either angle.
                    std::vector<std::pair<float, float>> mirrors = {{-alpha, -th}};
                    if (geometry == 2) mirrors.insert(mirrors.end(), {{-alpha, th}, {alpha, -th}});
                    if (geometry == 1 && alpha == 0.0f) mirrors.push_back({0.0f, -th});
                    for (const auto& [ma, mt] : mirrors) {
                        const DsGeometry mirror = set_up(v, geometry, ma, mt);
                        EXPECT_EQ(mirror.alpha, written.alpha) << ma << " " << mt;
                        for (int k = 0; k < 3; ++k) EXPECT_EQ(mirror.detector[k], written.detector[k]) << ma << " " << mt;
                    }
                    for (float a : {alpha, -alpha}) {
                        for (float t : {theta, -theta}) {
                            for (float b : {beta, -beta}) {
                                const DsGeometry g = set_up(v, 3, a, t, b);
                                EXPECT_EQ(g.alpha, general.alpha);
                                for (int k = 0; k < 3; ++k) EXPECT_EQ(g.detector[k], general.detector[k]) << k;
                            }
                        }
                    }
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(compared, 150);
}

TEST(DsScreening, MatchesTheSingleScatteringTables) {
    // The first event at the spectrum's own scattering angle is screened as the single
    // scattering of the spectrum, Andersen's and L'Ecuyer's alike.
    for (Screening code : {Screening::kAndersen, Screening::kLEcuyer}) {
        SimSample s({kGoldDef, kSiliconDef}, {{100.0f, {0.5f, 0.5f}}}, {.screening = code});
        Vlkcom& v = s.v;
        for (int el : {1, 2}) {
            v.ds_setup.screen_code(1) = code;
            CALC_SCREENING(v, el);
            for (int j : {50, 200, 1000, 2000}) {
                const float e = float(j) * v.geometry_setup.scross(1);
                const float f = screening_factor(code, DsProcess::rbs, kHe4, 2, v.sample_element.m(el),
                                                 v.sample_element.z2(el), e, 165 * kDeg);
                EXPECT_NEAR(f, v.xsec_table.screenin(el, j, 1), 2e-5f) << el << " " << j;
            }
        }
    }
    const struct {
        Screening code;
        DsProcess p;
        float e, psi, want;
    } limits[] = {
        {Screening::kNone, DsProcess::rbs, 1.0f, 0.1f, 1.0f},
        {Screening::kLEcuyer, DsProcess::rbs, 1.0f, 1.0f, 0.0f},        // never negative
        {Screening::kAndersen, DsProcess::erd, 2000.0f, 1.6f, 0.0f},    // recoil at 90 degrees and more
        {Screening::kUnset, DsProcess::rbs, 2000.0f, 1.0f, 0.0f},
    };
    for (const auto& c : limits) EXPECT_EQ(screening_factor(c.code, c.p, kHe4, 2, kAu197, 79, c.e, c.psi), c.want);
    // A light target beyond its kinematic limit is not screened but absent.
    EXPECT_EQ(screening_factor(Screening::kAndersen, DsProcess::rbs, kHe4, 2, 2.014f, 1, 2000.0f, 1.2f), 0.0f);
}

}  // namespace
}  // namespace vlk
