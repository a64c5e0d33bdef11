// The incomplete gamma ratios against Boost.Math (an independent implementation, used only
// here), their special arguments, and the inverse by a round trip.
#include <gtest/gtest.h>

#include <boost/math/special_functions/gamma.hpp>

#include <cmath>

#include <algorithm>
#include <utility>

#include "toolbox/incomplete_gamma.h"

namespace vlk {
namespace {

// Compares the single-precision GRATIO and GAMINV with Boost evaluated in double. GRATIO is
// checked first, over a grid, at coarser accuracy and at boundary arguments; GAMINV is then
// checked by putting its x back through GRATIO, so an error in GRATIO can show up in the round
// trip as well. The last tests pin the ierr codes and the warning printed on standard output.
TEST(IncompleteGamma, RatiosAgreeWithIndependentImplementation) {
    const float shapes[] = {0.1F, 0.5F, 1.0F, 2.5F, 7.0F, 12.0F, 30.0F, 100.0F, 400.0F};
    const double rel[] = {0.05, 0.3, 0.7, 0.95, 1.0, 1.05, 1.3, 2.0, 4.0};
    for (float a : shapes) {
        for (double r : rel) {
            // Points scale with the shape, on both sides of x = a: a = 100 and r = 1.05 give
            // 105.021. Boost receives this same rounded float, so its rounding does not count as
            // an error.
            const float x = static_cast<float>(a * r + 0.02 * r);
            float p = 0.0F;
            float q = 0.0F;
            GRATIO(a, x, p, q, 0);
            const double pref = boost::math::gamma_p(static_cast<double>(a), static_cast<double>(x));
            const double qref = boost::math::gamma_q(static_cast<double>(a), static_cast<double>(x));
            SCOPED_TRACE(::testing::Message() << "a=" << a << " x=" << x);
            // 1e-6 where the ratio is of order 1e-6 or more; in the far tails single precision
            // can do no better than the rounding of the exponent, about eps * |ln value|.
            for (const auto& [got, ref] : {std::pair<double, double>{p, pref}, {q, qref}}) {
                // Also keeps a zero reference away from the logarithm below.
                if (ref < 1e-30) continue;
                // At 1e-20, |ln| is about 46 and the relative tolerance 2.2e-5; at 0.5 the floor
                // of 1e-6 applies.
                const double tol = std::max(1e-6, 4 * 1.2e-7 * std::fabs(std::log(ref)));
                EXPECT_NEAR(got, ref, tol * ref);
            }
        }
    }
}

TEST(IncompleteGamma, LowerAccuracyIndicatorsStayWithinTheirDigits) {
    float p = 0.0F;
    float q = 0.0F;
    GRATIO(3.0F, 2.0F, p, q, 2);
    EXPECT_NEAR(p, boost::math::gamma_p(3.0, 2.0), 1e-3);
    GRATIO(3.0F, 2.0F, p, q, 1);
    EXPECT_NEAR(p, boost::math::gamma_p(3.0, 2.0), 2e-6);
}

TEST(IncompleteGamma, SpecialArguments) {
    // The start value -1 is no possible ratio, so it shows whether an output was written: refused
    // arguments set p to 2 and leave q alone.
    float p = -1.0F;
    float q = -1.0F;
    GRATIO(0.0F, 0.0F, p, q, 0);
    EXPECT_EQ(p, 2.0F);
    EXPECT_EQ(q, -1.0F);
    GRATIO(-1.0F, 1.0F, p, q, 0);
    EXPECT_EQ(p, 2.0F);
    GRATIO(2.0F, 0.0F, p, q, 0);
    EXPECT_EQ(p, 0.0F);
    EXPECT_EQ(q, 1.0F);
    GRATIO(0.0F, 3.0F, p, q, 0);
    EXPECT_EQ(p, 1.0F);
    EXPECT_EQ(q, 0.0F);
}

TEST(IncompleteGamma, InverseRoundTrip) {
    const float shapes[] = {0.2F, 0.8F, 1.0F, 3.0F, 15.0F, 80.0F, 1000.0F};
    const float probs[] = {1e-4F, 0.01F, 0.3F, 0.5F, 0.8F, 0.999F};
    for (float a : shapes) {
        for (float pr : probs) {
            float x = 0.0F;
            int ierr = 0;
            GAMINV(a, x, -1.0F, pr, 1.0F - pr, ierr);
            SCOPED_TRACE(::testing::Message() << "a=" << a << " p=" << pr);
            // Negative codes are refusals, so x would mean nothing in the checks below.
            ASSERT_GE(ierr, 0);
            float p = 0.0F;
            float q = 0.0F;
            GRATIO(a, x, p, q, 0);
            // Compares the smaller ratio, where a relative error says most: at p = 0.999 the
            // tolerance on q is about 4e-9, while one on p would be about 4e-6.
            if (pr <= 0.5F) {
                EXPECT_NEAR(p, pr, 4e-6 * pr);
            } else {
                EXPECT_NEAR(q, 1.0F - pr, 4e-6 * (1.0F - pr));
            }
            EXPECT_NEAR(x, boost::math::gamma_p_inv(static_cast<double>(a), static_cast<double>(pr)),
                        2e-5 * x);
        }
    }
}

TEST(IncompleteGamma, InverseRefusals) {
    float x = 5.0F;
    int ierr = 0;
    GAMINV(0.0F, x, -1.0F, 0.5F, 0.5F, ierr);
    EXPECT_EQ(ierr, -2);
    EXPECT_EQ(x, 0.0F);
    // The pair sums to 1.1 instead of 1.
    GAMINV(2.0F, x, -1.0F, 0.3F, 0.8F, ierr);
    EXPECT_EQ(ierr, -4);
    // 1e-39 lies below the smallest normal float; x then goes to the end of its range on that
    // side, 0 for a tiny p and the largest float for a tiny q.
    GAMINV(2.0F, x, -1.0F, 1e-39F, 1.0F, ierr);
    EXPECT_EQ(ierr, -8);
    EXPECT_EQ(x, 0.0F);
    GAMINV(2.0F, x, -1.0F, 1.0F, 1e-39F, ierr);
    EXPECT_EQ(ierr, -8);
    EXPECT_EQ(x, 3.4028235e38F);
}

TEST(IncompleteGamma, InconsistentPairWarnsOnceAndStillSolves) {
    ::testing::internal::CaptureStdout();
    float x = 0.0F;
    int ierr = 0;
    // The sum is off by only about 4e-7, which brings a warning but no refusal, unlike the 1.1
    // above.
    GAMINV(3.0F, x, -1.0F, 0.5F, 0.5000004F, ierr);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The exact comparison also fails if the warning is printed twice.
    EXPECT_EQ(out, " ** Error in call to PNI from GAMINV **\n");
    EXPECT_GE(ierr, 0);
    EXPECT_NEAR(x, boost::math::gamma_p_inv(3.0, 0.5), 1e-4);
}

}  // namespace
}  // namespace vlk
