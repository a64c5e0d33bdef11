// A fit's move of a calibration or resolution slot goes through the limits (which rebuild
// what follows the calibration and the resolution); a rejected move puts the saved model
// back by assignment. The next evaluation must then be that of the saved model bit for bit:
// no table of the move is left behind, in the derived tables or in the set-up.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "fit/experiment_limits.h"
#include "fit/recalc.h"
#include "spread/straggling.h"
#include "support/objective_sample.h"

namespace vlk {
namespace {

// The state before a move: its model, derived tables and figure.
struct Saved {
    explicit Saved(Vlkcom& v) : figure(testing::evaluate(v)), model(v.model()), tables(v.derived_tables) {}
    float figure;
    FittedModel model;
    DerivedTables tables;
};

// The move made: it changes the figure and the derived tables.
void expect_moved(Vlkcom& v, const Saved& saved) {
    const float moved_figure = testing::evaluate(v);
    EXPECT_NE(std::bit_cast<std::uint32_t>(moved_figure), std::bit_cast<std::uint32_t>(saved.figure));
    EXPECT_FALSE(v.derived_tables == saved.tables);
}

// The move rejected by putting the saved model back by assignment: the next evaluation
// gives back model, derived tables and figure bit for bit.
void expect_rejected(Vlkcom& v, const Saved& saved) {
    v.model() = saved.model;
    const float figure = testing::evaluate(v);
    EXPECT_TRUE(v.model() == saved.model);
    EXPECT_TRUE(v.derived_tables == saved.tables);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(figure), std::bit_cast<std::uint32_t>(saved.figure));
}

TEST(RejectedMove, LeavesNoCalibrationTableBehind) {
    struct Move {
        int slot;
        float factor, shift;
        bool channels_move = true;  // the surface channels follow the slot
    };
    struct Case {
        const char* folder;
        const char* batch;
        std::vector<Move> moves;
    } cases[] = {
        {"rbs",
         "ausio2si",
         {{exp_slot::kGain, 1.05f, 0.0f},
          {exp_slot::kOffset, 1.0f, 40.0f},
          {exp_slot::kBeamEnergy, 0.97f, 0.0f},
          {exp_slot::kFwhm, 1.6f, 0.0f, false}}},
        {"erda",
         "erda",
         {{exp_slot::kGain, 0.95f, 0.0f}, {exp_slot::kBeamEnergy, 1.03f, 0.0f}, {exp_slot::kFwhm, 0.7f, 0.0f, false}}},
    };
    for (const Case& c : cases) {
        testing::ObjectiveSample sample(c.folder, c.batch);
        Vlkcom& v = sample.v;
        const float saved_figure = testing::evaluate(v);
        const FittedModel saved = v.model();
        const DerivedTables saved_tables = v.derived_tables;
        const DepthTables saved_spreads = v.depth_tables;
        // The resolution moves reach spreads of the set-up's tables.
        bool tabled = false;
        for (int i = 1; i <= v.sizing.nels; ++i) tabled = tabled || v.depth_tables.depth_mode(1, i) >= DepthMode::kComputed;
        EXPECT_TRUE(tabled);
        for (const Move& m : c.moves) {
            SCOPED_TRACE(std::string(c.folder) + " slot " + std::to_string(m.slot));
            // Limits wide enough for the move.
            v.geo_params.xparx(1, m.slot, 1) = -1e30f;
            v.geo_params.xparx(1, m.slot, 2) = 1e30f;
            float& x = v.geo_params.exp_par(m.slot, 1);
            const float before = x;
            x = x * m.factor + m.shift;
            LIMIT3(v, before, m.slot, 1);
            const float moved_figure = testing::evaluate(v);
            EXPECT_NE(std::bit_cast<std::uint32_t>(moved_figure), std::bit_cast<std::uint32_t>(saved_figure));
            EXPECT_EQ(!(v.derived_tables.surface_channel == saved_tables.surface_channel), m.channels_move);

            v.model() = saved;  // the move rejected
            const float figure = testing::evaluate(v);
            EXPECT_TRUE(v.model() == saved);
            EXPECT_TRUE(v.derived_tables == saved_tables);
            EXPECT_TRUE(v.depth_tables == saved_spreads);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(figure), std::bit_cast<std::uint32_t>(saved_figure));
        }
    }
}

// The element of atomic number z in the sample.
int element_of(const Vlkcom& v, int z) {
    for (int e = 1; e <= v.sizing.nels; ++e)
        if (v.sample_element.z2(e) == z) return e;
    return 0;
}

