// The gamma density against the closed form with the library's ln Gamma.
#include <gtest/gtest.h>

#include <cmath>

#include "depth/gamma_density.h"

namespace vlk {
namespace {

TEST(GammaDensity, MatchesClosedForm) {
    const float shapes[] = {0.5F, 1.0F, 2.0F, 4.5F, 20.0F};
    const float rates[] = {0.1F, 1.0F, 3.0F};
    const float xs[] = {0.01F, 0.5F, 2.0F, 10.0F};
    for (float c : shapes) {
        for (float b : rates) {
            for (float x : xs) {
                // Summing logarithms in double keeps the reference finite and precise where
                // separate powers and Gamma(20) would span a huge range.
                const double ref = std::exp(c * std::log(double{b}) - std::lgamma(double{c}) +
                                            (c - 1.0) * std::log(double{x}) - b * double{x});
                SCOPED_TRACE(::testing::Message() << c << ' ' << b << ' ' << x);
                // The absolute term matters for shape 20, rate 0.1, x 0.01: the reference is near
                // 1e-75, below float's range, so a result of 0 must pass.
                EXPECT_NEAR(GAMMA_DIST(x, c, b), ref, 2e-5 * ref + 1e-30);
            }
        }
    }
}

TEST(GammaDensity, EdgesOfTheVariable) {
    const float c1 = 1.0F;
    const float b = 2.0F;
    EXPECT_NEAR(GAMMA_DIST(0.3F, c1, b), 2.0F * std::exp(-0.6F), 1e-5);  // exponential density
    EXPECT_EQ(GAMMA_DIST(-1.0F, c1, b), 0.0F);
    const float half = 0.5F;
    // With shape 0.5 the density grows as x^-0.5 towards zero, so arguments from 0 to 1e-4 must
    // all give the value at 1e-4, about 79.8.
    const float at_floor = GAMMA_DIST(1e-4F, half, b);
    EXPECT_EQ(GAMMA_DIST(0.0F, half, b), at_floor);
    EXPECT_EQ(GAMMA_DIST(3e-5F, half, b), at_floor);
    EXPECT_TRUE(std::isfinite(at_floor));
}

}  // namespace
}  // namespace vlk
