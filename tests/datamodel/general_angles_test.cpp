// The angles that form a general geometry, against the geometry itself: a detector at polar
// angle b from the sample normal and azimuth phi sees the reversed beam (polar angle a,
// azimuth 0) at psi with cos psi = cos a cos b + sin a sin b cos phi, so the set-up exists
// when some |cos phi| <= 1 solves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "datamodel/general_angles.h"
#include "datamodel/records_geometry.h"
#include "support/line7_takes.h"

namespace vlk {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

// Whether incidence alpha, scattering theta and exit beta (degrees) place a detector: the
// azimuth that the three ask for exists (to the rounding of the double sums, for the coplanar
// ends).
bool placed(double alpha, double theta, double beta) {
    const double a = std::abs(alpha) * kDeg, b = std::abs(beta) * kDeg, psi = (180.0 - std::abs(theta)) * kDeg;
    const double s = std::sin(a) * std::sin(b);
    const double rest = std::cos(psi) - std::cos(a) * std::cos(b);
    if (s < 1e-12) return std::abs(rest) < 1e-9;
    return std::abs(rest / s) <= 1.0 + 1e-9;
}

TEST(GeneralAngles, ExitRangeIsWhereTheDetectorCanBePlaced) {
    struct Case {
        float alpha, theta, lo, hi;
    };
    const Case cases[] = {
        {60, 165, 45, 75},      // the set-up: 75 is the coplanar end
        {60, 160, 40, 80},      // the one its data were simulated at (exit 79)
        {60, 171, 51, 69},      // scattering angle moved to 171: 75 is no set-up
        {60.32f, 163, 43.32f, 77.32f},
        {-60, -165, 45, 75},    // mirror angles: the signs play no part
        {0, 165, 15, 15},       // normal incidence: psi itself
        {75, 30, 75, 135},      // forward recoil set-up
        {0, 30, 150, 150},      // transmission at normal incidence
        {80, 20, 80, 120},      // the whole turn caps it: 360 - 80 - 160
        {45, 180, 45, 45},      // straight back: along the beam
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.alpha << " " << c.theta);
        const AngleSizes s = general_exit_sizes(c.alpha, c.theta, 180.0f);
        EXPECT_NEAR(s.lo, c.lo, 1e-4);
        EXPECT_NEAR(s.hi, c.hi, 1e-4);
        EXPECT_TRUE(placed(c.alpha, c.theta, s.lo) && placed(c.alpha, c.theta, s.hi));
        if (s.hi - s.lo > 0.02f) {
            EXPECT_TRUE(placed(c.alpha, c.theta, 0.5 * (s.lo + s.hi)));
        }
        if (s.lo > 0.01f) {
            EXPECT_FALSE(placed(c.alpha, c.theta, s.lo - 0.01));
        }
        if (s.hi < 179.99f) {
            EXPECT_FALSE(placed(c.alpha, c.theta, s.hi + 0.01));
        }
        // In radians the same range.
        const float r = std::numbers::pi_v<float> / 180.0f;
        const AngleSizes rad = general_exit_sizes(c.alpha * r, c.theta * r, std::numbers::pi_v<float>);
        EXPECT_NEAR(rad.lo / r, c.lo, 1e-3);
        EXPECT_NEAR(rad.hi / r, c.hi, 1e-3);
    }
}

// The sizes an angle reaches while the other two move within their limits, against a search
// of the placed set-ups over a grid of the three; then the values within the angle's own
// limits that the fit can move it to.
TEST(GeneralAngles, ReachOfAnAngleWithinTheLimitsOfTheOthersIsThatOfThePlacedSetUps) {
    struct Box {
        float lo, hi;
    };
    struct Case {
        const char* name;
        Box incidence, scattering, exit;
        int slot;
        float reach_lo, reach_hi;  // within the slot's own limits
    };
    // The three presets around 60 165 75 (amplitudes of incidence, scattering, exit).
    const Case cases[] = {
        {"0 0 6", {60, 60}, {165, 165}, {69, 81}, exp_slot::kExitAngle, 69, 75},
        {"2 2 6, exit", {58, 62}, {163, 167}, {69, 81}, exp_slot::kExitAngle, 69, 79},
        {"2 2 6, incidence", {58, 62}, {163, 167}, {69, 81}, exp_slot::kIncidenceAngle, 58, 62},
        {"2 2 6, scattering", {58, 62}, {163, 167}, {69, 81}, exp_slot::kScatteringAngle, 163, 167},
        {"0 6 0", {60, 60}, {159, 171}, {75, 75}, exp_slot::kScatteringAngle, 159, 165},
        {"incidence across the normal", {-2, 2}, {165, 165}, {9, 21}, exp_slot::kExitAngle, 13, 17},
    };
    auto box = [](const Case& c, int k) {
        return k == exp_slot::kIncidenceAngle ? c.incidence : k == exp_slot::kScatteringAngle ? c.scattering : c.exit;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AngleSizes allowed =
            general_angle_sizes(c.slot, sizes_between(c.incidence.lo, c.incidence.hi),
                                sizes_between(c.scattering.lo, c.scattering.hi), sizes_between(c.exit.lo, c.exit.hi),
                                180.0f);
        const Box own = box(c, c.slot);
        const AnglePieces p = values_of_size(own.lo, own.hi, allowed);
        ASSERT_EQ(p.count, 1);
        EXPECT_NEAR(p.lo[0], c.reach_lo, 1e-4);
        EXPECT_NEAR(p.hi[0], c.reach_hi, 1e-4);
        // The grid: 0.1 degrees in each angle.
        double least = 1e9, most = -1e9;
        auto steps = [](Box b) { return std::max(0, static_cast<int>(std::lround((b.hi - b.lo) / 0.1))); };
        for (int i = 0; i <= steps(c.incidence); ++i)
            for (int j = 0; j <= steps(c.scattering); ++j)
                for (int k = 0; k <= steps(c.exit); ++k) {
                    const double a = c.incidence.lo + 0.1 * i, t = c.scattering.lo + 0.1 * j, b = c.exit.lo + 0.1 * k;
                    if (!placed(a, t, b)) continue;
                    const double x = c.slot == exp_slot::kIncidenceAngle ? a : c.slot == exp_slot::kScatteringAngle ? t : b;
                    least = std::min(least, x);
                    most = std::max(most, x);
                }
        EXPECT_NEAR(least, c.reach_lo, 0.11);
        EXPECT_NEAR(most, c.reach_hi, 0.11);
    }
}

