// The grid-search driver with the figure of merit, the background renewal and the result
// files handed in. The fixture's figure reads a background that, like a double-scattering
// background, is made for the state it was computed at: the charge q is fitted, and the
// figure under the background b is 1 + (q - 10 - b)^2, lowest at q = 10 + b. Computed at q,
// the background is b(q) = k q + c. Under its own background a state scores
// 1 + ((1 - k) q - 10 - c)^2; the state that is its own background's best is
// q* = (10 + c) / (1 - k).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fit/oldbag.h"
#include "support/sample_setup.h"

namespace vlk {
namespace {

constexpr int kCharge = exp_slot::kCharge;

struct FollowedBackground {
    std::unique_ptr<Vlkcom> state = std::make_unique<Vlkcom>(std::make_unique<testing::FakePlatform>());
    Vlkcom& v = *state;
    float k, c;
    bool has_background = true;
    float b;  // the background in hand: that of the start, as a fit computes it first
    int renewals = 0;
    GridHooks hooks;

    FollowedBackground(float q0, float k_, float c_) : k(k_), c(c_), b(k_ * q0 + c_) {
        testing::size_sample(v, {1, 1, 1, 1}, true, true);
        BatchEntry& be = v.batch_entry;
        for (auto* a : {&be.link1, &be.link2, &be.link3}) a->allocate("link", 1, 1);
        be.sample_linked.allocate("sample_linked", 1);
        v.run_options.fit_thickness = v.run_options.fit_composition = 0;
        v.run_options.schedule.x2_tol_fine = 0.005f;
        v.geometry_setup.is_rbs(1) = true;
        for (int s = 1; s <= 11; ++s) {
            v.geo_params.xparx(1, s, 1) = -1e22f;
            v.geo_params.xparx(1, s, 2) = 1e22f;
        }
        v.geo_params.fit_par(kCharge, 1) = true;
        v.geo_params.exp_par(kCharge, 1) = q0;
        // Only the renewals of a settled search: the one of a far-moved figure is left out.
        v.fit_run.ds_recalc_factor = 1e30f;
        hooks.fom = [this](Vlkcom& w) { return figure(w.geo_params.exp_par(kCharge, 1), b); };
        hooks.renew_background = [this](Vlkcom& w) {
            if (!has_background) return false;
            ++renewals;
            b = background_at(w.geo_params.exp_par(kCharge, 1));
            return true;
        };
        hooks.write = [](Vlkcom&) {};
    }
    static float figure(float q, float background) { return 1 + (q - 10 - background) * (q - 10 - background); }
    float background_at(float q) const { return k * q + c; }
    float q() const { return v.geo_params.exp_par(kCharge, 1); }
    // The state's figure under the background computed for it.
    float own_figure() const { return figure(q(), has_background ? background_at(q()) : b); }
    void search() {
        v.fit_run.x2best = hooks.fom(v);
        OLDBAG(v, hooks);
    }
    std::vector<std::string> console() const {
        return static_cast<testing::FakePlatform&>(*v.platform).console_lines();
    }
};

TEST(GridSearchDriver, EndsOnTheFigureOfItsFinalStateUnderThatStatesBackground) {
    struct Case {
        const char* what;
        float k, c, q0;
        int max_sweeps;
        int renewals;
        float q_least;  // the search gets at least this far
    };
    const Case cases[] = {
        // Each renewal moves the best charge halfway on to q* = 20 (from 10 to 15, 17.5,
        // 18.75): the figure moves every time, and the third renewal ends the search.
        {"background that follows the state", 0.5f, 0, 10, 100, kMaxSettledRenewals, 18.7f},
        // A background that does not depend on the state: one renewal, which moves nothing.
        {"background of every state alike", 0, 3, 13, 100, 1, 13},
        // The sweeps run out before they settle: the state they leave (12, the best under
        // the background of 4) gets its background.
        {"last sweep unsettled", 0.5f, 0, 4, 1, 1, 11.9f},
        // A far-moved figure renews the background before a sweep as well; the search still
        // ends on its final state's.
        {"renewed on the way too", 0.5f, 0, 10, 100, -1, 18.7f},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        FollowedBackground s(t.q0, t.k, t.c);
        s.v.fit_run.max_sweeps = t.max_sweeps;
        if (t.renewals < 0) s.v.fit_run.ds_recalc_factor = 1;
        s.search();
        if (t.renewals >= 0) {
            EXPECT_EQ(s.renewals, t.renewals);
        }
        EXPECT_GE(s.q(), t.q_least);
        // The search ends right after its last renewal: the background is the final state's,
        // and the figure it reports is that state's under it.
        EXPECT_FLOAT_EQ(s.b, s.background_at(s.q()));
        EXPECT_FLOAT_EQ(s.v.fit_run.x2best, s.own_figure());
    }
}

TEST(GridSearchDriver, FigureMovedByItsBackgroundIsSaidAndAFitWithoutOneIsAsBefore) {
    FollowedBackground moved(10, 0.5f, 0);
    moved.search();
    const std::vector<std::string> said = moved.console();
    // 1 at q = 15 under the background of q = 10, 7.25 under its own (b = 7.5).
    EXPECT_NE(std::find(said.begin(), said.end(),
                        " Figure .1000E+01 recomputed after renewing the double-scattering spectrum for the state "
                        "reached: .7250E+01"),
              said.end());

    // Without a background the search settles once and ends there, its figure untouched.
    FollowedBackground none(13, 0, 3);
    none.has_background = false;
    none.search();
    EXPECT_FLOAT_EQ(none.q(), 13);
    EXPECT_FLOAT_EQ(none.v.fit_run.x2best, 1);
    const std::vector<std::string> lines = none.console();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind(" X2 = ", 0) == 0; }),
              1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("recomputed") != std::string::npos; }),
              0);
}

