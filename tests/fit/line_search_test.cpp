// The one-scalar search of the grid search on toy figures of merit with known minima.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "fit/line_search.h"

namespace vlk {
namespace {

// A search of p on f(p) with the clamp keeping p inside [lo, hi].
struct Toy {
    float lo = -1e30f, hi = 1e30f;
    template <class F>
    LineSearchResult run(float& p, float& v, F f) const {
        const float saved = p;
        auto clamp = [&](float) { p = std::clamp(p, lo, hi); };
        return search_scalar(p, v, [&] { return f(p); }, clamp, clamp, [&](float) { p = saved; });
    }
};

TEST(LineSearch, QuadraticMinimumIsFoundWithinTheIncrement) {
    struct Case {
        float start, minimum, increment;
    };
    // Minima ahead, behind (a reversal), far ahead (doubled steps), at the start.
    for (const Case c : {Case{10, 13.3f, 1}, Case{10, 6.2f, 1}, Case{0, 57, 0.5f},
                         Case{100, 100, 4}, Case{-3, -2.5f, 0.1f}}) {
        float p = c.start, v = c.increment;
        const LineSearchResult r =
            Toy{}.run(p, v, [&](float x) { return 2 + 3 * (x - c.minimum) * (x - c.minimum); });
        SCOPED_TRACE(c.minimum);
        EXPECT_NEAR(p, c.minimum, c.increment);
        EXPECT_LE(r.x2, 2 + 3 * (c.start - c.minimum) * (c.start - c.minimum));
        EXPECT_FALSE(r.restored);
    }
}

TEST(LineSearch, EquallySpacedPointsPutTheParabolaExactlyOnTheVertex) {
    // Minimum at 12.4: points 10, 11, 12, 13 (the rise) and no doubled step.
    float p = 10, v = 1;
    const LineSearchResult r = Toy{}.run(p, v, [](float x) { return (x - 12.4f) * (x - 12.4f); });
    EXPECT_NEAR(p, 12.4f, 1e-5);
    EXPECT_EQ(r.steps, 2);        // 11 -> 12 falls, 12 -> 13 does not
    EXPECT_FLOAT_EQ(v, 0.5f);     // n x 0.25 x v
    EXPECT_FALSE(r.reversed);
}

TEST(LineSearch, MinimumBeyondALimitEndsOnTheLimit) {
    Toy toy;
    toy.lo = 0;
    toy.hi = 20;
    float p = 5, v = 1;
    const LineSearchResult r = toy.run(p, v, [](float x) { return (x - 40) * (x - 40); });
    EXPECT_FLOAT_EQ(p, 20);
    EXPECT_FLOAT_EQ(r.x2, 400);
    float q = 5, w = 1;
    toy.run(q, w, [](float x) { return (x + 3) * (x + 3); });
    EXPECT_FLOAT_EQ(q, 0);
}

TEST(LineSearch, ZeroIncrementMovesNothing) {
    float p = 3, v = 0;
    int calls = 0;
    const LineSearchResult r = Toy{}.run(p, v, [&](float x) { ++calls; return x * x; });
    EXPECT_FLOAT_EQ(p, 3);
    EXPECT_FLOAT_EQ(v, 0);
    EXPECT_EQ(r.steps, 1);
    EXPECT_TRUE(r.reversed);
    EXPECT_EQ(calls, 4);  // start, trial, one step, final
}

TEST(LineSearch, FifthStepIsDoubled) {
    // A figure that falls until 10: steps of 1 to 5, then 2 from the fifth step on.
    std::array<float, 16> seen{};
    int k = 0;
    float p = 0, v = 1;
    Toy{}.run(p, v, [&](float x) {
        if (k < 16) seen[static_cast<std::size_t>(k++)] = x;
        return std::abs(x - 10.0f);
    });
    // start 0, trial 1, steps 2 3 4 5, then 7 (the fifth step, doubled), 9, 11.
    EXPECT_FLOAT_EQ(seen[5], 5);
    EXPECT_FLOAT_EQ(seen[6], 7);
    EXPECT_FLOAT_EQ(seen[7], 9);
    EXPECT_FLOAT_EQ(p, 9);  // 11 ties 9: no parabola, one step back
}

TEST(LineSearch, NonFiniteFigureCountsAsARise) {
    // Beyond 7 the simulation fails (NaN); the minimum of the finite part is at its edge.
    float p = 0, v = 1;
    const LineSearchResult r = Toy{}.run(p, v, [](float x) {
        return x > 7.5f ? std::numeric_limits<float>::quiet_NaN() : (x - 9) * (x - 9);
    });
    EXPECT_TRUE(std::isfinite(r.x2));
    EXPECT_LE(p, 7.5f);
    EXPECT_GE(p, 6);
    // Nothing finite anywhere: the scalar stays where it was.
    float q = 0, w = 1;
    Toy{}.run(q, w, [](float) { return std::numeric_limits<float>::infinity(); });
    EXPECT_FLOAT_EQ(q, 0);
}

TEST(LineSearch, AFigureThatFallsForeverEndsAtTheStepCap) {
    float p = 0, v = 1;
    const LineSearchResult r = Toy{}.run(p, v, [](float x) { return -x; });
    EXPECT_EQ(r.steps, kLineSearchMaxSteps);
    EXPECT_GT(p, 0);
    EXPECT_FLOAT_EQ(r.x2, -p);
}

TEST(LineSearch, CoordinateSweepsOnRosenbrockNeverRiseAndEnd) {
    std::array<float, 2> x{-1.2f, 1.0f};
    std::array<float, 2> v{0.1f, 0.1f};
    auto f = [&] {
        const float a = 1 - x[0], b = x[1] - x[0] * x[0];
        return a * a + 100 * b * b;
    };
    float last = f();
    for (int sweep = 0; sweep < 200; ++sweep) {
        for (std::size_t i = 0; i < 2; ++i) {
            const float saved = x[i];
            auto none = [](float) {};
            const LineSearchResult r =
                search_scalar(x[i], v[i], f, none, none, [&](float) { x[i] = saved; });
            EXPECT_LE(r.x2, last);
            last = r.x2;
        }
    }
    EXPECT_LT(last, 24.2f);  // the start value is 24.2
}

}  // namespace
}  // namespace vlk
