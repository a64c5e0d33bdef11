// The energy-spread tables of a spectrum on its real depth grid: with Bohr straggling and
// no stopping-ratio scaling every row is the sum of its slab variances.
#include "spread/straggling.h"

#include <gtest/gtest.h>

#include <cmath>

#include "simulation/sample_fixture.h"

namespace vlk {
namespace {

using namespace testing;

TEST(STRAGGLING, BohrRowsAreRunningSums) {
    SimSample s({kGoldDef, kSiliconDef}, {{400.0f, {0.5f, 0.5f}}}, {.step = 20.0f, .inlays = 200});
    Vlkcom& v = s.v;
    const int g = 1;
    v.spread_setup.stragg_model(g) = StragglingModel::kBohr;
    v.spread_setup.f_strag(g) = 1.0f;
    v.spread_setup.tschalar_on(g) = false;
    v.spread_setup.md_bes(g) = 0.0f;
    v.geo_params.exp_par(exp_slot::kFwhm, g) = 0.0f;
    v.geo_params.exp_par(exp_slot::kFwhmSlope, g) = 0.0f;
    v.depth_tables.depth_mode(g, 1) = DepthMode::kComputed;
    v.depth_tables.depth_mode(g, 2) = DepthMode::kDetector;  // not computed: left alone
    v.depth_tables.depth(g, 2, 2, 1) = -7.0f;
    STRAGGLING(v, v.iong);

    EXPECT_TRUE(v.simulation.spread_ready);
    const int n = v.depth_slab.last_point(g, 1);
    ASSERT_GT(n, 5);
    EXPECT_EQ(v.depth_tables.depth_npts(g, 1), n - 1);
    EXPECT_EQ(v.depth_tables.depth(g, 2, 2, 1), -7.0f);
    const float k = v.derived_tables.recoi(1, g);
    const float f1 = v.derived_tables.factg1(g), f2 = v.derived_tables.factg2(g);
    const float bes = 0.01f * 0.01f / 5.5451775f;
    // Slab variance per 1e15 at/cm2 of the layer: Bohr for 4He in Au0.5Si0.5.
    const float c = 0.26f * 4.0f * (0.5f * 79.0f + 0.5f * 14.0f);
    EXPECT_NEAR(v.depth_tables.depth(g, 1, 2, 1), 0.01f * k, 1e-6f);
    float t = 0.0f;
    for (int r = 2; r <= n - 1; ++r) {
        t += v.depth_slab.slab_thick(r);
        const float var = k * k * (bes + c * f1 * t) + c * f2 * t;
        EXPECT_NEAR(v.depth_tables.depth(g, 1, 3, r), var, 1e-4f * var) << r;
        EXPECT_NEAR(v.depth_tables.depth(g, 1, 2, r), 2.35482f * std::sqrt(var), 1e-3f) << r;
        EXPECT_EQ(v.depth_tables.depth(g, 1, 1, r), v.depth_slab.EIN(r + 1));
        EXPECT_GT(v.depth_slab.ein_el(r, 1), 0.0f);
    }

    // The detector resolution adds the same variance to every row.
    v.geo_params.exp_par(exp_slot::kFwhm, g) = 15.0f;
    const float before = v.depth_tables.depth(g, 1, 3, 3);
    STRAGGLING(v, v.iong);
    EXPECT_NEAR(v.depth_tables.depth(g, 1, 3, 3), before + (15.0f / 2.35482f) * (15.0f / 2.35482f), 1e-3f);
    EXPECT_NEAR(v.depth_tables.depth(g, 1, 2, 1), 15.0f, 0.01f);
}

}  // namespace
}  // namespace vlk
