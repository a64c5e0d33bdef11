// The simulated annealing with the figure of merit and the trial moves handed in: the small
// rules it is made of against hand-computed values, a flat figure of merit (every move
// accepted), a quadratic bowl over three layer thicknesses (found from a poor start), and
// the one- and two-stage ends of the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "fit/annealing.h"
#include "support/sample_setup.h"
#include "toolbox/random.h"

namespace vlk {
namespace {

TEST(AnnealingRules, StepScaleFollowsTheFigureOfMeritAndTheAcceptance) {
    struct Case {
        float x2cur, acceptance, var;
    };
    // The polynomial in y = log10(x2cur) is p(4) = 6.877 (taken as 1), p(2) = 0.25379,
    // p(1) = 0.06025 and p(0) = 0.03104 (raised to 0.03 only below it).
    const Case cases[] = {
        {1e4f, 1.0f, 1.0f},                                   // (0.95 + 0.5 + 0.05) / 1.5
        {1e4f, 0.25f, 0.441667f},                             // (0.45 * 0.25 + 0.55) / 1.5
        {100, 0.5f, 0.336965f},                               // (0.657107 * 0.5 + 0.126894 + 0.05) / 1.5
        {10, 0.0f, 0.0534169f},                               // (0.0301254 + 0.05) / 1.5
        {1, 0.0f, 0.05f},                                     // 0.0436806, raised to the floor 0.05
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x2cur) + " " + std::to_string(c.acceptance));
        EXPECT_NEAR(NEWVAR(c.x2cur, c.acceptance), c.var, 2e-6f);
    }
    // The window rule after a low acceptance.
    EXPECT_NEAR(window_var(1.0f, 0.01f), 1 / 1.7f, 1e-7f);
    EXPECT_FLOAT_EQ(window_var(1.0f, 0.05f), 1.4f);
    EXPECT_FLOAT_EQ(window_var(1.0f, 0.15f), 1.4f);
    EXPECT_FLOAT_EQ(window_var(0.5f, 0.5f), 1.5f);
    EXPECT_FLOAT_EQ(window_var(1.0f, 0.5f), 2.0f);  // 3, capped
}

// Seeds whose first uniform deviate is at least 0.1 (`low` false) or below it.
RandomSeeds seeds_with_first_draw(bool low) {
    for (int s = 1;; ++s) {
        RandomSeeds seeds{s * 7919, 12345, 0, 0};
        RandomSeeds probe = seeds;
        if ((R(probe) < 0.1f) == low) return seeds;
    }
}

int draws_between(RandomSeeds from, const RandomSeeds& to) {
    for (int n = 0; n < 5; ++n) {
        if (from.seed1 == to.seed1 && from.seed2 == to.seed2) return n;
        R(from);
    }
    return -1;
}

TEST(AnnealingRules, CoolingStepDependsOnTheDistanceFromTheBestFigure) {
    struct Case {
        float x, h3, t;  // best figure 1, c = 0.5, from T = 100
        int draws;       // without a reheat
    };
    const Case cases[] = {
        {10.0f, 1, 70.710678f, 0},   // c^0.5
        {5.0f, 1, 61.557220f, 0},    // c^0.7
        {2.0f, 1, 50.0f, 0},         // c
        {1.0f, 1, 25.0f, 1},         // c^2
        {1.0f, 1.5f, 50.0f, 1},      // c: the figure fell by 1.5 during the temperature
        {1.05f, 1, 40.612620f, 1},   // c^1.3
        {1.05f, 2, 46.651649f, 1},   // c^1.3 / c^0.2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.h3));
        RandomSeeds seeds = seeds_with_first_draw(false);
        const RandomSeeds start = seeds;
        EXPECT_NEAR(UPDATE_T(seeds, 100, c.x, 1, c.h3, 0.5f), c.t, 2e-4f);
        EXPECT_EQ(draws_between(start, seeds), c.draws);
    }
    // A first draw below 0.1 reheats by up to 1.5 (within 1.02 of the best) or 1 (within
    // 1.1), with a second draw.
    for (const auto& [x, base, most] : {std::tuple{1.0f, 25.0f, 2.5f}, std::tuple{1.05f, 40.612620f, 2.0f}}) {
        RandomSeeds seeds = seeds_with_first_draw(true);
        const RandomSeeds start = seeds;
        const float t = UPDATE_T(seeds, 100, x, 1, 1, 0.5f);
        EXPECT_GT(t, base);
        EXPECT_LT(t, base * most);
        EXPECT_EQ(draws_between(start, seeds), 2);
    }
}

