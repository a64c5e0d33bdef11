// The start of an annealing: the chain length and cooling factor of every preset schedule,
// the effective number of free molecules, the rise measured from the initial guess, and the
// whole start on the bundled RBS example (three molecules, one spectrum: a chain of 415
// moves and a cooling factor of 0.502).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "control/control_files.h"
#include "fit/annealing_start.h"
#include "support/objective_sample.h"
#include "support/sample_setup.h"
#include "support/short_annealing.h"

namespace vlk {
namespace {

TEST(AnnealingSchedule, PresetsGiveTheirChainLengthAndCoolingFactor) {
    struct Case {
        int option;
        float n_eff;
        int ngeom;
        int lmarkov;
        float cooling;
    };
    // L = trunc((trunc(3 a n^2) + b) / ngeom^0.4), c = c0 + c1 L / Lmax.
    const Case cases[] = {
        {1, 3, 1, 415, 0.5016600f},     // 405 + 10; 0.5 + 0.2 * 415 / 50000
        {2, 3, 1, 1180, 0.5236187f},    // 1080 + 100; 0.52 + 0.23 * 1180 / 75000
        {3, 3, 1, 2225, 0.5262300f},    // 2025 + 200; 0.52 + 0.28 * 2225 / 100000
        {4, 3, 1, 6950, 0.5673750f},    // 6750 + 200; 0.55 + 0.25 * 6950 / 100000
        {5, 3, 1, 20450, 0.6215750f},   // 20250 + 200; 0.55 + 0.35 * 20450 / 100000
        {1, 3, 10, 165, 0.5006600f},    // 415 / 10^0.4 = 165.2
        {1, 2.66f, 1, 328, 0.5013120f}, // trunc(318.4) + 10
        {1, 60, 1, 50000, 0.7f},        // 162010, capped
        {1, 0, 20, 3, 0.5000120f},      // 10 / 20^0.4 = 3.02
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("option " + std::to_string(c.option) + " n_eff " + std::to_string(c.n_eff));
        Vlkcom v;
        set_preset_schedule(v, c.option);
        const AnnealSchedule& s = v.run_options.schedule;
        const ChainLength l = markov_chain_length(s, c.n_eff, c.ngeom);
        EXPECT_EQ(l.lmarkov, c.lmarkov);
        EXPECT_NEAR(s.cooling_c1 * static_cast<float>(l.lmarkov) / static_cast<float>(s.lmarkov_max) + s.cooling_c0,
                    c.cooling, 1e-6f);
    }
    // A schedule that gives no move still runs chains of one.
    AnnealSchedule empty;
    empty.lmarkov_max = 100;
    EXPECT_EQ(markov_chain_length(empty, 0, 1).lmarkov, 1);
    // Coefficients of a control file that ask for more than an int holds are capped, never
    // converted out of range (and a NaN gives the shortest chain).
    AnnealSchedule wild;
    wild.lmarkov_max = 100;
    wild.lmarkov_a = 1e30f;
    EXPECT_EQ(markov_chain_length(wild, 3, 1).uncapped, std::numeric_limits<int>::max());
    EXPECT_EQ(markov_chain_length(wild, 3, 1).lmarkov, 100);
    wild.lmarkov_a = -1e30f;
    EXPECT_EQ(markov_chain_length(wild, 3, 1).lmarkov, 1);
    wild.lmarkov_a = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(markov_chain_length(wild, 3, 1).lmarkov, 1);
}

TEST(AnnealingSchedule, LimitedMoleculesCountLessThanFreeOnes) {
    struct Case {
        float minconc, maxconc, mindepth, maxdepth;
        float n_eff;  // of three molecules, the first one limited as given
    };
    const Case cases[] = {
        {0, 1, 0, 0, 3},            // no limit at all
        {0, 1, 0, 1e32f, 3},        // what the structure reader stores for "no window"
        {0.2f, 0.6f, 0, 1e32f, 2.66f},  // 3 - 0.5 + 0.4 * 0.4
        {0, 1, 100, 1e32f, 2.75f},  // a window from 100 down
        {0, 1, 0, 500, 2.75f},      // a window down to 500
        {0, 0.1f, 0, 500, 2.29f},   // both
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minconc) + " " + std::to_string(c.maxconc) + " " +
                     std::to_string(c.mindepth) + " " + std::to_string(c.maxdepth));
        Vlkcom v;
        testing::size_sample(v, {1, 1, 1, 3}, false, false);
        SampleMolecule& m = v.sample_molecule;
        for (int i = 1; i <= 3; ++i) {
            m.minconc(i) = 0;
            m.maxconc(i) = 1;
            m.maxdepth(i) = 1e32f;
        }
        m.minconc(1) = c.minconc;
        m.maxconc(1) = c.maxconc;
        m.mindepth(1) = c.mindepth;
        m.maxdepth(1) = c.maxdepth;
        EXPECT_NEAR(effective_molecule_count(v), c.n_eff, 1e-6f);
    }
}

