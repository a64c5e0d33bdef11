// Angles, path factors, kinematic and Rutherford factors of a spectrum, against the
// analytic two-body kinematics and the laboratory Rutherford cross section.
#include "physics/kinematics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dscatt/ds_oracles.h"
#include "physics/spectrum_setup_fixture.h"

namespace vlk {
namespace {

using namespace testing;

const ElementSpec kSilicon{"Si", 14, 28.0855f,
                           {{kM28Si, 0.92223f}, {kM29Si, 0.04685f}, {kM30Si, 0.03092f}}};
const ElementSpec kGold{"Au", 79, kM197Au, {}};

// Backscattering of 4He on natural Si and Au, IBM geometry, angles in degrees.
std::unique_ptr<Vlkcom> helium_rbs(float theta, float alpha = 0.0f) {
    auto v = setup_state(1, 2);
    set_element(*v, 1, kSilicon);
    set_element(*v, 2, kGold);
    set_spectrum(*v, 1, Technique::rbs, 1, theta, alpha);
    set_beam(*v, 1, "4He", 2, kM4He);
    set_detected(*v, 1, "4He", 2, kM4He);
    return v;
}

void kinematics(Vlkcom& v) {
    IANGLE_ONCE(v);
    IANGLE(v);
    IKINEM_SIGMA_ONCE(v);
    IKINEM_SIGMA(v);
}

TEST(Kinematics, ElasticFactorsOfHeliumOnSiliconAndGold) {
    auto v = helium_rbs(165.0f);
    kinematics(*v);
    const DerivedTables& ik = v->derived_tables;
    // 4He on 28Si and 197Au at 165 degrees.
    EXPECT_NEAR(elastic_k(kM4He, kM28Si, 165), 0.5675, 5e-5);
    EXPECT_NEAR(elastic_k(kM4He, kM197Au, 165), 0.9232, 5e-5);
    EXPECT_NEAR(ik.recoi(2, 1), 0.9232, 5e-5);
    EXPECT_NEAR(ik.recoi(1, 1), elastic_k(kM4He, 28.0855, 165), 2e-6);
    EXPECT_FLOAT_EQ(v->derived_tables.kmax(1), ik.recoi(2, 1));
    // Each Si isotope is shifted from the element's mean-mass factor.
    const float masses[] = {kM28Si, kM29Si, kM30Si};
    for (int j = 1; j <= 3; ++j) {
        EXPECT_TRUE(ik.fsigfact(1, j, 1));
        EXPECT_NEAR(ik.deltak(1, j, 1) + ik.recoi(1, 1), elastic_k(kM4He, masses[j - 1], 165), 2e-6) << j;
    }
    EXPECT_NEAR(ik.deltak(1, 1, 1) + ik.recoi(1, 1), 0.5675, 5e-5);
    EXPECT_FLOAT_EQ(ik.maxdk(1, 1), ik.deltak(1, 3, 1));
    EXPECT_FLOAT_EQ(ik.deltak(2, 1, 1), 0.0f);
    EXPECT_TRUE(ik.flag_calc_el(1, 1));
    EXPECT_TRUE(ik.flag_calc_el(2, 1));
    // The most negative shift of the spectrum is that of 28Si, though Au comes last.
    EXPECT_FLOAT_EQ(v->derived_tables.mindk(1), ik.deltak(1, 1, 1));
    EXPECT_LT(v->derived_tables.mindk(1), 0.0f);
    EXPECT_FLOAT_EQ(KINEM_F(*v, v->iong, 2), ik.recoi(2, 1));
}

// Laboratory Rutherford cross section, b/sr.
double rutherford_barn(int z1, int z2, double m1, double m2, double theta_deg, double e_kev) {
    const double t = rad(theta_deg);
    const double x = m1 / m2;
    const double r = std::sqrt(1.0 - x * x * std::sin(t) * std::sin(t));
    const double a = z1 * z2 * kE2 / (4.0 * e_kev);
    return a * a * 4.0 / std::pow(std::sin(t), 4) * (r + std::cos(t)) * (r + std::cos(t)) / r * 1e24;
}

TEST(Kinematics, RutherfordFactorGivesTheLaboratoryCrossSection) {
    for (float theta : {165.0f, 120.0f, 30.0f}) {
        auto v = helium_rbs(theta);
        kinematics(*v);
        const float e = 2000.0f;
        const double barn = v->derived_tables.sigfact(2, 1, 1) / (kSigfactPerBarn * e * e);
        EXPECT_NEAR(barn / rutherford_barn(2, 79, kM4He, kM197Au, theta, e), 1.0, 1e-3) << theta;
        if (theta == 165.0f) {
            EXPECT_NEAR(barn, 8.364, 8.364e-3);
        }
        // SIG_TRIG is the angular part of the same factor.
        EXPECT_FLOAT_EQ(v->derived_tables.sigfact(2, 1, 1),
                        static_cast<float>(4 * 6241) * 8088.5957f * SIG_TRIG(*v, v->iong, 2, 1));
    }
}

TEST(Kinematics, BackwardLimitOfTheRutherfordFactor) {
    auto v = helium_rbs(180.0f);
    kinematics(*v);
    const float x = kM4He / kM197Au;
    EXPECT_FLOAT_EQ(SIG_TRIG(*v, v->iong, 2, 1), (1 - x * x) * (1 - x * x));
    EXPECT_FLOAT_EQ(v->derived_tables.sigfact(2, 1, 1),
                    static_cast<float>(4 * 6241) * 8088.5957f * (1 - x * x) * (1 - x * x));
}

// The angular factor against the centre-of-mass Rutherford cross section carried to the
// laboratory in double precision (a route without the laboratory formula's difference of
// nearly equal numbers behind 90 degrees), at the single-precision angle the spectrum holds:
// light and heavy beams on light and heavy targets, and beams heavier than the target below
// their limit angle arcsin(M/M1). Near 180 degrees the factor once came from that difference
// and a limit form above 179.92: 8 % too low at 179.905 for 4He on Si, 0.5 % near 179.6 for
// 4He on Au.
TEST(Kinematics, RutherfordFactorMatchesTheCentreOfMassCrossSectionUpTo180Degrees) {
    struct Pair {
        float m1, m2;
    };
    const Pair pairs[] = {{kM1H, kM12C},   {kM1H, kM197Au},  {kM4He, 6.015122f}, {kM4He, kM12C},
                          {kM4He, kM28Si}, {kM4He, kM197Au}, {7.016003f, kM28Si}, {kM12C, kM197Au},
                          {kM28Si, kM12C}, {kM4He, kM2H},    {kM12C, kM13C}};
    std::vector<float> degrees;
    for (int d = 1; d <= 179; d += 2) degrees.push_back(static_cast<float>(d));
    for (int k = 0; k <= 500; ++k) degrees.push_back(179.5f + 0.001f * static_cast<float>(k));
    for (const Pair& p : pairs) {
        auto v = setup_state(1, 1);
        set_element(*v, 1, {"X", 14, p.m2, {}});
        set_spectrum(*v, 1, Technique::rbs, 1, 170.0f, 0.0f);
        set_beam(*v, 1, "B", 2, p.m1);
        DerivedTables& d = v->derived_tables;
        // A beam heavier than the target reaches only forward of arcsin(M/M1); near that
        // angle the factor diverges and the angle's own rounding dominates.
        const double limit = p.m1 > p.m2 ? std::asin(double(p.m2) / p.m1) * 180 / kPiD - 2 : 180;
        float previous = 0, worst = 0, worst_near_180 = 0, worst_step = 0;
        for (float deg : degrees) {
            if (deg > limit) continue;
            const float t = deg * 3.1415927f / 180.0f;
            d.coth(1) = std::cos(t);
            d.sith(1) = std::sin(t);
            d.sithsq(1) = d.sith(1) * d.sith(1);
            const float b = SIG_TRIG(*v, 1, 1, 1);
            const double want = rutherford_lab(1, 1, p.m1, p.m2, t);
            const auto off = static_cast<float>(std::fabs(b / want - 1));
            worst = std::max(worst, off);
            if (deg > 179.5f) {
                worst_near_180 = std::max(worst_near_180, off);
                worst_step = std::max(worst_step, std::fabs(b / previous - 1));
            }
            previous = b;
        }
        SCOPED_TRACE(std::to_string(p.m1) + " on " + std::to_string(p.m2));
        // The direct form, kept where its difference keeps a twenty-fifth of the root, rounds
        // to a few parts in a million (4.7e-6 for 12C on 13C near 164 degrees); the
        // rationalised form behind it to 2e-6.
        EXPECT_LT(worst, 6e-6f);
        // Physically the factor moves by less than 1e-5 over the last half degree.
        if (limit == 180) {
            EXPECT_LT(worst_near_180, 2e-6f);
            EXPECT_LT(worst_step, 2e-6f);
        }
    }
}

TEST(Kinematics, HeavyBeamOnALightTarget) {
    // 28Si on carbon: no backscattering beyond arcsin(12/28) = 25.4 degrees; below it the
    // larger root alone, and the element is computed in the spectrum; its spread, meant for
    // a heavy target in a file or an outside program, is computed instead.
    for (float theta : {165.0f, 20.0f}) {
        auto v = setup_state(1, 1);
        set_element(*v, 1, {"12C", 6, kM12C, {}});
        set_spectrum(*v, 1, Technique::rbs, 1, theta, 0.0f);
        set_beam(*v, 1, "28Si", 14, kM28Si);
        set_detected(*v, 1, "28Si", 14, kM28Si);
        v->depth_tables.depth_mode(1, 1) = DepthMode::kProgram;
        kinematics(*v);
        const DerivedTables& ik = v->derived_tables;
        EXPECT_EQ(ik.flag_calc_el(1, 1), theta < 90.0f);
        if (theta > 90.0f) {
            EXPECT_FALSE(ik.fsigfact(1, 1, 1));
            EXPECT_EQ(v->depth_tables.depth_mode(1, 1), DepthMode::kProgram);
        } else {
            EXPECT_TRUE(ik.fsigfact(1, 1, 1));
            EXPECT_NEAR(ik.recoi(1, 1), elastic_k(kM28Si, kM12C, 20), 2e-6);
            EXPECT_EQ(v->depth_tables.depth_mode(1, 1), DepthMode::kComputed);
        }
    }
}

TEST(Kinematics, CentreOfMassHalfAngleForScreening) {
    auto v = helium_rbs(165.0f);
    kinematics(*v);
    for (int i = 1; i <= 2; ++i) {
        const double x = kM4He / v->sample_element.m(i);
        const double theta_cm = rad(165) + std::asin(x * std::sin(rad(165)));
        EXPECT_NEAR(v->derived_tables.sith2_cm(1, i), std::sin(theta_cm / 2), 2e-6) << i;
    }
}

TEST(Kinematics, RecoilFactorsOfHydrogenRecoiledByHelium) {
    auto v = setup_state(1, 3);
    set_element(*v, 1, {"H", 1, 1.00794f, {{kM1H, 0.9999f}, {kM2H, 0.0001f}}});
    set_element(*v, 2, {"Si", 14, 28.0855f, {}});
    set_element(*v, 3, {"H", 1, 1.00794f, {{kM1H, 0.9999f}, {kM2H, 0.0001f}}});
    set_spectrum(*v, 1, Technique::erda, 1, 30.0f, 75.0f);
    set_beam(*v, 1, "4He", 2, kM4He);
    set_detected(*v, 1, "H", 1, 1.00794f);
    kinematics(*v);
    const GeometrySetup& gs = v->geometry_setup;
    const DerivedTables& ik = v->derived_tables;
    EXPECT_EQ(gs.recoil_el(1), 3);  // the last element of that name
    for (int i = 1; i <= 2; ++i) EXPECT_FALSE(ik.fsigfact(i, 1, 1)) << i;
    EXPECT_TRUE(ik.fsigfact(3, 1, 1) && ik.fsigfact(3, 2, 1));
    EXPECT_TRUE(ik.flag_calc_el(3, 1));
    const double c2 = std::cos(rad(30)) * std::cos(rad(30));
    const double m = 1.00794;
    EXPECT_NEAR(ik.recoi(3, 1), 4 * kM4He * m * c2 / ((kM4He + m) * (kM4He + m)), 1e-6);
    EXPECT_FLOAT_EQ(v->derived_tables.kmax(1), ik.recoi(3, 1));
    EXPECT_NEAR(ik.deltak(3, 1, 1) + ik.recoi(3, 1),
                4 * kM4He * kM1H * c2 / ((kM4He + kM1H) * (kM4He + kM1H)), 1e-6);
    EXPECT_FLOAT_EQ(v->derived_tables.mindk(1), std::min(ik.deltak(3, 1, 1), ik.deltak(3, 2, 1)));
    EXPECT_NEAR(ik.sith2_cm(1, 3), std::sin((kPiD - 2 * rad(30)) / 2), 1e-6);
    // Recoil cross section (Z1 Z2 e^2 / 2E)^2 (1 + M1/M2)^2 / cos^3(phi), b/sr.
    const double e = 2000.0;
    const double a = 2 * 1 * kE2 / (2 * e);
    const double expect = a * a * std::pow(1 + kM4He / kM1H, 2) / std::pow(std::cos(rad(30)), 3) * 1e24;
    EXPECT_NEAR(ik.sigfact(3, 1, 1) / (kSigfactPerBarn * e * e) / expect, 1.0, 1e-5);
    EXPECT_NEAR(KINEM_F(*v, v->iong, 3), ik.recoi(3, 1), 1e-6);
}

TEST(Kinematics, RecoilWithoutItsElementStops) {
    auto v = setup_state(1, 1);
    set_element(*v, 1, {"Si", 14, 28.0855f, {}});
    set_spectrum(*v, 1, Technique::erda, 1, 30.0f, 75.0f);
    set_beam(*v, 1, "4He", 2, kM4He);
    set_detected(*v, 1, "2H", 1, kM2H);
    IANGLE_ONCE(*v);
    IANGLE(*v);
    const std::string message = stop_message([&] { IKINEM_SIGMA_ONCE(*v); });
    EXPECT_EQ(message.substr(0, message.find('\n')), " ERDA recoil 2H    in geometry  1 not in STR file. Aborting.");
    EXPECT_NE(message.find("The detected particle 2H of the particle line (file geom1.geo"), std::string::npos)
        << message;
}

TEST(Angles, ChecksBeforeTheConversion) {
    struct Case {
        int type;
        float theta, alpha, beta;
        std::string message;
    };
    const Case cases[] = {
        {1, 165, 90, 0, "   Missed the target!"},
        {1, 165, -95, 0, "   Missed the target!"},
        {1, 165, 89.9f, 0, ""},
        {1, 100, 10, 0, "   Detector has crashed!"},
        {2, 90, 0, 0, "   Detector has crashed!"},
        {3, 150, 10, -90, "   Detector has crashed!"},
        {3, 150, 10, 40, ""},
    };
    for (const Case& c : cases) {
        auto v = setup_state(1, 1);
        set_spectrum(*v, 1, Technique::rbs, c.type, c.theta, c.alpha, c.beta);
        const std::string message = stop_message([&] { IANGLE_ONCE(*v); });
        // The program's words, then a line naming the angle line of the geometry file.
        EXPECT_EQ(message.substr(0, message.find('\n')), c.message) << c.type << " " << c.alpha;
        if (c.message == "   Detector has crashed!") {
            EXPECT_NE(message.find("geom1.geo"), std::string::npos) << message;
        }
        if (c.message.empty()) {
            EXPECT_FLOAT_EQ(v->geo_params.exp_par(exp_slot::kScatteringAngle, 1), c.theta * 3.1415927f / 180);
        }
    }
}

TEST(Angles, ExitAngleAndPathFactors) {
    struct Case {
        int type;
        float theta, alpha;
        double exit;
        bool transmission_after;
    };
    const Case cases[] = {
        {1, 170, 10, 20, false},  // IBM, reflection
        {1, 30, 0, 30, true},     // IBM, transmission left as read
        {2, 170, 0, 10, false},   // Cornell
    };
    for (const Case& c : cases) {
        auto v = setup_state(1, 1);
        set_spectrum(*v, 1, Technique::rbs, c.type, c.theta, c.alpha);
        v->geometry_setup.trans_geo_read(1) = true;
        IANGLE_ONCE(*v);
        IANGLE(*v);
        const DerivedTables& d = v->derived_tables;
        EXPECT_NEAR(v->geo_params.exp_par(exp_slot::kExitAngle, 1), rad(c.exit), 2e-6) << c.theta;
        EXPECT_EQ(d.trans_geo(1), c.transmission_after) << c.theta;
        EXPECT_TRUE(v->geometry_setup.trans_geo_read(1)) << "the header's statement stays";
        EXPECT_NEAR(d.factg2(1), 0.001 / std::fabs(std::cos(rad(c.exit))), 1e-8) << c.theta;
        EXPECT_NEAR(d.factg1(1), 0.001 / std::cos(rad(c.alpha)), 1e-9);
        EXPECT_NEAR(d.cinc(1), 1 / std::cos(rad(c.alpha)), 1e-6);
        EXPECT_NEAR(d.pi2_ain(1), kPiD / 2 - rad(c.alpha), 1e-6);
        EXPECT_NEAR(d.sith24(1), std::pow(std::sin(rad(c.theta) / 2), -4), 1e-4 * d.sith24(1));
    }
    auto v = setup_state(1, 1);
    set_spectrum(*v, 1, Technique::rbs, 4, 165, 0);
    IANGLE_ONCE(*v);
    EXPECT_EQ(stop_message([&] { IANGLE(*v); }), "Geometry is undefined");
}

TEST(Angles, GeneralGeometryKeepsTheExitAngle) {
    auto v = setup_state(1, 1);
    set_spectrum(*v, 1, Technique::rbs, 3, 150, 10, 40);
    v->geometry_setup.trans_geo_read(1) = true;
    IANGLE_ONCE(*v);
    IANGLE(*v);
    EXPECT_NEAR(v->geo_params.exp_par(exp_slot::kExitAngle, 1), rad(40), 1e-6);
    EXPECT_TRUE(v->derived_tables.trans_geo(1));
    EXPECT_NEAR(v->derived_tables.factg2(1), 0.001 / std::cos(rad(40)), 1e-9);
}

}  // namespace
}  // namespace vlk