// Silicon's stopping coefficients of the beam leg fitted in the RBS example, taken into the
// model as INIT takes them.
void fit_silicon_stopping(Vlkcom& v) {
    StoppingFit& f = v.stopping_fit;
    f.stop_fitted = true;
    f.stop_fit_index = element_of(v, 14);
    f.stop_fit_geo = 1;
    f.stop_fit_leg = 1;
    ASSERT_GE(f.stop_fit_index, 1);
    TAKE_FITTED_TABLES(v);
}

// A move of fitted stopping coefficients as the fit makes it (the model moved, its tables
// rebuilt), rejected by putting the saved model back by assignment: the next evaluation is
// that of the saved model, derived tables and figure bit for bit.
TEST(RejectedMove, LeavesNoFittedStoppingTableBehind) {
    testing::ObjectiveSample sample("rbs", "ausio2si");
    Vlkcom& v = sample.v;
    fit_silicon_stopping(v);
    const Saved saved(v);
    const SampleSetup saved_setup = v.setup();
    for (const int k : {1, 3}) {
        SCOPED_TRACE("coefficient " + std::to_string(k));
        v.fitted_tables.mcoeff_fit(k) *= 1.25f;
        RECALC_STOP(v, v.stopping_fit.stop_fit_index);
        expect_moved(v, saved);
        expect_rejected(v, saved);
    }
    // The set-up's own tables and coefficients stay as INIT built them.
    EXPECT_TRUE(v.stopping_set == saved_setup.stopping_set);
}

// A move of the fitted points of oxygen's tabulated cross section in the EBS example, as the
// fit makes it, rejected by putting the saved model back by assignment: the next evaluation
// is that of the saved model, derived tables and figure bit for bit, and the set-up's table
// is never written.
TEST(RejectedMove, LeavesNoFittedCrossSectionTableBehind) {
    testing::ObjectiveSample sample("ebs", "ausio2si");
    Vlkcom& v = sample.v;
    XsecFit& x = v.xsec_fit;
    x.xnr_fitted = true;
    x.xnr_fit_el = element_of(v, 8);
    x.xnr_fit_geo = 1;
    ASSERT_GE(x.xnr_fit_el, 1);
    ASSERT_TRUE(v.xsec_table.nonrut_on(x.xnr_fit_el, 1));
    const int points = v.xsec_table.nxnr(x.xnr_fit_el, 1);
    ASSERT_GE(points, 4);
    TAKE_FITTED_TABLES(v);
    const Saved saved(v);
    const XsecTable saved_xsec = v.xsec_table;
    for (int p = 1; p <= points; ++p) v.fitted_tables.ynr_fit(p) *= 1.3f;
    RECALC_NONRUTCS(v);
    expect_moved(v, saved);
    expect_rejected(v, saved);
    EXPECT_TRUE(v.xsec_table == saved_xsec);
}

// The straggling tables renewed for the state the fit keeps (as between two temperatures),
// then a move of the structure evaluated and rejected: the renewed tables are held as they
// were made, with their generation, and the figure is the saved state's bit for bit. (The
// evaluation of a move never renews them: the spectrum threads follow their generation.)
TEST(RejectedMove, LeavesTheRenewedStragglingTablesAsTheyWere) {
    testing::ObjectiveSample sample("rbs", "ausio2si");
    Vlkcom& v = sample.v;
    ASSERT_EQ(v.spread_setup.stragg_state(1), StragglingState::kStraggling);
    v.sample_layer.thick(1) *= 1.5f;
    const DepthTables before = v.depth_tables;
    STRAGGLING(v, 1);
    EXPECT_NE(v.depth_tables.generation.count, before.generation.count);
    EXPECT_FALSE(v.depth_tables.depth == before.depth);
    const Saved saved(v);
    const DepthTables renewed = v.depth_tables;
    for (const float f : {0.5f, 2.0f}) {
        SCOPED_TRACE(f);
        for (int l = 1; l <= v.sample.nlay; ++l) v.sample_layer.thick(l) *= f;
        const float moved = testing::evaluate(v);
        EXPECT_NE(std::bit_cast<std::uint32_t>(moved), std::bit_cast<std::uint32_t>(saved.figure));
        EXPECT_TRUE(v.depth_tables == renewed);
        expect_rejected(v, saved);
        EXPECT_TRUE(v.depth_tables == renewed);
    }
}

}  // namespace
}  // namespace vlk