TEST(AnnealingRules, LayerLimitFollowsTheAcceptanceAndNeverFallsAfterTheFirstTemperature) {
    struct Case {
        float a;
        int nlini, maxlay_fit, previous;
        bool raise_only;
        int limit;
    };
    const Case cases[] = {
        {1.0f, 20, 100, 0, false, 22},     // trunc(1.1 nlini)
        {0.95f, 50, 100, 0, false, 55},
        {0.2f, 20, 100, 0, false, 46},     // 54 - trunc(8)
        {0.0f, 50, 100, 0, false, 55},     // max(54, 55)
        {0.65f, 20, 100, 0, false, 29},    // (22 - 34) / 0.4 * 0.15 + 34 = 29.5
        {0.85f, 50, 100, 0, false, 52},    // (55 - 34) / 0.4 * 0.35 + 34 = 52.375
        {0.89f, 0, 100, 0, false, 1},      // 0.85 truncates to 0: at least one layer
        {1.0f, 100, 100, 0, false, 100},   // capped by maxlay_fit
        {0.2f, 20, 40, 0, false, 40},
        {1.0f, 20, 100, 46, true, 46},     // never below the previous limit
        {0.2f, 20, 100, 30, true, 46},
        {1.0f, 20, 100, 46, false, 22},    // the first temperature may lower it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " nlini " + std::to_string(c.nlini));
        EXPECT_EQ(annealing_layer_limit(c.a, c.nlini, c.maxlay_fit, c.previous, c.raise_only), c.limit);
    }
}

// A three-layer sample of three molecules with nothing but the figure of merit and the
// moves to run an annealing: the hooks are the test's, no result file is written.
struct ThreeLayers {
    std::unique_ptr<Vlkcom> state = std::make_unique<Vlkcom>(std::make_unique<testing::FakePlatform>());
    Vlkcom& v = *state;
    AnnealHooks hooks;
    int moves = 0, calib_moves = 0, evaluations = 0;

    explicit ThreeLayers(int seed = 1) {
        testing::size_sample(v, {1, 1, 1, 3}, false, true);
        v.run_constants.maxlay_fit = 10;
        v.run_constants.seed1 = 1000 + 7 * seed;
        v.run_constants.seed2 = 555 + 13 * seed;
        v.run_options.nlini = 3;
        v.run_options.x2_plain = true;
        v.sample.nlay = 3;
        for (int i = 1; i <= 3; ++i) v.sample_layer.thick(i) = 1000;
        AnnealSchedule& s = v.run_options.schedule;
        s.Tf = 0.01f;
        s.x2_tol = 0.05f;
        s.x2_tol_fine = 0.005f;
        s.early_stop_fraction = 1;
        s.layer_penalty = 1;
        s.run_mode = 1;
        v.fit_run.t0 = 10;
        v.fit_run.lmarkov = 40;
        v.fit_run.cooling = 0.5f;
        hooks.write = [](Vlkcom&, float) {};
        hooks.calib_move = [this](Vlkcom&) { ++calib_moves; };
    }
    float& thick(int i) { return v.sample_layer.thick(i); }
    // The temperatures of the progress lines, in order.
    std::vector<double> temperatures() const {
        std::vector<double> t;
        for (const std::string& l : static_cast<testing::FakePlatform&>(*v.platform).console_lines()) {
            if (l.rfind(" T=", 0) == 0) t.push_back(std::stod(l.substr(3, 8)));
        }
        return t;
    }
};

