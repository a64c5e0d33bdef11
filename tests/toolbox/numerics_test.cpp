/*
 * Tests numerical helpers against hand values, double-precision sums or the standard library:
 * table interpolation, a least-squares line, bounded float-to-int conversion, a digit character,
 * an index sort, the error function and a cubic spline. Many results come back through reference
 * arguments, and several of these are preset to impossible values that expose a missing write.
 * Table positions and sort indices count from 1, while the vectors that hold the data count from
 * 0.
 */
#include "toolbox/numerics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <vector>

namespace vlk {
namespace {

// pos_in and pos_out are the remembered interval before and after the call, counted from 1. flag
// is -1 beyond the first table entry, 0 inside and 1 beyond the last; outside the table the value
// stays at that end entry.
struct InterpCase {
    float xv;
    int pos_in;
    float value;
    int flag;
    int pos_out;
};

TEST(Numerics, InterpolateIncreasingTable) {
    const std::vector<float> x = {1, 2, 3, 99, 100};  // only the first three are the table
    const std::vector<float> y = {10, 20, 30, 0, 0};
    // 2.5 lies halfway through interval 2, so the value is 20 + 0.5*10 = 25. Starting positions
    // outside 1..2, such as 7, 0 and -3, are accepted and still end in the right interval.
    const InterpCase cases[] = {
        {2.5f, 1, 25, 0, 2},  {0.5f, 1, 10, -1, 1}, {4.0f, 1, 30, 1, 1},
        {1.5f, 2, 15, 0, 1},  // below the remembered interval: searched again from the start
        {3.0f, 1, 30, 0, 2},  {1.0f, 2, 10, 0, 1},  {2.0f, 1, 20, 0, 1},
        {2.5f, 7, 25, 0, 2},  {2.5f, 0, 25, 0, 2},  {2.5f, -3, 25, 0, 2},
    };
    for (const InterpCase& c : cases) {
        int pos = c.pos_in;
        int flag = 99;
        EXPECT_FLOAT_EQ(INTERP_XINCREASE_BOTTOMUP(x, y, c.xv, pos, 3, flag), c.value) << c.xv;
        EXPECT_EQ(flag, c.flag) << c.xv;
        EXPECT_EQ(pos, c.pos_out) << c.xv;
    }
}

TEST(Numerics, InterpolateDecreasingTable) {
    const std::vector<float> x = {3, 2, 1};
    const std::vector<float> y = {30, 20, 10};
    // The ends follow table order, not size: 3.5 lies before the first entry 3 and gives flag -1,
    // while 0.5 gives 1.
    const InterpCase cases[] = {
        {2.5f, 1, 25, 0, 1}, {3.5f, 1, 30, -1, 1}, {0.5f, 1, 10, 1, 1},
        {2.5f, 2, 25, 0, 1},  // above the remembered interval
        {1.5f, 1, 15, 0, 2}, {1.0f, 2, 10, 0, 2},  {1.5f, 5, 15, 0, 2},
    };
    for (const InterpCase& c : cases) {
        int pos = c.pos_in;
        int flag = 99;
        EXPECT_FLOAT_EQ(INTERP_XDECREASE_BOTTOMUP(x, y, c.xv, pos, 3, flag), c.value) << c.xv;
        EXPECT_EQ(flag, c.flag) << c.xv;
        EXPECT_EQ(pos, c.pos_out) << c.xv;
    }
}

// A position kept between calls must never change the value, whatever order the values
// come in: sweep a table of a straight line up, down and at random.
TEST(Numerics, RememberedPositionNeverChangesTheValue) {
    const int n = 40;
    std::vector<float> xi(n), xd(n), y(n), yd(n);
    for (int i = 0; i < n; ++i) {
        // Knot steps grow from about 1.006 to 1.48, so the table is strictly increasing.
        xi[i] = 0.25f * float(i * i) / n + float(i);  // unequal spacing
        y[i] = 3.0f * xi[i] + 1.0f;
        xd[n - 1 - i] = xi[i];
        yd[n - 1 - i] = y[i];
    }
    std::vector<float> probes;
    for (int k = 0; k <= 200; ++k) probes.push_back(xi[n - 1] * float(k) / 200.0f);
    std::vector<float> down(probes.rbegin(), probes.rend());
    std::vector<float> shuffled = probes;
    // The order now starts at probe 77, climbs to the last and drops back to probe 0, which forces
    // one long backward move.
    std::rotate(shuffled.begin(), shuffled.begin() + 77, shuffled.end());
    for (const auto& seq : {probes, down, shuffled}) {
        // Each table keeps its own position, because the same value has different interval numbers
        // in xi and xd.
        int pi = 1, pd = 1, flag = 0;
        for (float xv : seq) {
            const float expect = 3.0f * xv + 1.0f;
            EXPECT_NEAR(INTERP_XINCREASE_BOTTOMUP(xi, y, xv, pi, n, flag), expect, 2e-5f * expect);
            EXPECT_EQ(flag, 0);
            EXPECT_NEAR(INTERP_XDECREASE_BOTTOMUP(xd, yd, xv, pd, n, flag), expect, 2e-5f * expect);
            EXPECT_EQ(flag, 0);
        }
    }
}

TEST(Numerics, InterpolateOnePointTable) {
    // One point makes no interval: the value is 7 either way, and only flag tells a match from a
    // probe beyond the end.
    const std::vector<float> x = {2}, y = {7};
    int pos = 1, flag = 99;
    EXPECT_EQ(INTERP_XINCREASE_BOTTOMUP(x, y, 2.0f, pos, 1, flag), 7.0f);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(INTERP_XDECREASE_BOTTOMUP(x, y, 2.0f, pos, 1, flag), 7.0f);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(INTERP_XINCREASE_BOTTOMUP(x, y, 3.0f, pos, 1, flag), 7.0f);
    EXPECT_EQ(flag, 1);
}

TEST(Numerics, TwoPointLineExtrapolates) {
    // The line through (0,0) and (1,2) is followed past both points, with no clamping as in the
    // tables.
    EXPECT_EQ(INTERP2PTS(0, 0, 1, 2, 3), 6.0f);
    EXPECT_EQ(INTERP2PTS(0, 0, 1, 2, -1), -2.0f);
    EXPECT_EQ(INTERP2PTS(1, 5, 3, 1, 2), 3.0f);
}

TEST(Numerics, LeastSquaresLine) {
    std::vector<float> x, y;
    for (int i = 1; i <= 10; ++i) {
        x.push_back(float(i));
        y.push_back(2.5f * float(i) - 4.0f);
    }
    float slope = 0, intercept = 0;
    LINREG(x, y, 10, slope, intercept);
    EXPECT_FLOAT_EQ(slope, 2.5f);
    EXPECT_FLOAT_EQ(intercept, -4.0f);

    // Scattered points against the double-precision normal equations.
    x.clear();
    y.clear();
    double sx = 0, sy = 0, sxy = 0, sxx = 0;
    const int n = 25;
    for (int i = 0; i < n; ++i) {
        x.push_back(0.8f * float(i));
        y.push_back(0.3f * x.back() + 1.0f + 0.2f * float(std::sin(3.0 * i)));
        sx += x.back();
        sy += y.back();
        // Widening before the product keeps float rounding out of the reference sums.
        sxy += double(x.back()) * y.back();
        sxx += double(x.back()) * x.back();
    }
    const double b = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    LINREG(x, y, n, slope, intercept);
    EXPECT_NEAR(slope, b, 1e-4 * std::fabs(b));
    EXPECT_NEAR(intercept, (sy - b * sx) / n, 1e-4);
}

// Channel arithmetic of an absurd calibration gives reals far outside the int range; they
// are bounded before the conversion, sound values convert as a plain truncation does.
TEST(Numerics, ChannelPositionsAreBoundedBeforeConversion) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const struct {
        float x;
        int want;
    } cases[] = {
        {2.7f, 2},       {-2.7f, -2},     {0.0f, 0},   {32768.5f, 32768},
        {1e30f, kChannelReach}, {-1e30f, -kChannelReach}, {kInf, kChannelReach},
        {-kInf, -kChannelReach}, {std::nanf(""), -kChannelReach},
    };
    // Converting a float beyond the int range is undefined in C++, hence the bounds; NaN ends at
    // the lower one.
    for (const auto& c : cases) EXPECT_EQ(channel_int(c.x), c.want) << c.x;
    EXPECT_EQ(int_part_within(7.9f, 0, 5), 5);
    EXPECT_EQ(int_part_within(-3.0f, 0, 5), 0);
}

TEST(Numerics, DigitCharacter) {
    for (int n = 0; n <= 9; ++n) {
        // Blank again for each digit, so an earlier result cannot pass for a new one.
        char ch = ' ';
        NUMBER(n, ch);
        EXPECT_EQ(ch, "0123456789"[n]);
    }
}

TEST(Numerics, ShellSortSmallCases) {
    const std::vector<float> key = {3, 1, 2};
    std::vector<int> idx = {1, 2, 3};
    SHELL(3, key, idx);
    // Only idx is reordered, and its entries are 1-based places in key: the keys 1, 2, 3 sit at
    // places 2, 3, 1.
    EXPECT_EQ(idx, (std::vector<int>{2, 3, 1}));
    idx = {3, 1, 2};
    SHELL(1, key, idx);  // one entry: nothing to sort
    EXPECT_EQ(idx, (std::vector<int>{3, 1, 2}));
    SHELL(0, key, idx);
    EXPECT_EQ(idx, (std::vector<int>{3, 1, 2}));
}

TEST(Numerics, ShellSortAgainstStableSort) {
    for (bool ties : {false, true}) {
        const int n = 1000;
        std::vector<float> key(n);
        for (int i = 0; i < n; ++i) {
            const float r = float(std::fmod(std::sin(12.9898 * (i + 1)) * 43758.5453, 1.0));
            // Rounding leaves at most 21 distinct keys, -10 to 10, among 1000 entries, so ties are
            // certain.
            key[i] = ties ? std::round(10.0f * r) : r;
        }
        std::vector<int> idx(n);
        std::iota(idx.rbegin(), idx.rend(), 1);  // n, n-1, ..., 1
        std::vector<int> expect = idx;
        std::stable_sort(expect.begin(), expect.end(),
                         [&](int a, int b) { return key[a - 1] < key[b - 1]; });
        SHELL(n, key, idx);
        if (!ties) {
            EXPECT_EQ(idx, expect);
        } else {
            // Shell sort need not keep the order of equal keys, so with ties only the sequence of
            // keys is compared; the permutation check then rules out an index that appears twice.
            std::vector<float> got_keys, want_keys;
            for (int i = 0; i < n; ++i) {
                got_keys.push_back(key[idx[i] - 1]);
                want_keys.push_back(key[expect[i] - 1]);
            }
            EXPECT_EQ(got_keys, want_keys);
            std::vector<int> sorted_idx = idx;
            std::sort(sorted_idx.begin(), sorted_idx.end());
            std::vector<int> all(n);
            std::iota(all.begin(), all.end(), 1);
            EXPECT_EQ(sorted_idx, all);  // still a permutation
        }
    }
}

TEST(Numerics, ErrorFunctionAgainstLibrary) {
    for (int i = -6000; i <= 6000; ++i) {
        const float x = 0.001f * float(i);
        ASSERT_NEAR(ERF(x), std::erf(double(x)), 5e-7) << "x = " << x;
        // The function is odd, so both signs must agree up to rounding.
        ASSERT_NEAR(ERF(-x), -ERF(x), 2.5e-7) << "x = " << x;
    }
    EXPECT_NEAR(ERF(0.0f), 0.0f, 1e-7f);
    EXPECT_EQ(ERF(20.0f), 1.0f);
    EXPECT_EQ(ERF(-20.0f), -1.0f);
}

// Runs ISPL2D on construction and keeps its results. n counts intervals, one less than the knots;
// b and d hold one coefficient per interval and c one per knot. The 99 fill shows whether a
// refused call wrote anything, and std::max keeps the sizes at zero for an empty x.
struct Spline {
    std::vector<float> b, c, d;
    int ierr = 99;
    Spline(const std::vector<float>& x, const std::vector<float>& y, int mode = 1) {
        const int n = int(x.size()) - 1;
        b.assign(std::max(n, 0), 99.0f);
        c.assign(std::max(n + 1, 0), 99.0f);
        d.assign(std::max(n, 0), 99.0f);
        ISPL2D(n, x, y, mode, b, c, d, ierr);
    }
};

TEST(Numerics, SplineRefusals) {
    struct Case {
        std::vector<float> x;
        int mode;
        int ierr;
    };
    // Fewer than 4 intervals give -1, knots that do not strictly increase give -3, and modes 0 and
    // 3 give -5.
    const Case cases[] = {
        {{0, 1, 2}, 1, -1},           {{0, 1, 2, 3}, 1, -1},  // 2 and 3 intervals
        {{0, 1, 1, 2, 3}, 1, -3},     {{0, 1, 3, 2, 4}, 1, -3},
        {{0, 2, 1, 3}, 1, -3},        // knots are checked before the interval count
        {{0, 1, 2, 3, 4}, 0, -5},     {{0, 1, 2, 3, 4}, 3, -5},
    };
    for (const Case& c : cases) {
        Spline s(c.x, std::vector<float>(c.x.size(), 1.0f), c.mode);
        EXPECT_EQ(s.ierr, c.ierr) << c.x.size() << " knots, mode " << c.mode;
        for (float v : s.c) EXPECT_EQ(v, 99.0f);  // left untouched
    }
}

TEST(Numerics, SplineReproducesAStraightLine) {
    for (const std::vector<float>& x :
         {std::vector<float>{0, 1, 2, 3, 4}, std::vector<float>{0, 0.5f, 1.5f, 2, 4, 7}}) {
        std::vector<float> y;
        for (float t : x) y.push_back(3.0f * t - 1.0f);
        for (int mode : {1, 2}) {
            Spline s(x, y, mode);
            ASSERT_EQ(s.ierr, 0);
            // Knots in whole and half units make y exact in float, so slope 3 and the zero higher
            // terms can be compared exactly.
            for (float v : s.b) EXPECT_EQ(v, 3.0f);
            for (float v : s.c) EXPECT_EQ(v, 0.0f);
            for (float v : s.d) EXPECT_EQ(v, 0.0f);
        }
    }
}

// sin has zero second derivative at 0 and 2 pi, so the natural spline converges to it;
// the joins must be continuous up to the second derivative.
TEST(Numerics, SplineOfSine) {
    const double two_pi = 2.0 * std::numbers::pi;
    for (bool uniform : {true, false}) {
        const int n = 19;  // 20 knots
        std::vector<float> x(n + 1), y(n + 1);
        for (int i = 0; i <= n; ++i) {
            const double t = double(i) / n;
            // Cosine spacing crowds the knots at both ends: steps run from about 0.04 there to
            // 0.52 in the middle, against an even 0.33. The wide middle steps need the looser
            // tolerance below.
            const double chebyshev = 0.5 * two_pi * (1 - std::cos(std::numbers::pi * t));
            x[i] = float(uniform ? two_pi * t : chebyshev);
            y[i] = float(std::sin(double(x[i])));
        }
        Spline s(x, y);
        ASSERT_EQ(s.ierr, 0);
        EXPECT_EQ(s.c[0], 0.0f);
        EXPECT_EQ(s.c[n], 0.0f);
        const float tol = uniform ? 5e-5f : 3e-4f;
        for (int i = 0; i < n; ++i) {
            const float h = x[i + 1] - x[i];
            for (int k = 1; k < 20; ++k) {
                const float u = h * float(k) / 20.0f;
                const float v = y[i] + s.b[i] * u + s.c[i] * u * u + s.d[i] * u * u * u;
                ASSERT_NEAR(v, std::sin(double(x[i] + u)), tol) << "interval " << i;
            }
            EXPECT_NEAR(y[i] + s.b[i] * h + s.c[i] * h * h + s.d[i] * h * h * h, y[i + 1], 2e-6f);
            // b has no entry for the last knot, so slopes are compared only at inner knots; c has
            // n+1 entries, so the curvature check below covers the last knot too.
            if (i + 1 < n) {
                EXPECT_NEAR(s.b[i] + 2 * s.c[i] * h + 3 * s.d[i] * h * h, s.b[i + 1], 2e-5f);
            }
            // Half of the second derivative 2c + 6du at the right end, which must equal c at the
            // next knot.
            EXPECT_NEAR(s.c[i] + 3 * s.d[i] * h, s.c[i + 1], 2e-5f);
        }
    }
}

}  // namespace
}  // namespace vlk
