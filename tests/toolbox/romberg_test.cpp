// Romberg integration against integrals known in closed form.
#include <gtest/gtest.h>

#include <cmath>

#include "toolbox/romberg.h"

namespace vlk {
namespace {

float square(const float& t, const float&, const float&) { return t * t; }
float sine(const float& t, const float&, const float&) { return std::sin(t); }
// p1 exp(p2 t)
float exponential(const float& t, const float& p1, const float& p2) { return p1 * std::exp(p2 * t); }
float lorentz(const float& t, const float& c, const float& w) { return w / ((t - c) * (t - c) + w * w); }

TEST(Romberg, KnownIntegrals) {
    struct Case {
        const char* what;
        RombergIntegrand f;
        float p1, p2, a, b, step;
        double exact, tol;
    };
    const double pi = 3.14159265358979;
    const Case cases[] = {
        {"x^2 on [0, 1]", square, 0, 0, 0.0f, 1.0f, 1.0f / 555.0f, 1.0 / 3.0, 1e-6},
        {"x^2 on [1, 0]", square, 0, 0, 1.0f, 0.0f, 0.0f, -1.0 / 3.0, 1e-6},
        // A whole step of 2 on [0, 5]: equal panels that end exactly at b.
        {"x^2 on [0, 5], step 2", square, 0, 0, 0.0f, 5.0f, 2.0f, 125.0 / 3.0, 1e-5},
        {"sin on [0, pi]", sine, 0, 0, 0.0f, static_cast<float>(pi), 0.0f, 2.0, 1e-6},
        {"3 exp(-2 t) on [0, 4]", exponential, 3.0f, -2.0f, 0.0f, 4.0f, 0.0f, 1.5 * (1.0 - std::exp(-8.0)), 1e-6},
        // A peak of width 0.05 inside [0, 10]: many halvings before the rows agree.
        {"Lorentzian on [0, 10]", lorentz, 4.3f, 0.05f, 0.0f, 10.0f, 1.0f,
         std::atan((10.0 - 4.3) / 0.05) - std::atan(-4.3 / 0.05), 1e-5},
    };
    for (const Case& c : cases) {
        float step = c.step;
        float out = -99.0f;
        ROMBERG(c.a, c.b, 1e-6f, step, c.f, c.p1, c.p2, out);
        EXPECT_NEAR(out, c.exact, c.tol) << c.what;
    }
}

TEST(Romberg, StepReturnsTheFirstPanelWidth) {
    float step = 2.7f;
    float out = 0;
    ROMBERG(0.0f, 5.0f, 1e-6f, step, square, 0, 0, out);
    EXPECT_EQ(step, 2.0f);  // the whole part of 2.7
    step = 0.3f;            // below 1: one panel over the whole interval
    ROMBERG(2.0f, 0.5f, 1e-6f, step, square, 0, 0, out);
    EXPECT_EQ(step, -1.5f);
    EXPECT_NEAR(out, -(8.0 - 0.125) / 3.0, 1e-5);
}

TEST(Romberg, DegenerateRequests) {
    float step = 1.0f;
    float out = 5.0f;
    ROMBERG(0.0f, 1.0f, 0.0f, step, square, 0, 0, out);  // no tolerance: nothing done
    EXPECT_EQ(out, 5.0f);
    EXPECT_EQ(step, 1.0f);
    ROMBERG(2.0f, 2.0f, 1e-6f, step, square, 0, 0, out);
    EXPECT_EQ(out, 0.0f);
    EXPECT_EQ(step, 0.0f);
}

}  // namespace
}  // namespace vlk