TEST(Simann, FlatFigureOfMeritAcceptsEveryMoveAndEndsBelowTheFinalTemperature) {
    // Line 13's fraction of the chain: 0.1 ends each temperature after 4 accepted moves; 1
    // and anything above it (however large: 1e30 once overflowed the count), below 0 or NaN
    // never end one early.
    for (const float early : {1.0f, 0.1f, 3.0f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(early);
        ThreeLayers s;
        s.v.run_options.schedule.early_stop_fraction = early;
        // Every move is accepted, so within a chain the accepted count is the number of
        // moves made before.
        std::vector<int> accepted_before;
        s.hooks.fom = [&](Vlkcom&) { ++s.evaluations; return 7.0f; };
        s.hooks.move = [&](Vlkcom& v) {
            accepted_before.push_back(v.fit_run.naccepted);
            v.sample_layer.thick(1) += 1;
        };
        float t = 0;
        SIMANN(s.v, t, s.hooks);
        const int chain = early == 0.1f ? 4 : 40;
        ASSERT_FALSE(accepted_before.empty());
        ASSERT_EQ(accepted_before.size() % static_cast<std::size_t>(chain), 0u);
        for (std::size_t k = 0; k < accepted_before.size(); ++k) {
            EXPECT_EQ(accepted_before[k], static_cast<int>(k % static_cast<std::size_t>(chain))) << k;
        }
        EXPECT_LT(t, 0.01f);
        EXPECT_FLOAT_EQ(s.v.fit_run.x2best, 7.0f);
        // No move ever improved on the start, which every temperature restarts from.
        EXPECT_FLOAT_EQ(s.thick(1), 1000);
        // Every move was accepted, so calibration moves were switched on only by the
        // temperature falling below t0 / 100 before the final one.
        EXPECT_GT(s.calib_moves, 0);
    }
}

TEST(Simann, QuadraticBowlOverThreeThicknessesIsFoundForMostSeeds) {
    const float target[3] = {420, 1730, 260};
    int found = 0;
    constexpr int kSeeds = 8;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        ThreeLayers s(seed);
        // A figure of merit like a fit's: 100 points, each thickness known to 10.
        s.hooks.fom = [&](Vlkcom& v) {
            float x2 = 100;
            for (int i = 1; i <= 3; ++i) {
                const float d = (v.sample_layer.thick(i) - target[i - 1]) / 10;
                x2 += d * d;
            }
            return x2;
        };
        // One thickness at a time, an additive step of the run's step scale.
        s.hooks.move = [](Vlkcom& v) {
            const int i = 1 + static_cast<int>(3 * R(v));
            v.sample_layer.thick(i) = std::max(0.0f, v.sample_layer.thick(i) + 300 * v.fit_run.var * RGAUSS(v.run_constants));
        };
        s.v.fit_run.t0 = 2000;
        s.v.fit_run.lmarkov = 200;
        s.v.run_options.schedule.early_stop_fraction = 0.1f;
        s.v.run_options.schedule.Tf = 1;
        float t = 0;
        SIMANN(s.v, t, s.hooks);
        bool ok = true;
        for (int i = 1; i <= 3; ++i) ok = ok && std::abs(s.thick(i) - target[i - 1]) < 15;
        found += ok ? 1 : 0;
        // The model holds the best state, evaluated.
        EXPECT_FLOAT_EQ(s.v.fit_run.x2best, s.hooks.fom(s.v));
    }
    EXPECT_GE(found, kSeeds - 1);
}

TEST(Simann, RunModeZeroReheatsOnceForASecondStage) {
    for (const int run_mode : {1, 0}) {
        SCOPED_TRACE(run_mode);
        ThreeLayers s;
        s.v.run_options.schedule.run_mode = run_mode;
        s.hooks.fom = [](Vlkcom&) { return 7.0f; };
        s.hooks.move = [](Vlkcom&) {};
        float t = 0;
        SIMANN(s.v, t, s.hooks);
        const std::vector<double> temps = s.temperatures();
        // A cooling step near the best figure lowers T by c^2 = 0.25 and a reheat raises it
        // by at most 2.5, so T falls from one temperature to the next; the second stage
        // starts from T / c^5 = 32 T.
        int reheats = 0;
        for (std::size_t k = 1; k < temps.size(); ++k) reheats += temps[k] > temps[k - 1] ? 1 : 0;
        EXPECT_EQ(reheats, run_mode == 0 ? 1 : 0);
        EXPECT_LT(t, 0.01f);
        EXPECT_EQ(temps.front(), 10);
    }
}