// The bundled RBS example set up for a fit with the first preset schedule and an even
// initial guess of 20 layers over 20000e15 at/cm2; no result file is written.
struct RbsAnnealingStart : testing::ObjectiveSample {
    AnnealHooks hooks;
    RbsAnnealingStart() : ObjectiveSample("rbs", "ausio2si") {
        testing::set_first_preset(v, 20);
        v.run_options.x2_normalised = false;
        v.run_options.fit_thickness = v.run_options.fit_composition = 1;
        hooks.write = [](Vlkcom&, float) {};
    }
    std::vector<std::string> lines() const { return console->console_lines(); }
    bool said(const std::string& line) const {
        const std::vector<std::string> l = lines();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
};

// A chain length that vlk.tcn's coefficients take beyond its cap, or below one move, is said
// with the length asked for, printed whole (1e30 1e30 once printed "lmarkov =******"), and
// the length used.
TEST(AnnealingStart, ChainLengthCorrectedIsSaidWithTheLengthAskedFor) {
    struct Case {
        float a, b;
        int cap;
        const char* said;
    };
    const Case cases[] = {{1e30f, 1e30f, 100000, " lmarkov = 0.28000E+32 corrected to 100000"},
                          {1e30f, 1e30f, 2000000, " lmarkov = 0.28000E+32 corrected to  2000000"},
                          {0, 0, 100, " lmarkov =     0 corrected to      1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        RbsAnnealingStart s;
        AnnealSchedule& sch = s.v.run_options.schedule;
        sch.lmarkov_a = c.a;
        sch.lmarkov_b = c.b;
        sch.lmarkov_max = c.cap;
        s.hooks.fom = [](Vlkcom&) { return 50.0f; };
        s.hooks.move = [](Vlkcom& v) { v.sample_layer.thick(1) += 1; };
        annealing_start(s.v, s.hooks);
        EXPECT_TRUE(s.said(c.said)) << ::testing::PrintToString(s.lines());
    }
}

TEST(AnnealingStart, FlatFigureOfMeritGivesTheReferenceRiseAndTheExamplesSchedule) {
    RbsAnnealingStart s;
    int evaluations = 0;
    s.hooks.fom = [&](Vlkcom&) { ++evaluations; return 50.0f; };
    s.hooks.move = [](Vlkcom& v) { v.sample_layer.thick(1) += 1; };
    annealing_start(s.v, s.hooks);
    const FitRunState& fr = s.v.fit_run;
    // No move goes up: after 150 the rise is the reference one, and t0 = -1040.61 / ln 0.5.
    EXPECT_TRUE(s.said(" Defined deltae"));
    EXPECT_NEAR(fr.t0, 1501.28f, 0.01f);
    EXPECT_FLOAT_EQ(fr.n_eff, 3);
    EXPECT_EQ(fr.lmarkov, 415);
    EXPECT_NEAR(fr.cooling, 0.50166f, 1e-5f);
    EXPECT_TRUE(s.said(" LMarkov =    415"));
    EXPECT_TRUE(s.said(" cooling = 0.502"));
    EXPECT_FLOAT_EQ(fr.var, 1);
    EXPECT_FLOAT_EQ(fr.x2best, 50);
    // Start evaluation, 150 moves from the guess and the guess once more.
    EXPECT_EQ(evaluations, 1 + 1 + 150 + 1);
    // The model holds the even guess: 20 layers (before the limits, 4 of 200 and 16 of
    // 1000) with every molecule at 1/3, the substrate molecule aside.
    EXPECT_GE(s.v.sample.nlay, 1);
    float total = 0;
    for (int i = 1; i <= s.v.sample.nlay; ++i) total += s.v.sample_layer.thick(i);
    EXPECT_GE(total, 16800.0f - 1);
    EXPECT_NEAR(s.v.sample_layer.thick(1), 200, 1e-3f);
    EXPECT_NEAR(s.v.sample_layer.atconc(1, 1), 1.0f / 3, 1e-6f);
    EXPECT_FLOAT_EQ(s.v.simulation.layer_penalty_ref,
                    100 - static_cast<float>(s.v.sample.nlay) * s.v.run_options.schedule.layer_penalty);
}

TEST(AnnealingStart, MeanRiseOfTheUphillMovesFromTheGuess) {
    struct Case {
        int every;         // each move of this index modulo goes up; the others go down
        float rise;        // of an uphill move (downhill ones fall by 10)
        float deltae;
        const char* said;  // nullptr: nothing
        int moves;
    };
    const Case cases[] = {
        {1, 500, 500, nullptr, 50},                // 50 uphill moves
        {10, 500, 500, nullptr, 150 + 16},         // 150 downhill ones first, 16 up among them
        {1, 20000, 1040.61f, " Corrected deltae", 50},   // a rise more than ten times the reference
        {1, 100, 1040.61f, " Corrected deltae", 50},     // and less than a tenth
        {1000, 500, 1040.61f, " Defined deltae", 150},   // no uphill move
    };
    RbsAnnealingStart s;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.every) + " " + std::to_string(c.rise));
        int moves = 0;
        float guess = 0;
        s.hooks.move = [&](Vlkcom& v) {
            ++moves;
            v.sample_layer.thick(1) += (moves % c.every == 0) ? 1 : -1;
        };
        s.hooks.fom = [&](Vlkcom& v) {
            const float d = v.sample_layer.thick(1) - guess;
            return d > 0 ? 1000 + c.rise : (d < 0 ? 990.0f : 1000.0f);
        };
        INITIAL_GUESS_PROFILE(s.v);
        guess = s.v.sample_layer.thick(1);
        s.console->console.clear();
        float deltae = 0;
        AVERAGE_50(s.v, deltae, s.hooks);
        EXPECT_NEAR(deltae, c.deltae, 1e-3f);
        EXPECT_EQ(moves, c.moves);
        if (c.said) {
            EXPECT_TRUE(s.said(c.said));
        } else {
            EXPECT_TRUE(s.lines().empty());
        }
    }
}