TEST(GeneralAngles, NearestValueOfAllowedSizeKeepsItsSideAndItsLimits) {
    struct Case {
        float x, lo, hi;
        AngleSizes s;
        bool found;
        float nearest;
    };
    const Case cases[] = {
        {78, 69, 81, {45, 75}, true, 75},     // beyond the coplanar end: back onto it
        {70, 69, 81, {45, 75}, true, 70},     // inside: as it is
        {-78, -81, -69, {45, 75}, true, -75}, // the mirror side keeps its sign
        {0.5f, -1, 1, {0.2f, 0.3f}, true, 0.3f},
        {-0.1f, -1, 1, {0.2f, 0.3f}, true, -0.2f},
        {0, -1, 1, {0.2f, 0.3f}, true, 0.2f},  // a tie: the sign of x, 0 counting as +
        {0.9f, 0.4f, 1, {0.2f, 0.3f}, false, 0},  // the limits hold no such value
        {0.5f, -1, 1, {0, 0.3f}, true, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << " in " << c.lo << ".." << c.hi);
        float nearest = -99;
        EXPECT_EQ(nearest_of_size(c.x, c.lo, c.hi, c.s, nearest), c.found);
        if (c.found) {
            EXPECT_EQ(nearest, c.nearest);
        }
    }
    // The two sides meet at 0: one piece.
    const AnglePieces p = values_of_size(-1, 1, {0, 0.5f});
    ASSERT_EQ(p.count, 1);
    EXPECT_EQ(p.lo[0], -0.5f);
    EXPECT_EQ(p.hi[0], 0.5f);
    const AnglePieces two = values_of_size(-1, 1, {0.2f, 0.5f});
    ASSERT_EQ(two.count, 2);
    EXPECT_EQ(two.hi[0], -0.2f);
    EXPECT_EQ(two.lo[1], 0.2f);
}

using testing::line7_takes;

