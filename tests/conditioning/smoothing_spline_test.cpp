// The smoothing spline: continuity of its derivatives at the knots, exact straight lines,
// and the interpolating spline as the weights grow (solved here independently).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "conditioning/smoothing_spline.h"

namespace vlk {
namespace {

// Coefficients of the cubic pieces: on interval i, with t measured from x[i], the value is a + (b
// + (c + d t) t) t. ier starts at 99, which none of the tests expects, so a status that CFSP3D
// left unset would show up as a failure.
struct Spline {
    std::vector<float> a, b, c, d;
    int ier = 99;
};

// Passes CFSP3D the index of the last point, not the number of points. The values start at -7 so
// that a test can tell whether the call wrote to them.
Spline fit(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& w,
           float alpha = 0, float beta = 0) {
    const int n = static_cast<int>(x.size()) - 1;
    Spline s;
    s.a.assign(x.size(), -7.0f);
    s.b = s.c = s.d = std::vector<float>(x.size(), 0.0f);
    CFSP3D(n, x, y, w, alpha, beta, s.a, s.b, s.c, s.d, s.ier);
    return s;
}

// Strictly increasing but uneven abscissae: 0, 0.75, 1.5, 2.1 and so on, with steps of 0.75, 0.75,
// 0.6 repeating. Unequal steps exercise the interval lengths in the spline equations.
std::vector<float> abscissae(int count) {
    std::vector<float> x(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) x[static_cast<std::size_t>(i)] = 0.7f * i + 0.05f * (i % 3);
    return x;
}

TEST(SmoothingSpline, DerivativesAreContinuousAtTheKnots) {
    const std::vector<float> x = abscissae(40);
    std::vector<float> y(x.size()), w(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        // A smooth peak at 12 plus a jagged 0, 2, 4, 1, 3 pattern, so the smoothed values differ
        // from the data and continuity is tested on a real compromise.
        y[i] = 100 * std::exp(-0.05f * (x[i] - 12) * (x[i] - 12)) + ((i * 7) % 5);
        w[i] = 0.2f + 0.1f * static_cast<float>(i % 4);
    }
    const Spline s = fit(x, y, w);
    ASSERT_EQ(s.ier, 0);
    for (std::size_t i = 0; i + 1 < x.size(); ++i) {
        const float h = x[i + 1] - x[i];
        const float value = s.a[i] + (s.b[i] + (s.c[i] + s.d[i] * h) * h) * h;
        EXPECT_NEAR(value, s.a[i + 1], 2e-3f * (1 + std::abs(s.a[i + 1])));
        // The last knot starts no interval, so the slope is compared at interior knots only.
        if (i + 2 < x.size()) {
            const float slope = s.b[i] + (2 * s.c[i] + 3 * s.d[i] * h) * h;
            EXPECT_NEAR(slope, s.b[i + 1], 2e-3f * (1 + std::abs(s.b[i + 1])));
        }
        EXPECT_NEAR(s.c[i] + 3 * s.d[i] * h, s.c[i + 1], 2e-3f * (1 + std::abs(s.c[i + 1])));
    }
    // No third derivative on the end intervals: quadratic ends through the end points.
    const std::size_t n = x.size() - 1;
    EXPECT_EQ(s.c[0], s.c[1]);
    EXPECT_EQ(s.c[n], s.c[n - 1]);
    // y[0] is only about 0.075, so the tolerance needs its absolute part as well as the relative
    // one.
    EXPECT_NEAR(s.a[0], y[0], 1e-4f * std::abs(y[0]) + 1e-5f);
    EXPECT_NEAR(s.a[n], y[n], 1e-4f * std::abs(y[n]) + 1e-5f);
}

TEST(SmoothingSpline, StraightLinesAndConstantsAreKept) {
    const std::vector<float> x = abscissae(12);
    // A line has no curvature to smooth away, so it must come back whatever the weights, here 0.1
    // to 11.1.
    for (const auto& [p, q] : {std::pair{3.0f, 0.0f}, std::pair{-2.0f, 1.5f}}) {
        std::vector<float> y(x.size()), w(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            y[i] = p + q * x[i];
            w[i] = 0.1f + i;
        }
        const Spline s = fit(x, y, w);
        ASSERT_EQ(s.ier, 0);
        for (std::size_t i = 0; i < x.size(); ++i) {
            EXPECT_NEAR(s.a[i], y[i], 1e-4f);
            EXPECT_NEAR(s.c[i], 0.0f, 1e-4f);
            if (i + 1 < x.size()) {
                EXPECT_NEAR(s.b[i], q, 1e-4f);
                EXPECT_NEAR(s.d[i], 0.0f, 1e-4f);
            }
        }
    }
}

// The interpolating cubic spline with c_0 = c_1 and c_n = c_{n-1}, in double precision.
std::vector<double> interpolating_c(const std::vector<float>& x, const std::vector<float>& y) {
    const int n = static_cast<int>(x.size()) - 1;
    std::vector<double> h(x.size()), lo(x.size()), di(x.size()), up(x.size()), r(x.size());
    for (int i = 0; i < n; ++i) h[i] = x[i + 1] - x[i];
    // Each interior row states that the slope is continuous at knot i, which leaves a tridiagonal
    // system for c_1 to c_{n-1}.
    for (int i = 1; i < n; ++i) {
        lo[i] = h[i - 1];
        di[i] = 2 * (h[i - 1] + h[i]);
        up[i] = h[i];
        r[i] = 3 * ((y[i + 1] - y[i]) / h[i] - (y[i] - y[i - 1]) / h[i - 1]);
    }
    // The end conditions remove c_0 and c_n by folding their factors into the diagonal. With two
    // first steps of 0.75, di[1] goes from 3 to 3.75. Neither lo[1] nor up[n - 1] is read after
    // this.
    di[1] += lo[1];          // c_0 = c_1
    di[n - 1] += up[n - 1];  // c_n = c_{n-1}
    for (int i = 2; i < n; ++i) {
        const double m = lo[i] / di[i - 1];
        di[i] -= m * up[i - 1];
        r[i] -= m * r[i - 1];
    }
    std::vector<double> c(x.size());
    c[n - 1] = r[n - 1] / di[n - 1];
    // Back substitution needs c[i + 1] first, hence the downward loop; the two end values are
    // copies and come last.
    for (int i = n - 2; i >= 1; --i) c[i] = (r[i] - up[i] * c[i + 1]) / di[i];
    c[0] = c[1];
    c[n] = c[n - 1];
    return c;
}

TEST(SmoothingSpline, LargeWeightsGiveTheInterpolatingSpline) {
    const std::vector<float> x = abscissae(30);
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = 50 + 20 * std::sin(0.4f * x[i]);
    const std::vector<double> exact = interpolating_c(x, y);
    double previous = 1e30;
    for (float weight : {1.0f, 100.0f, 1e4f, 1e6f}) {
        const Spline s = fit(x, y, std::vector<float>(x.size(), weight));
        ASSERT_EQ(s.ier, 0);
        double worst = 0;
        for (std::size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::abs(s.c[i] - exact[i]));
        // The error must shrink at every increase of the weight; the huge starting value lets the
        // first pass through.
        EXPECT_LT(worst, previous);
        previous = worst;
    }
    EXPECT_LT(previous, 1e-2);
    const Spline s = fit(x, y, std::vector<float>(x.size(), 1e28f));
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(s.a[i], y[i], 1e-5f * y[i]);
}

TEST(SmoothingSpline, TooFewPointsLeaveTheValuesAlone) {
    // Five points are refused with -1 and the values stay at -7, while six are accepted.
    const std::vector<float> x5 = abscissae(5), y5(5, 1.0f), w5(5, 1.0f);
    const Spline s = fit(x5, y5, w5);
    EXPECT_EQ(s.ier, -1);
    for (float a : s.a) EXPECT_EQ(a, -7.0f);
    EXPECT_EQ(fit(abscissae(6), std::vector<float>(6, 2.0f), std::vector<float>(6, 1.0f)).ier, 0);
}

TEST(SmoothingSpline, BandSolverAndPrecisionTest) {
    EXPECT_FALSE(MACHPD(1.0f));
    EXPECT_TRUE(MACHPD(1.0f + std::ldexp(1.0f, -23)));
    float eps = 1.0f;
    while (MACHPD(1.0f + eps)) eps *= 0.5f;
    // 1 + 2^-24 lies halfway between two floats and rounds to the even one, 1, so the halving
    // stops there.
    EXPECT_EQ(eps, std::ldexp(1.0f, -24));
    // A non-symmetric five-diagonal system of order 6 with a known solution.
    const int m = 6;
    // Row i holds e, f, d, g, h from the second subdiagonal to the second superdiagonal; entries
    // that would fall outside the matrix are zero.
    std::vector<float> e = {0, 0, 1, -1, 0.5f, 2}, f = {0, 2, -1, 1, 1, 0.5f},
                       d = {9, 8, 10, 9, 11, 7}, g = {1, -2, 1, 0.5f, 1, 0},
                       h = {0.5f, 1, -1, 2, 0, 0};
    const std::vector<float> sol = {1, -2, 3, 0.5f, -1, 2};
    std::vector<float> rhs(m, 0.0f);
    for (int i = 0; i < m; ++i) {
        // The right side is the matrix times the known solution, formed before FDIAGP receives the
        // bands. Row 0 gives 9 - 2 + 1.5 = 8.5.
        rhs[i] = d[i] * sol[i];
        if (i >= 2) rhs[i] += e[i] * sol[i - 2];
        if (i >= 1) rhs[i] += f[i] * sol[i - 1];
        if (i + 1 < m) rhs[i] += g[i] * sol[i + 1];
        if (i + 2 < m) rhs[i] += h[i] * sol[i + 2];
    }
    std::vector<float> out(m);
    int ier = 0;
    FDIAGP(m, e, f, d, g, h, ier);
    // Here 1 means success, unlike CFSP3D, where it is 0. A zero matrix gives 0 and order 3 gives
    // -1.
    ASSERT_EQ(ier, 1);
    FDIAGS(m, e, f, d, g, h, rhs, out);
    for (int i = 0; i < m; ++i) EXPECT_NEAR(out[i], sol[i], 1e-5f);
    std::vector<float> zero(m, 0.0f), z2 = zero, z3 = zero, z4 = zero, z5 = zero;
    FDIAGP(m, zero, z2, z3, z4, z5, ier);
    EXPECT_EQ(ier, 0);
    FDIAGP(3, zero, z2, z3, z4, z5, ier);
    EXPECT_EQ(ier, -1);
}

}  // namespace
}  // namespace vlk