TEST(AnnealingStart, StartTemperatureIteratedFromTheProfile) {
    RbsAnnealingStart s;
    s.v.run_options.schedule.simann_from_prf = true;
    s.v.fit_run.nfit_channels = 0;  // counts as one fitted point
    INITIAL_GUESS_PROFILE(s.v);
    const float guess = s.v.sample_layer.thick(1);
    float rise = 0;
    s.hooks.fom = [&](Vlkcom& v) { return v.sample_layer.thick(1) == guess ? 1000.0f : 1000.0f + rise; };
    s.hooks.move = [](Vlkcom& v) { v.sample_layer.thick(1) += 1; };

    // Every move rises by 2.5 times the start figure per point: the ratio of the first
    // pass is 1 at T = min(2 * 1000 / 1 spectrum, 5000) / 1 point.
    rise = 2500;
    annealing_start(s.v, s.hooks);
    EXPECT_TRUE(s.said(" Determining T0 from .PRF:"));
    EXPECT_FLOAT_EQ(s.v.fit_run.t0, 2000);
    EXPECT_FLOAT_EQ(s.v.fit_run.var, 1);  // above 1000

    // With the figure normalised, no uphill move ever accepted and none going down: the pass
    // ends after its cap of moves with the rise from the start figure alone (1000 / 10),
    // the ratio 1000 / (5 * 100) = 2 doubles T = 2000 and the iteration ends above 1000.
    rise = 1e30f;
    s.v.run_options.x2_normalised = true;
    s.console->console.clear();
    annealing_start(s.v, s.hooks);
    const std::vector<std::string> l = s.lines();
    EXPECT_EQ(std::count(l.begin(), l.end(), " Defined deltae"), 1);
    EXPECT_FLOAT_EQ(s.v.fit_run.t0, 4000);
    EXPECT_FLOAT_EQ(s.v.fit_run.var, 1);
}

}  // namespace
}  // namespace vlk
