// Unit and frame conversions of tabulated cross sections, against the analytic
// centre-of-mass to laboratory Jacobian and the Rutherford cross section.
#include "physics/xsec_conversions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/kinematics.h"
#include "physics/xsec_fixture.h"
#include "physics/xsec_tables.h"
#include "toolbox/constants.h"

namespace vlk {
namespace {

using testing::XsecSample;
using testing::cm_angle;
using testing::kDegree;

// dOmega_cm / dOmega_lab of elastic scattering of m1 on m2 into the laboratory angle theta.
double elastic_jacobian(double m1, double m2, double theta) {
    const double g = m1 / m2;
    const double c = std::cos(cm_angle(m1, m2, theta));
    return std::pow(1 + 2 * g * c + g * g, 1.5) / std::abs(1 + g * c);
}

TEST(TOTAL2DIFF_NONRUTCS, FourPiMillibarnBecomeOneMillibarnPerSteradian) {
    XsecSample c;
    c.table(1, {{1000, 4 * 3.1415927f}, {2000, 8 * 3.1415927f}});
    TOTAL2DIFF_NONRUTCS(c.v, 1);
    EXPECT_FLOAT_EQ(c.v.xsec_table.ynr(1, 1, 1), 1);
    EXPECT_FLOAT_EQ(c.v.xsec_table.ynr(2, 1, 1), 2);
    EXPECT_FLOAT_EQ(c.v.xsec_table.xnr(2, 1, 1), 2000);
}

TEST(CM2LAB_NONRUTCS, BackscatteringFollowsTheElasticJacobian) {
    for (const double degrees : {90.0, 170.0, 180.0}) {
        SCOPED_TRACE(degrees);
        XsecSample c;
        c.angle(degrees);
        c.table(1, {{0, 1}, {3000, 2}});  // a point at 0 keV converts like any other
        CM2LAB_NONRUTCS(c.v, 1);
        const double j = elastic_jacobian(4.0026, 15.9949, degrees * kDegree);
        EXPECT_NEAR(c.v.xsec_table.ynr(1, 1, 1), j, 2e-6 * j);
        EXPECT_NEAR(c.v.xsec_table.ynr(2, 1, 1), 2 * j, 4e-6 * j);
    }
}

TEST(CM2LAB_NONRUTCS, RecoilsTakeFourCosPhi) {
    XsecSample c;
    c.v.geometry_setup.is_rbs(1) = false;
    c.v.geometry_setup.is_erda(1) = true;
    c.angle(30);
    c.table(1, {{1000, 1}, {2000, 0.5f}});
    CM2LAB_NONRUTCS(c.v, 1);
    EXPECT_NEAR(c.v.xsec_table.ynr(1, 1, 1), 3.4641, 1e-4);
    EXPECT_NEAR(c.v.xsec_table.ynr(2, 1, 1), 3.4641 / 2, 1e-4);
}

// Elastic scattering written as a reaction (detected particle = beam, Q = 0) must convert as
// backscattering does.
TEST(CM2LAB_NONRUTCS, ReactionWithElasticMassesFollowsTheElasticJacobian) {
    const double m1 = 1.00783, m2 = 12.0;
    for (const double degrees : {90.0, 170.0}) {
        SCOPED_TRACE(degrees);
        XsecSample c;
        c.angle(degrees);
        GeometrySetup& g = c.v.geometry_setup;
        g.is_rbs(1) = false;
        g.is_nra(1) = true;
        const float masses[] = {static_cast<float>(m1), static_cast<float>(m2),
                                static_cast<float>(m1), static_cast<float>(m2)};
        for (int k = 1; k <= 4; ++k) g.mnra(1, k) = masses[k - 1];
        g.qnra(1) = 0;
        g.anra(1) = static_cast<float>(std::sqrt(m1 * m1) * std::cos(degrees * kDegree) / (m1 + m2));
        g.bnra(1) = 0;
        g.cnra(1) = static_cast<float>((m2 - m1) / (m1 + m2));
        c.table(1, {{1500, 1}, {4000, 3}});
        CM2LAB_NONRUTCS(c.v, 1);
        const double j = elastic_jacobian(m1, m2, degrees * kDegree);
        EXPECT_NEAR(c.v.xsec_table.ynr(1, 1, 1), j, 1e-5 * j);
        EXPECT_NEAR(c.v.xsec_table.ynr(2, 1, 1), 3 * j, 3e-5 * j);
    }
}

TEST(MB2RR, RutherfordOfHeliumOnGoldIsOne) {
    // 4He on 197Au at 2000 keV and 165 degrees: 8.364 b/sr in the laboratory.
    XsecSample c;
    c.table(2, {{2000, 8364}, {1000, 4 * 8364}});
    MB2RR(c.v, 2);
    EXPECT_NEAR(c.v.xsec_table.ynr(1, 2, 1), 1, 1e-3);
    EXPECT_NEAR(c.v.xsec_table.ynr(2, 2, 1), 1, 1e-3);
}

TEST(MB2RR, WithoutRutherfordFactorTheElementAddsNothing) {
    XsecSample c;
    c.v.derived_tables.sigfact(2, 1, 1) = 0;
    c.table(2, {{2000, 8364}});
    MB2RR(c.v, 2);
    EXPECT_FLOAT_EQ(c.v.xsec_table.ynr(1, 2, 1), 0);
}

// The factors that the angle set-up writes, taken by the conversions and the screening:
// 4He on 197Au at 165 degrees, 2000 keV.
TEST(MB2RR, WithTheFactorsOfTheAngleSetUp) {
    XsecSample c;
    Vlkcom& v = c.v;
    v.run_constants.pi = kPi;
    v.run_constants.rutherford_const = kRutherfordConst;
    v.geometry_setup.geometry(1) = 1;  // IBM
    FArray<float, 2>& p = v.geo_params.exp_par;
    p(exp_slot::kScatteringAngle, 1) = 165;
    p(exp_slot::kIncidenceAngle, 1) = 0;
    p(exp_slot::kExitAngle, 1) = 15;
    for (int i = 1; i <= 2; ++i) {
        v.sample_element.nisot(i) = 1;
        v.sample_element.MIST(i, 1) = v.sample_element.m(i);
        v.sample_element.ABUN(i, 1) = 1;
    }
    IANGLE_ONCE(v);
    IANGLE(v);
    IKINEM_SIGMA(v);
    c.table(2, {{2000, 8364}});
    MB2RR(v, 2);
    EXPECT_NEAR(v.xsec_table.ynr(1, 2, 1), 1, 1e-3);
    c.grid_to(4000);
    CALC_SCREENING(v, 2);
    EXPECT_NEAR(v.xsec_table.screenin(2, 500, 1), 0.9827, 2e-4);
}

}  // namespace
}  // namespace vlk
