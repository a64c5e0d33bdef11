// The two events of a double-scattering trajectory: kinematic factors against published
// values, the laboratory Rutherford factor against the centre-of-mass cross section carried
// to the laboratory, the event angles against the geometry's own relations, and the
// screening factors against the single-scattering tables of the same spectrum.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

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
    // Recoils: the factor of 4He recoiling a target is 4 Z1^2 Z2^2 (M1+M2)^2 / (M2^2 cos^3).
    w.process[1] = DsProcess::erd;
    const float c = std::cos(30 * kDeg);
    const double m2 = s.v.sample_element.m(2);
    EXPECT_NEAR(TRIG_FACTOR(s.v, w, 0.5f, c, 2, 1) / (4 * 4 * 196 * std::pow(kHe4 + m2, 2) / (m2 * m2 * c * c * c)), 1.0, 1e-5);
    EXPECT_EQ(TRIG_FACTOR(s.v, w, 1.0f, 0.0f, 2, 1), 0.0f);
}

TEST(DsEventAngles, FollowTheDetectorGeometry) {
    // The beam's own direction is not deflected by the first event and reaches the detector
    // at the scattering angle; the outward normal reaches it at the exit angle that the
    // spectrum's angle set-up derives (IBM: |cos beta| = |cos(theta - alpha)|; Cornell:
    // cos beta = -cos theta cos alpha).
    const struct {
        int geometry;
        float theta, alpha;
    } cases[] = {{1, 165, 0}, {1, 150, 20}, {2, 170, 10}, {2, 160, 30}};
    for (const auto& c : cases) {
        SimSample s({kGoldDef}, {{100.0f, {1.0f}}}, {.theta = c.theta, .alpha = c.alpha});
        Vlkcom& v = s.v;
        if (c.geometry != 1) {
            // Set up again as a Cornell geometry, from the angles in degrees.
            v.geometry_setup.geometry(1) = c.geometry;
            FArray<float, 2>& p = v.geo_params.exp_par;
            p(exp_slot::kScatteringAngle, 1) = c.theta;
            p(exp_slot::kIncidenceAngle, 1) = c.alpha;
            IANGLE_ONCE(v);
            IANGLE(v);
        }
        const float a = c.alpha * kDeg;
        const float theta_beam = std::numbers::pi_v<float> - a;
        const float phi_beam = std::numbers::pi_v<float> / 2;
        EXPECT_NEAR(first_event_angle(a, theta_beam, phi_beam), 0.0f, 1e-3f);
        EXPECT_NEAR(SCAT2(v, v.iong, theta_beam, phi_beam), c.theta * kDeg, 1e-3f) << c.geometry;
        const float beta = v.geo_params.exp_par(exp_slot::kExitAngle, 1);
        const float want = c.geometry == 1 ? std::acos(std::fabs(std::cos((c.theta - c.alpha) * kDeg)))
                                           : std::acos(-std::cos(c.theta * kDeg) * std::cos(a));
        EXPECT_NEAR(beta, want, 1e-4f) << c.geometry;
        EXPECT_NEAR(SCAT2(v, v.iong, 0.0f, 0.0f), beta, 1e-3f) << c.geometry;
    }
    SimSample s({kGoldDef}, {{100.0f, {1.0f}}});
    s.v.geometry_setup.geometry(1) = 7;
    EXPECT_EQ(SCAT2(s.v, s.v.iong, 1.0f, 1.0f), 0.0f);
    s.v.geometry_setup.geometry(1) = 1;
    for (float t = 0.0f; t < 3.14f; t += 0.01f)
        ASSERT_GE(std::fabs(SCAT2(s.v, s.v.iong, t, 0.3f) - std::numbers::pi_v<float> / 2), 1e-4f - 1e-7f);
}

TEST(DsEventAngles, TheGeneralFormOfAGeometryPutsTheDetectorWhereItsOtherFormDoes) {
    // An IBM or Cornell set-up written as the general geometry of the same three angles
    // (IBM 60 165 is general 60 165 75, coplanar): every direction meets the detector at the
    // same second-event angle. (The general form put the detector's component in the plane
    // of incidence across it: 97 degrees from the beam instead of 165 for IBM 60 165.)
    const struct {
        int geometry;
        float alpha, theta;
    } cases[] = {{1, 60, 165}, {1, 0, 165}, {1, 7, 170}, {1, -30, 150}, {2, 30, 170}, {2, 10, 120}};
    for (const auto& c : cases) {
        SimSample s({kGoldDef}, {{100.0f, {1.0f}}});
        Vlkcom& v = s.v;
        FArray<float, 2>& p = v.geo_params.exp_par;
        auto set_up = [&](int geometry, float beta) {
            v.geometry_setup.geometry(1) = geometry;
            p(exp_slot::kScatteringAngle, 1) = c.theta;
            p(exp_slot::kIncidenceAngle, 1) = c.alpha;
            p(exp_slot::kExitAngle, 1) = beta;
            IANGLE_ONCE(v);
            IANGLE(v);
        };
        set_up(c.geometry, 0.0f);
        const float beta = p(exp_slot::kExitAngle, 1) / kDeg;
        float given[2][40];
        for (int n = 0; n < 40; ++n) given[0][n] = SCAT2(v, 1, 0.08f * float(n), 0.16f * float(n));
        set_up(3, beta);
        for (int n = 0; n < 40; ++n) given[1][n] = SCAT2(v, 1, 0.08f * float(n), 0.16f * float(n));
        for (int n = 0; n < 40; ++n) ASSERT_NEAR(given[1][n], given[0][n], 2e-3f) << c.geometry << " " << c.alpha << " " << n;
        // The beam's own direction reaches the detector at the scattering angle.
        const float a = c.alpha * kDeg;
        EXPECT_NEAR(SCAT2(v, 1, std::numbers::pi_v<float> - std::fabs(a), a >= 0 ? std::numbers::pi_v<float> / 2 : 1.5f * std::numbers::pi_v<float>),
                    c.theta * kDeg, 2e-3f)
            << c.geometry << " " << c.alpha;
    }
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