// The values line7_values gives an angle, with the other two held, against the reader's rules
// on a scan at 0.003 degrees: each value given is taken, and so is the value written to two
// decimals (a fitted state written back on line 7 is read as the same set-up); each value
// taken 0.03 degrees or more from any refused one is given. IBM, Cornell
// and general set-ups, reflection and transmission, backscattering and recoils, and mirror
// images; the named ends are the reported set-ups.
TEST(Line7Values, AnAngleTakesTheValuesLine7AcceptsAndKeepsOffItsEdges) {
    struct Case {
        const char* name;
        Line7Rules rules;
        float alpha, theta, beta;
        int slot;
        float lo, hi;  // the first and last value given
    };
    constexpr int kIbm = 1, kCornell = 2, kGeneral = 3;
    const Line7Rules ibm{.geometry = kIbm, .backscattering = true}, cornell{.geometry = kCornell, .backscattering = true},
        general{.geometry = kGeneral, .backscattering = true};
    Line7Rules ibm_through = ibm, cornell_through = cornell, general_through = general;
    ibm_through.transmission = cornell_through.transmission = general_through.transmission = true;
    const Line7Rules ibm_recoil{.geometry = kIbm, .recoil = true},
        general_recoil{.geometry = kGeneral, .recoil = true};
    const int in = exp_slot::kIncidenceAngle, sc = exp_slot::kScatteringAngle, ex = exp_slot::kExitAngle;
    const Case cases[] = {
        {"IBM 79.9 170: incidence to exit 90", ibm, 79.9f, 170, 0, in, -89.98f, 79.98f},
        {"its mirror image", ibm, -79.9f, -170, 0, in, -79.98f, 89.98f},
        {"IBM 79.9 170: scattering, and its mirror side", ibm, 79.9f, 170, 0, sc, -180, 180},
        {"IBM 88 179: incidence below 90", ibm, 88, 179, 0, in, -89.98f, 88.98f},
        {"IBM 5 179.5: scattering up to 180", ibm, 5, 179.5f, 0, sc, -180, 180},
        {"IBM transmission 0 30", ibm_through, 0, 30, 0, sc, -89.98f, 89.98f},
        {"IBM transmission 20 30: incidence", ibm_through, 20, 30, 0, in, -59.98f, 89.98f},
        {"IBM recoil -75 30", ibm_recoil, -75, 30, 0, sc, 15.02f, 89.98f},
        {"IBM recoil -75 30: incidence", ibm_recoil, -75, 30, 0, in, -89.98f, -60.02f},
        {"Cornell 85 170: incidence", cornell, 85, 170, 0, in, -89.98f, 89.98f},
        {"Cornell 85 170: scattering", cornell, 85, 170, 0, sc, -180, 180},
        {"Cornell transmission 0 30: scattering", cornell_through, 0, 30, 0, sc, -89.98f, 89.98f},
        {"general 79.9 170 89.9: exit", general, 79.9f, 170, 89.9f, ex, -89.9f, 89.9f},
        {"its mirror image", general, -79.9f, -170, -89.9f, ex, -89.9f, 89.9f},
        {"general 85 160 88: exit below 90", general, 85, 160, 88, ex, -89.98f, 89.98f},
        {"general 85 160 88: incidence", general, 85, 160, 88, in, -89.98f, 89.98f},
        {"general transmission 0 30 150: exit", general_through, 0, 30, 150, ex, -150, 150},
        {"general transmission 10 30 150: exit", general_through, 10, 30, 150, ex, -160, 160},
        {"general recoil 75 30 75: scattering", general_recoil, 75, 30, 75, sc, -89.98f, 89.98f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AngleSpan own{-200, 200};
        const AnglePieces p = line7_values(c.slot, own, {c.alpha, c.alpha}, {c.theta, c.theta}, {c.beta, c.beta},
                                           c.rules);
        ASSERT_GT(p.count, 0);
        EXPECT_NEAR(p.lo[0], c.lo, 1e-3);
        EXPECT_NEAR(p.hi[p.count - 1], c.hi, 1e-3);
        auto with = [&](double x, bool edges_only) {
            const double a = c.slot == in ? x : c.alpha, t = c.slot == sc ? x : c.theta, b = c.slot == ex ? x : c.beta;
            return line7_takes(c.rules, a, t, b, edges_only);
        };
        auto given = [&](double x) {
            for (int k = 0; k < p.count; ++k)
                if (x >= p.lo[k] && x <= p.hi[k]) return true;
            return false;
        };
        for (int i = -66667; i <= 66667; ++i) {
            const double x = 0.003 * i;
            if (given(x)) {
                ASSERT_TRUE(with(x, false)) << x;
                ASSERT_TRUE(with(std::round(x * 100) / 100, true)) << x;
            }
            if (i % 3 != 0) continue;
            bool clear = true;
            for (int j = -3; j <= 3; ++j) clear = clear && with(x + 0.01 * j, false);
            if (clear) {
                ASSERT_TRUE(given(x)) << x;
            }
        }
    }
}

// The reported amplitudes: the values an angle reaches within its limits while the others
// move within theirs, for an amplitude of any size.
TEST(Line7Values, ReachWithinTheLimitsOfTheOthersStaysWithinRangeForAnyAmplitude) {
    const Line7Rules ibm{.geometry = 1, .backscattering = true};
    // IBM 60 170 1000 0 and 60 170 1e9 0: the incidence angle reaches -89.98 to 79.98.
    for (const float amplitude : {1000.0f, 1e9f, 3e38f}) {
        SCOPED_TRACE(amplitude);
        const AnglePieces p = line7_values(exp_slot::kIncidenceAngle, {60 - amplitude, 60 + amplitude}, {60, 60},
                                           {170, 170}, {0, 0}, ibm);
        ASSERT_EQ(p.count, 1);
        EXPECT_NEAR(p.lo[0], -89.98f, 1e-3);
        EXPECT_NEAR(p.hi[0], 79.98f, 1e-3);
    }
    // IBM incidence 74.9 to 89.9 with the scattering angle anywhere in 165..175: up to 175 - 90.02.
    const AnglePieces both =
        line7_values(exp_slot::kIncidenceAngle, {74.9f, 89.9f}, {74.9f, 89.9f}, {165, 175}, {0, 0}, ibm);
    ASSERT_EQ(both.count, 1);
    EXPECT_NEAR(both.lo[0], 74.9f, 1e-3);
    EXPECT_NEAR(both.hi[0], 84.98f, 1e-3);
}

}  // namespace
}  // namespace vlk