// A background renewed before a sweep, once the figure has moved far, can raise the figure
// (here a floor from 1 to 3): the sweep then starts from the figure recomputed under it, and
// ending there is no increase. The warning once compared the sweep's figure with the one
// from before the renewal.
TEST(GridSearchDriver, FigureRaisedByARenewalBeforeASweepIsNoIncrease) {
    FollowedBackground s(13, 0, 0);
    s.v.fit_run.ds_recalc_factor = 1;
    s.v.fit_run.max_sweeps = 100;
    float floor = 1;
    s.hooks.fom = [&floor](Vlkcom& w) {
        const float q = w.geo_params.exp_par(kCharge, 1);
        return floor + (q - 10) * (q - 10);
    };
    s.hooks.renew_background = [&floor](Vlkcom&) {
        floor = 3;
        return true;
    };
    s.search();
    EXPECT_NEAR(s.q(), 10, 0.01);
    EXPECT_NEAR(s.v.fit_run.x2best, 3, 1e-3);
    const std::vector<std::string> lines = s.console();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("x2 increased") != std::string::npos; }),
              0);
}

// A figure that rises from one evaluation to the next is a fault the sweeps must report: a
// sweep that ends above its start by more than its tolerance says so. A rise of a few units
// of the last digit of a float, as an evaluation of a state put back can give, is no
// increase, even under a tolerance finer than it.
TEST(GridSearchDriver, ARealIncreaseIsReportedAndARoundingIsNot) {
    struct Case {
        float drift;  // relative rise of the figure per evaluation
        float tolerance;
        bool reported;
    };
    const Case cases[] = {{0.01f, 0.005f, true}, {0.01f, 1e-7f, true}, {2e-7f, 1e-7f, false}, {0, 1e-7f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.drift) + " " + std::to_string(c.tolerance));
        FollowedBackground s(10, 0, 0);
        s.has_background = false;
        s.v.fit_run.max_sweeps = 3;
        s.v.run_options.schedule.x2_tol_fine = c.tolerance;
        int evaluations = 0;
        s.hooks.fom = [&](Vlkcom& w) {
            const float q = w.geo_params.exp_par(kCharge, 1);
            return (1 + (q - 10) * (q - 10)) * (1 + c.drift * static_cast<float>(evaluations++));
        };
        s.search();
        const std::vector<std::string> lines = s.console();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("x2 increased") != std::string::npos; }) > 0,
                  c.reported);
    }
}

}  // namespace
}  // namespace vlk
