// The layer moves of a sweep on the bundled Au/SiO2/Si sample, with a figure of merit that
// counts layers: the merge pass joins layers from the bottom until two are left and asks
// for new step lengths only when the previous sweep's layer moves had all been rejected;
// the sweep ends on the trial snapshot with its figure, also with the sample's own
// objective.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bayes/chain_sample.h"
#include "bayes/sweep.h"
#include "fit/snapshots.h"
#include "support/scratch_log.h"

namespace vlk {
namespace {

using testing::ChainSample;

// Seeds whose first deviate skips the join-or-split move (>= 0.9) and whose second starts
// a merge pass (< 0.03).
RandomSeeds seeds_for_a_merge_pass() {
    for (int s = 1;; ++s) {
        RandomSeeds seeds{s * 7919, 67890, 0, 0};
        RandomSeeds probe = seeds;
        const float a = R(probe);
        const float b = R(probe);
        if (a >= 0.9f && b < 0.03f) return seeds;
    }
}

// The bottom layer cut into two equal ones: four layers.
void four_layers(Vlkcom& v) {
    SampleLayer& sl = v.sample_layer;
    const int n = v.sample.nlay;
    sl.thick(n) /= 2;
    sl.thick(n + 1) = sl.thick(n);
    for (int m = 1; m <= v.sizing.nmols; ++m) sl.atconc(m, n + 1) = sl.atconc(m, n);
    v.sample.nlay = n + 1;
}

int count_lines(const std::string& console, const std::string& line) {
    int n = 0;
    for (size_t at = console.find(line); at != std::string::npos; at = console.find(line, at + 1)) ++n;
    return n;
}

TEST(ChainSweep, MergePassJoinsLayersAndAsksForNewStepsOnlyAfterRejectedLayerMoves) {
    for (const bool layer_moves_accepted : {false, true}) {
        SCOPED_TRACE(layer_moves_accepted);
        ChainSample sample;
        Vlkcom& v = sample.v;
        const testing::ScratchLog sample_log(*v.platform);
        v.run_options.fit_nlayers = v.run_options.fit_thickness = 1;
        four_layers(v);
        ASSERT_EQ(v.sample.nlay, 4);
        for (int l = 1; l <= v.sample.nlay; ++l) v.mcmc_steps.sl_thick(l) = 0.01f * v.sample_layer.thick(l);
        static_cast<RandomSeeds&>(v.run_constants) = seeds_for_a_merge_pass();
        v.chain.layer_moves_accepted = layer_moves_accepted;
        std::vector<int> layers_seen;
        int retunes = 0;
        SweepHooks hooks;
        // Fewer layers are better; moves that keep the count are all accepted.
        hooks.fom = [&](Vlkcom& s) {
            layers_seen.push_back(s.sample.nlay);
            return 1000.0f * static_cast<float>(s.sample.nlay);
        };
        hooks.after_merge = [&](Vlkcom& s) {
            ++retunes;
            EXPECT_EQ(s.sample.nlay, 2);
        };
        float x2 = 4000;
        SAVE(v);
        TRANSIT_LATENT(v, x2, hooks);
        // The sweep's notes are traces: in the log, not on the console.
        const std::string& console = sample.console->console;
        for (const char* trace : {"merge layers", "recalculate thickness", " accept "}) {
            EXPECT_EQ(console.find(trace), std::string::npos) << trace;
        }
        const std::string log = sample_log.text();
        EXPECT_EQ(count_lines(log, " merge layers as possible\n"), 1);
        // Joins of layers 3 and 4, then 2 and 3; then no pass joins anything.
        ASSERT_GE(layers_seen.size(), 2u);
        EXPECT_EQ(layers_seen[0], 3);
        EXPECT_EQ(layers_seen[1], 2);
        EXPECT_EQ(v.sample.nlay, 2);
        EXPECT_EQ(retunes, layer_moves_accepted ? 0 : 1);
        EXPECT_EQ(count_lines(log, " recalculate thickness and composition transitions\n"), retunes);
        // The two layers' moves keep the count: accepted.
        EXPECT_EQ(count_lines(log, " accept lt"), 4);
        EXPECT_TRUE(v.chain.layer_moves_accepted);
        EXPECT_TRUE(v.chain.sweep_acc_any);
        // The sweep ends on the trial snapshot, evaluated.
        EXPECT_TRUE(v.model() == v.trial_state.model);
        EXPECT_EQ(x2, 2000.0f);
    }
}


TEST(ChainSweep, SweepsWithTheSampleObjectiveEndOnTheFigureOfTheirFinalState) {
    ChainSample sample;
    Vlkcom& v = sample.v;
    const testing::ScratchLog sample_log(*v.platform);
    // The charge slot only: one per-spectrum test per sweep.
    v.geo_params.fit_par(4, 1) = true;
    v.mcmc_steps.sl_par(1, 4) = 0.002f * v.geo_params.exp_par(4, 1);
    float x2 = testing::evaluate(v);
    SAVE(v);
    for (int sweep = 0; sweep < 3; ++sweep) {
        TRANSIT_LATENT(v, x2);
        EXPECT_TRUE(v.model() == v.trial_state.model);
        EXPECT_TRUE(v.spectrum_set.chig == v.trial_state.chi_iongx);
        EXPECT_EQ(x2, testing::evaluate(v));
    }
    // One test per sweep, without a trace line.
    EXPECT_EQ(sample.console->console.find(" accept"), std::string::npos);
    EXPECT_EQ(sample_log.text().find(" accept"), std::string::npos);
}

}  // namespace
}  // namespace vlk
