// The chain's lengths and its start: the depth grid of the averaged profile and the layer
// division, on the worked examples of one layer and of three layers.
#include <gtest/gtest.h>

#include "bayes/chain_driver.h"
#include "bayes/chain_start.h"
#include "support/sample_setup.h"

namespace vlk {
namespace {

// The least burn-in here is a third of the samples, truncated, but held at 20000 for a long chain:
// 1000 gives 333, 100000 gives 20000 rather than 33333, and 1 gives 0.
TEST(ChainLengths, FollowTheNumberOfSamplesAndTheFittedTables) {
    struct Case {
        int n;
        bool stop, xnr;
        ChainLengths want;
    };
    const Case cases[] = {
        {1000, false, false, {333, 2, 166, 0.002f}},
        {100000, false, false, {20000, 15, 1001, 0.5f / 1001.0f}},
        // A stopping fit allows 22 cycles (here 19 suffice) and a likelier grid search.
        {100000, true, false, {20000, 19, 1001, 1.0f / 1001.0f}},
        // A chain of one sample still proposes: one step per cycle.
        {1, false, false, {0, 2, 1, 0.002f}},
    };
    for (const Case& c : cases) {
        const ChainLengths got = chain_lengths(c.n, false, c.stop, c.xnr);
        EXPECT_EQ(got.n_burn_min, c.want.n_burn_min) << c.n;
        EXPECT_EQ(got.n_burn_cycles, c.want.n_burn_cycles) << c.n;
        EXPECT_EQ(got.n_prop, c.want.n_prop) << c.n;
        EXPECT_FLOAT_EQ(got.stop_move_gridls_prob, c.want.stop_move_gridls_prob) << c.n;
    }
}

struct ChainStart : ::testing::Test {
    testing::SampleState s{1, 1};
    Vlkcom& v = s.v;

    // Fills the layers from number 1 on with pure molecule 1. The limits 0 and 1e32 are wide
    // enough not to shape the result, so a test that wants to see thick_min lowered sets it after
    // this call.
    void layers(std::initializer_list<float> t) {
        v.run_constants.maxlay_fit = 100;
        v.sample.nlay = static_cast<int>(t.size());
        v.sample.thick_min = 0.0f;
        v.sample.thick_max = 1e32f;
        int l = 0;
        for (float x : t) {
            v.sample_layer.thick(++l) = x;
            v.sample_layer.atconc(1, l) = 1.0f;
        }
    }
};

// The last layer grows by a fifth of the whole thickness, here 1000 + 200 = 1200. The 500 bins
// then lie 1200 / 500 = 2.4 apart, which puts bin 500 at 499 * 2.4 = 1197.6.
TEST_F(ChainStart, OneLayerIsThickenedGriddedAndSplitInTwo) {
    layers({1000.0f});
    v.run_options.fit_nlayers = 1;
    MCMC_INI_MCMC(v);
    const auto& x = v.mcmc_stats.xerc;
    EXPECT_FLOAT_EQ(x(1), 0.0f);
    EXPECT_FLOAT_EQ(x(2), 2.4f);
    EXPECT_NEAR(x(500), 1197.6f, 1e-3f);
    EXPECT_EQ(v.sample.nlay, 2);
    EXPECT_FLOAT_EQ(v.sample_layer.thick(1), 600.0f);
    EXPECT_FLOAT_EQ(v.sample_layer.thick(2), 600.0f);
    EXPECT_FLOAT_EQ(v.fit_run.var, 0.005f);
    EXPECT_EQ(v.sample.layer_limit, 100);
    EXPECT_NEAR(v.sample.thick_min, 0.0f, 0.0f);  // already below 600/1.1
}

// The last layer grows by a fifth of 600, from 300 to 420, before each layer is halved. Layers 1
// and 2 take 166 bins each.
TEST_F(ChainStart, ThreeLayersGetTheirBinsAndTheLastLayerATwoPartGrid) {
    layers({100.0f, 200.0f, 300.0f});
    v.sample.thick_min = 1000.0f;  // lowered to the thinnest sublayer / 1.1
    v.run_options.fit_nlayers = 1;
    MCMC_INI_MCMC(v);
    const auto& x = v.mcmc_stats.xerc;
    EXPECT_FLOAT_EQ(x(167), 100.0f);                        // layer 2 starts at bin 167
    EXPECT_FLOAT_EQ(x(333), 300.0f);                        // the last layer at bin 333
    // Bins 333 to 387 are 600 / 166 apart; bins 388 to 498 cover the depths from 500 to 920 in 111
    // steps of 420 / 111.
    EXPECT_NEAR(x(387), 300.0f + 54 * 600.0f / 166, 1e-3f);  // about 495.2
    EXPECT_FLOAT_EQ(x(388), 500.0f);
    EXPECT_NEAR(x(498), 500.0f + 110 * 420.0f / 111, 1e-3f);  // about 916.2
    EXPECT_FLOAT_EQ(x(499), 920.0f);
    EXPECT_NEAR(x(500), 920.0f + 420.0f / 166, 1e-3f);
    EXPECT_EQ(v.sample.nlay, 6);
    const float want[] = {50, 50, 100, 100, 210, 210};
    for (int l = 1; l <= 6; ++l) EXPECT_FLOAT_EQ(v.sample_layer.thick(l), want[l - 1]) << l;
    EXPECT_FLOAT_EQ(v.sample.thick_min, 50.0f / 1.1f);
}

TEST_F(ChainStart, FixedLayerCountLeavesStructureAndGridAlone) {
    for (int kind : {0, 2}) {
        layers({100.0f, 200.0f});
        // The -1 is no depth, so finding it in bin 1 after the start shows that the grid was not
        // written.
        v.mcmc_stats.xerc.fill(-1.0f);
        v.run_options.fit_nlayers = 0;
        v.mcmc_settings.bi_search = kind;
        v.run_options.schedule.layer_penalty = 1.0f;
        MCMC_INI_MCMC(v);
        EXPECT_EQ(v.sample.nlay, 2);
        EXPECT_FLOAT_EQ(v.sample_layer.thick(2), 200.0f);
        EXPECT_FLOAT_EQ(v.mcmc_stats.xerc(1), -1.0f);
        EXPECT_FLOAT_EQ(v.fit_run.var, 0.1f);
        EXPECT_EQ(v.sample.layer_limit, 2);
        EXPECT_FLOAT_EQ(v.simulation.layer_penalty_ref, 100.0f);
    }
}

// The last layer still grows, 200 + 0.2 * 300 = 260, but nothing is halved, so thick_min follows
// the whole first layer: 100 / 1.1, about 90.9.
TEST_F(ChainStart, RoughnessKeepsTheLayersWhole) {
    layers({100.0f, 200.0f});
    v.sample.thick_min = 1000.0f;
    v.sample.roughness_on = true;
    v.run_options.fit_nlayers = 1;
    MCMC_INI_MCMC(v);
    EXPECT_EQ(v.sample.nlay, 2);
    EXPECT_FLOAT_EQ(v.sample_layer.thick(2), 260.0f);
    EXPECT_FLOAT_EQ(v.sample.thick_min, 100.0f / 1.1f);
}

}  // namespace
}  // namespace vlk
