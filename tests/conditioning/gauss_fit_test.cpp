// The two-sided Gaussian fit on its own: widths on either side, the mean it returns, and
// windows it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "conditioning/gauss_fit.h"

namespace vlk {
namespace {

TEST(GaussFit, TwoSidedGaussianOnASlope) {
    // Point q is y[q - 1]; centre at point 60, widths 3 (left) and 6 (right).
    std::vector<float> y(120);
    for (int q = 1; q <= 120; ++q) {
        const float x = static_cast<float>(q) - 60.0f;
        const float s = x <= 0 ? 3.0f : 6.0f;
        y[static_cast<std::size_t>(q - 1)] = 40.0f + 0.2f * q + 3000.0f * std::exp(-x * x / (2 * s * s));
    }
    GaussWindow win;
    float pos = 59.0f, sl = 0, sr = 0;
    FITG(y, 35, 95, pos, sl, sr, 1.0f, 1.0f, win);
    EXPECT_NEAR(sl, 3.0f, 0.1f);
    EXPECT_NEAR(sr, 6.0f, 0.15f);
    EXPECT_NEAR(pos, 60.0f + 0.7978845f * 3.0f, 0.1f);  // the mean of the two-sided shape

    // A negated curve is fitted with s = -1.
    std::vector<float> neg(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) neg[i] = -y[i];
    float pos2 = 59.0f, sl2 = 0, sr2 = 0;
    FITG(neg, 35, 95, pos2, sl2, sr2, -1.0f, 1.0f, win);
    EXPECT_FLOAT_EQ(pos2, pos);
}

TEST(GaussFit, WindowsTooSmallOrOutsideTheCurveAreNotFitted) {
    const std::vector<float> y(30, 5.0f);
    GaussWindow win;
    for (const auto& [L, U] : {std::pair{10, 11}, std::pair{0, 10}, std::pair{25, 31}}) {
        float pos = 12.5f, sl = 1.5f, sr = 2.5f;
        FITG(y, L, U, pos, sl, sr, 1.0f, 1.0f, win);
        EXPECT_EQ(pos, 12.5f);
        EXPECT_EQ(sl, 1.5f);
        EXPECT_EQ(sr, 2.5f);
    }
}

TEST(GaussFit, ChiSquareKeepsItsConstraints) {
    GaussWindow win;
    win.m = 3;
    win.xs = 10.0f;
    win.w = 1.0f;
    win.X = {0, 9, 10, 11};
    win.Y = {0, 1, 2, 1};
    win.V = {0, 1, 1, 1};
    GaussParams p{0, 0, 20.0f, 0.01f, -1.0f, 1.0f};
    FCHISQ(p, win);
    EXPECT_EQ(p[2], 12.0f);  // centre within xs +- 2w
    EXPECT_EQ(p[3], 0.2f);
    EXPECT_EQ(p[4], 0.2f);
}

}  // namespace
}  // namespace vlk