// Run mode 0 ends the fit with the annealing: its best state gets the background computed
// for it, and the figure it ends on is taken under that one. Another run mode leaves that to
// the grid search that follows. The figure reads the background in hand, which a renewal
// makes from the state (b = thickness of layer 1 / 100); the far-moved rule is off.
TEST(Simann, RunModeZeroEndsOnTheBestStateUnderItsOwnBackground) {
    for (const int run_mode : {1, 0}) {
        SCOPED_TRACE(run_mode);
        ThreeLayers s;
        s.v.run_options.schedule.run_mode = run_mode;
        s.v.fit_run.ds_recalc_factor = 1e30f;
        float b = 0;
        int renewals = 0;
        s.hooks.fom = [&](Vlkcom&) { return 7.0f + b; };
        s.hooks.move = [](Vlkcom&) {};
        s.hooks.renew_background = [&](Vlkcom& v) {
            ++renewals;
            b = v.sample_layer.thick(1) / 100;
            return true;
        };
        float t = 0;
        SIMANN(s.v, t, s.hooks);
        EXPECT_EQ(renewals, run_mode == 0 ? 1 : 0);
        EXPECT_FLOAT_EQ(s.v.fit_run.x2best, run_mode == 0 ? 17.0f : 7.0f);
        // The last progress line shows it.
        const std::vector<std::string> console = static_cast<testing::FakePlatform&>(*s.v.platform).console_lines();
        ASSERT_FALSE(console.empty());
        EXPECT_NE(console.back().find(run_mode == 0 ? "Best=.1700E+02" : "Best=.7000E+01"), std::string::npos)
            << console.back();
    }
}

// A fit that reaches a figure of merit of 0 (a spectrum of zeros simulated exactly) cannot
// improve: the stop test ends it below the final temperature, in one stage or two, and the
// run says why, once. (The relative tolerances of the stop test never pass at 0: the run
// went on through tens of thousands of temperatures.)
TEST(Simann, FigureOfMeritOfZeroStopsTheFitAndSaysWhy) {
    for (const int run_mode : {1, 0}) {
        SCOPED_TRACE(run_mode);
        ThreeLayers s;
        s.v.run_options.schedule.run_mode = run_mode;
        s.hooks.fom = [&](Vlkcom& v) {
            if (++s.evaluations > 100000) throw std::runtime_error("the annealing does not stop");
            return std::max(0.0f, v.sample_layer.thick(1) - 990);
        };
        s.hooks.move = [](Vlkcom& v) { v.sample_layer.thick(1) -= 1; };
        float t = 0;
        ASSERT_NO_THROW(SIMANN(s.v, t, s.hooks));
        EXPECT_EQ(s.v.fit_run.x2best, 0.0f);
        EXPECT_LE(s.thick(1), 990);
        const std::vector<std::string> console = static_cast<testing::FakePlatform&>(*s.v.platform).console_lines();
        EXPECT_EQ(std::count(console.begin(), console.end(),
                             " The figure of merit is 0: the fit cannot improve, annealing stops"),
                  1);
        EXPECT_LT(s.temperatures().size(), 40u);
    }
}

TEST(Simann, FrozenChainIsKickedUnlessNearTheFinalTemperature) {
    struct Case {
        float t;
        bool kicked;
        float var;
    };
    const Case cases[] = {{0.5f, false, 1e-4f}, {1.0f, true, 0.001f}, {10.0f, true, 0.1f}, {1000, true, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        ThreeLayers s;
        s.hooks.fom = [](Vlkcom& v) { return v.sample_layer.thick(1); };
        s.hooks.move = [&](Vlkcom& v) {
            ++s.moves;
            v.sample_layer.thick(1) += 1;
        };
        s.v.fit_run.var = 1e-4f;
        float x2cur = 0;
        EXPECT_EQ(BADTRANSIT(s.v, c.t, 0.1f, x2cur, s.hooks), c.kicked);
        EXPECT_FLOAT_EQ(s.v.fit_run.var, c.var);
        EXPECT_EQ(s.moves, c.kicked ? 3 : 0);
        EXPECT_EQ(s.calib_moves, c.kicked ? 1 : 0);
        EXPECT_FLOAT_EQ(x2cur, c.kicked ? 1003 : 0);
    }
}

}  // namespace
}  // namespace vlk
