// A whole chain on a profile with layers below the depth its spectrum probes, as a 20-layer
// start of the annealing leaves them: the error file marks those layers and its totals
// leave them out.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "bayes/chain_driver.h"
#include "physics/channels.h"
#include "physics/energy_limits.h"
#include "support/file_lines.h"
#include "support/objective_sample.h"

namespace vlk {
namespace {

// The bundled Au / SiO2 / Si sample with 5000e15 at/cm2 of gold and 8000 of Si below its
// 20000 of Si, where no particle that reaches the windows comes from (2 MeV 4He sees some
// 15000). Molecules: 1 Au, 2 SiO2, 3 Si.
const std::string kDeepProfile = "5\n30 1 0 0\n6500 0 1 0\n40000 0 0 1\n5000 1 0 0\n8000 0 0 1\n";
constexpr int kLength = 40;

struct DeepLayerChain : ::testing::Test, testing::ObjectiveSample {
    ChainHooks hooks;

    DeepLayerChain()
        : ObjectiveSample("rbs", "ausio2si",
                          {{"vlk.prf", kDeepProfile}, {"mcmc.bi", std::to_string(kLength) + " 2 0 1\n"}}) {
        // The lowest energy as a fit has it (the set-up's final simulation left the whole
        // spectrum's).
        GeometrySetup& gs = v.geometry_setup;
        gs.emin_fix(1) = CHANNEL2E(v, 1, gs.window_span(1).lo) - v.geo_params.exp_par(exp_slot::kGain, 1);
        EMINEDOUT(v);
        v.mcmc_settings.mcmc_length = kLength;
        v.mcmc_settings.bi_mcmc = true;
        v.mcmc_settings.bi_search = 2;
        v.sample.layer_limit = v.run_constants.maxlay;
        // The layer search of "mcmc.bi" 2: thicknesses move, the number of layers not.
        v.run_options.fit_nlayers = v.run_options.fit_composition = 0;
        v.run_options.fit_thickness = 1;
        for (int l = 1; l <= v.sample.nlay; ++l) v.mcmc_steps.sl_thick(l) = 0.005f * v.sample_layer.thick(l);
        for (int k = 1; k <= v.run_constants.npargeo; ++k) {
            const float x = v.geo_params.exp_par(k, 1);
            v.geo_params.xparx(1, k, 1) = x - 0.2f * std::abs(x) - 1.0f;
            v.geo_params.xparx(1, k, 2) = x + 0.2f * std::abs(x) + 1.0f;
            v.geo_params.xparx(1, k, 3) = x;
        }
        hooks.write = [](Vlkcom&, float) {};
    }
};

TEST_F(DeepLayerChain, ErrorFileMarksTheLayersNoStateProbedAndItsTotalsLeaveThemOut) {
    const ChainRun r = NEWBAG_LATENT(v, hooks);
    ASSERT_EQ(r.main_recorded, kLength);
    const std::vector<std::string> lines = testing::read_lines("ausmcmc01.dat");
    // header, five layers, the note, the totals, the depth they reach
    ASSERT_EQ(lines.size(), 1u + 5u + 1u + 1u + 1u);
    for (int l = 1; l <= 5; ++l) {
        const std::string& line = lines[static_cast<std::size_t>(l)];
        const bool marked = line.find("not probed") != std::string::npos;
        EXPECT_EQ(marked, l >= 4) << line;
        EXPECT_EQ(line.find('(') == std::string::npos, marked) << line;  // no deviations
        // The Si of layer 3 reaches below the depth the spectrum sees.
        EXPECT_EQ(line.find("probed to") != std::string::npos, l == 3) << line;
    }
    // The unseen layers stand as the chain started with them.
    EXPECT_EQ(lines[4].substr(0, 10), "0.5000E+04");
    EXPECT_EQ(lines[5].substr(0, 10), "0.8000E+04");
    EXPECT_EQ(lines[6], "not probed, left out of the total: layers 4 to 5");
    // Layer 1 is all gold and the only gold left in the totals: its mean thickness is the
    // mean amount of gold, not 5000 more. The Si counts down to the probed depth alone.
    const std::vector<double> layer1 = testing::error_line_numbers(lines[1]);
    const std::vector<double> layer2 = testing::error_line_numbers(lines[2]);
    const std::vector<double> total = testing::error_line_numbers(lines[7]);
    const std::vector<double> depth = testing::error_line_numbers(lines[8]);
    ASSERT_EQ(total.size(), 1u + 2u * 3u);
    ASSERT_EQ(depth.size(), 3u) << lines[8];
    EXPECT_NEAR(total[1], layer1[0], 1e-3 * layer1[0]);
    EXPECT_LT(total[1], 100.0);
    EXPECT_NEAR(total[5], depth[1] - layer1[0] - layer2[0], 0.01 * total[5]);
    EXPECT_LT(depth[1], 30.0 + 6500.0 + 20000.0);
}

}  // namespace
}  // namespace vlk
