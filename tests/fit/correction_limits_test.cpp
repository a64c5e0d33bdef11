// Limits of the multiple-scattering correction polynomial and of fitted cross sections.
#include <gtest/gtest.h>

#include <cmath>

#include "fit/correction_limits.h"
#include "support/sample_setup.h"

namespace vlk {
namespace {

using testing::SampleState;

float correction(const Vlkcom& v, float x) {
    const auto& c = v.ms_poly.mspoly;
    return c(1, 1, 1) + c(1, 2, 1) * x + c(1, 3, 1) * x * x + c(1, 4, 1) * x * x * x;
}

struct Polynomial : SampleState {
    Polynomial() : SampleState(1, 1) {
        v.run_options.mspoly_step = 0.5f;
        const float reference[] = {2, -1, 0.5f};
        for (int k = 1; k <= 3; ++k) v.ms_poly.xmspolyx(1, k, 1) = reference[k - 1];
        v.ms_poly.ms_limit(1, 1) = 100;
        v.ms_poly.val_cutoff(1, 1) = 1;
    }
};

TEST(LimitMs, CoefficientsStayInTheirBandsAndTheCutOffValueIsKept) {
    Polynomial s;
    auto& c = s.v.ms_poly.mspoly;
    c(1, 1, 1) = 5;   // above [1, 3]
    c(1, 2, 1) = 0;   // above [-1.5, -0.5]: the band of a negative reference
    c(1, 3, 1) = 0;   // below [0.25, 0.75]
    LIMITMS(s.v, 1, 1);
    EXPECT_EQ(c(1, 1, 1), 3.0f);
    EXPECT_EQ(c(1, 2, 1), -0.5f);
    EXPECT_EQ(c(1, 3, 1), 0.25f);
    EXPECT_NEAR(correction(s.v, 100), 1.0f, 1e-3f);
    // A reference of 0 pins its coefficient to 0.
    s.v.ms_poly.xmspolyx(1, 3, 1) = 0;
    LIMITMS(s.v, 1, 1);
    EXPECT_EQ(c(1, 3, 1), 0.0f);
    // A polynomial that is left alone.
    s.v.ms_poly.ms_mode(1, 1) = 2;
    c(1, 1, 1) = 7;
    LIMITMS(s.v, 1, 1);
    EXPECT_EQ(c(1, 1, 1), 7.0f);
}

TEST(LimitMs, AnchoredFormKeepsTheValueAtTheAnchorAndAtTheCutOff) {
    Polynomial s;
    auto& c = s.v.ms_poly.mspoly;
    c(1, 3, 1) = 5e-4f;
    c(1, 4, 1) = -2e-6f;
    s.v.ms_poly.xmspolyx(1, 1, 1) = 2;
    s.v.ms_poly.xmspolyx(1, 2, 1) = -0.04f;
    s.v.ms_poly.xmspolyx(1, 3, 1) = 5e-4f;
    LIMITMS1(s.v, 1, 20.0f, 1.5f, 1);
    EXPECT_NEAR(correction(s.v, 20), 1.5f, 1e-4f);
    EXPECT_NEAR(correction(s.v, 100), 1.0f, 1e-4f);
}

// A cut-off at channel 0, or an anchor on the cut-off channel, has nothing to solve: the
// coefficients stay finite and clamped instead of being divided by 0.
TEST(LimitMs, ZeroCutOffOrAnchorOnTheCutOffLeavesTheSolvedCoefficient) {
    Polynomial s;
    auto& c = s.v.ms_poly.mspoly;
    for (int k = 1; k <= 3; ++k) c(1, k, 1) = s.v.ms_poly.xmspolyx(1, k, 1);
    c(1, 4, 1) = -2e-6f;
    s.v.ms_poly.ms_limit(1, 1) = 0;
    LIMITMS(s.v, 1, 1);
    EXPECT_EQ(c(1, 4, 1), -2e-6f);
    s.v.ms_poly.ms_limit(1, 1) = 100;
    LIMITMS1(s.v, 1, 100.0f, 1.5f, 1);
    EXPECT_EQ(c(1, 2, 1), -1.0f);
    for (int k = 1; k <= 4; ++k) EXPECT_TRUE(std::isfinite(c(1, k, 1))) << k;
}

TEST(LimitSigmaFunction, ParametersIntoTheirLimitsThenTheThirdAboveHalfTheSecond) {
    SampleState s(1, 1);
    auto& p = s.v.geo_params.vals_sigma_function;
    for (int j = 1; j <= 3; ++j) {
        p(1, j, 2) = -10;
        p(1, j, 3) = 10;
    }
    p(1, 1, 1) = -3;    // within its limits but negative: 0
    p(1, 2, 1) = 0.4f;
    p(1, 3, 1) = -0.5f;  // below -0.5 x 0.4
    LIMIT_SIGMA_FUNCTION(s.v, 1);
    EXPECT_EQ(p(1, 1, 1), 0.0f);
    EXPECT_FLOAT_EQ(p(1, 3, 1), -0.2f);
    // Crossed limits: the upper one wins.
    p(1, 2, 2) = 5;
    p(1, 2, 3) = 3;
    LIMIT_SIGMA_FUNCTION(s.v, 1);
    EXPECT_EQ(p(1, 2, 1), 3.0f);
}

TEST(LimitSigmaData, EnergyTimesValueStaysBetweenItsNeighbours) {
    SampleState s(1, 1);
    XsecTable& t = s.v.xsec_table;
    t.nxnr(1, 1) = 3;
    const float x[] = {1000, 2000, 4000};
    for (int i = 1; i <= 3; ++i) t.xnr(i, 1, 1) = x[i - 1];
    // The model's sensitivity points of the spectrum, at the energies of its table.
    FArray<float, 2>& y = s.v.fitted_tables.ynr_sens;
    auto set = [&](float y1, float y2, float y3) {
        y(1, 1) = y1;
        y(2, 1) = y2;
        y(3, 1) = y3;
    };
    struct Case { int point; float y1, y2, y3, expected; };
    const Case cases[] = {
        {2, 1.0f, 0.25f, 0.5f, 0.5f},    // 500 below 1000: raised to 1000 / 2000
        {2, 1.0f, 2.0f, 0.5f, 1.0f},     // 4000 above 2000: lowered to 2000 / 2000
        {2, 3.0f, 1.0f, 0.4f, 0.8f},     // both apply (3000 > 2000 > 1600): the second stands
        {1, 1.0f, 0.25f, 0.5f, 0.5f},    // first point: only against the second
        {3, 1.0f, 1.0f, 0.25f, 0.5f},    // last point: only against the one before
    };
    for (const Case& c : cases) {
        set(c.y1, c.y2, c.y3);
        LIMIT_SIGMA_DATA(s.v, c.point, 1, 1);
        EXPECT_FLOAT_EQ(y(c.point, 1), c.expected) << c.point << " " << c.y1 << " " << c.y2;
    }
}

}  // namespace
}  // namespace vlk
