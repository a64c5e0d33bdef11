// The roughness driver on a real spectrum: the rows of the element's energy-spread table
// take the roughness variance of their energy on the grid, in the work record, while the
// tables keep the straggling alone; nothing happens without roughness; every pass gives the
// same rows (nothing carries from one pass to the next, the end points and the cylinder
// term included), on the evaluation's view as on the state.
#include "spread/roughness.h"

#include <gtest/gtest.h>

#include <cmath>

#include "depth/depth_grid.h"
#include "simulation/sample_fixture.h"
#include "spread/straggling.h"
#include "support/spread_tables.h"

namespace vlk {
namespace {

using namespace testing;

// Au 300 (roughness 30) on Si, Bohr straggling and a 15 keV detector; element 1 (Au) has
// its spread computed, element 2 only the detector's.
SimSample rough_sample() {
    SimSample s({kGoldDef, kSiliconDef}, {{300.0f, {1.0f, 0.0f}}, {20000.0f, {0.0f, 1.0f}}},
                {.step = 10.0f, .inlays = 1000});
    Vlkcom& v = s.v;
    const int g = 1;
    v.sample_submolecule.moldens(1, 1) = 5.9f;
    v.sample_submolecule.moldens(2, 1) = 5.0f;
    v.spread_setup.stragg_state(g) = StragglingState::kStraggling;
    v.spread_setup.stragg_model(g) = StragglingModel::kBohr;
    v.spread_setup.f_strag(g) = 1.0f;
    v.spread_setup.tschalar_on(g) = false;
    v.geo_params.exp_par(exp_slot::kFwhm, g) = 15.0f;
    v.depth_tables.depth_mode(g, 1) = DepthMode::kComputed;
    v.depth_tables.depth_mode(g, 2) = DepthMode::kDetector;
    STRAGGLING(v, v.iong);
    Sample& smp = v.sample;
    smp.rough_code.fill(0);
    smp.rough_model.fill(0);
    smp.rough_code(1) = 1;
    smp.rough_model(1) = 1;
    smp.roughness_on = true;
    v.sample_layer.roughpar(1, 1) = 30.0f;
    return s;
}

TEST(ROUGHNESS, WithoutRoughnessNothingIsComputed) {
    SimSample s = rough_sample();
    Vlkcom& v = s.v;
    v.sample.roughness_on = false;
    v.depth_slab.EIN(2) = -1.0f;
    ROUGHNESS(v, v.iong);
    EXPECT_EQ(v.depth_slab.EIN(2), -1.0f);
    EXPECT_EQ(v.depth_slab.rough_spectrum, 0);
}

TEST(ROUGHNESS, RowsTakeTheVarianceOfTheirEnergy) {
    SimSample s = rough_sample();
    Vlkcom& v = s.v;
    const DepthTables tables = v.depth_tables;
    ROUGHNESS(v, v.iong);
    const DepthSlab& ds = v.depth_slab;
    const DepthTables& t = v.depth_tables;
    EXPECT_TRUE(v.depth_tables == tables);  // the straggling tables stay as they were
    EXPECT_EQ(ds.rough_spectrum, 1);
    EXPECT_TRUE(ds.rough_rows_on(1));
    EXPECT_FALSE(ds.rough_rows_on(2));  // the detector's spread alone: no rows
    const int n = t.depth_npts(1, 1);
    const int lp = ds.last_point(1, 1);
    ASSERT_GT(n, 40);
    // Row j stands for the bottom of slab j, grid point j + 1.
    for (int j = 1; j <= n && j + 1 <= lp; ++j) {
        ASSERT_EQ(t.depth(1, 1, 1, j), ds.EIN(j + 1)) << j;
        EXPECT_EQ(ds.rough_row2(j, 1), ds.rough2(j + 1, 1)) << j;
        EXPECT_FLOAT_EQ(ds.rough_fwhm(j, 1), 2.35482f * std::sqrt(t.depth(1, 1, 3, j) + ds.rough2(j + 1, 1))) << j;
        // No cross section averaged over the beam energy: the beam spread is the table's.
        EXPECT_EQ(ds.rough_beam_sigma(j, 1), t.de_depth(1, 1, 1, j)) << j;
    }
    for (int k = 1; k <= ds.nslab; ++k) EXPECT_EQ(ds.de_rough2(k), 0.0f) << k;
    // Inside the gold the roughness grows to (loss x 30)^2 at its bottom; the width grows.
    EXPECT_GT(ds.rough_row2(25, 1), 0.0f);
    EXPECT_GT(ds.rough_fwhm(40, 1), t.depth(1, 1, 2, 40));

    // Rows between, above and below the grid's energies.
    DepthTables& w = v.depth_tables;
    w.depth(1, 1, 1, 1) = ds.EIN(2) + 50.0f;
    w.depth(1, 1, 1, 10) = 0.5f * (ds.EIN(10) + ds.EIN(11));
    w.depth(1, 1, 1, n) = ds.EIN(lp) - 50.0f;
    testing::take_spread_tables(v);
    ROUGHNESS(v, v.iong);
    EXPECT_EQ(ds.rough_row2(1, 1), ds.rough2(2, 1));
    EXPECT_NEAR(ds.rough_row2(10, 1), 0.5f * (ds.rough2(10, 1) + ds.rough2(11, 1)), 1e-3f * ds.rough2(11, 1));
    EXPECT_EQ(ds.rough_row2(n, 1), ds.rough2(lp, 1));

    // Cross sections averaged over the beam energy: the beam side has its roughness too.
    v.depth_tables = tables;
    testing::take_spread_tables(v);
    v.geometry_setup.rough_geo_on(1) = true;
    ROUGHNESS(v, v.iong);
    EXPECT_GT(ds.de_rough2(40), 0.0f);
    for (int j = 1; j <= n && j + 1 <= lp; ++j)
        EXPECT_FLOAT_EQ(ds.rough_beam_sigma(j, 1), std::sqrt(t.de_depth(1, 1, 2, j) + ds.de_rough2(j + 1))) << j;
}

TEST(ROUGHNESS, EveryPassGivesTheSameRows) {
    SimSample s = rough_sample();
    Vlkcom& v = s.v;
    // Gold cylinders in the gold layer's place, on top of the layer roughness.
    v.sample.flag_cylinder = true;
    v.sample.incl_mol = 1;
    v.sample.incl_radius = 5.0f;
    v.sample.incl_height = 20.0f;
    v.sample.incl_k = 1.0f;
    v.sample_layer.atconc(1, 1) = 0.3f;
    v.sample_layer.atconc(2, 1) = 0.7f;
    v.sample_layer.fvol_sphere(1) = 0.3f;
    v.geometry_setup.rough_geo_on(1) = true;
    ROUGHNESS(v, v.iong);
    const DepthSlab first = v.depth_slab;
    const int lp = first.last_point(1, 1);
    EXPECT_GT(first.rough2(lp, 1), 0.0f);  // the cylinder term reaches the last point
    for (int pass = 0; pass < 3; ++pass) ROUGHNESS(v, v.iong);
    EXPECT_TRUE(v.depth_slab == first);
    // The evaluation's view gives the rows of the state's form, whatever marks and beam-side
    // variances a pass before it left behind.
    v.depth_slab.de_rough2.fill(-1.0f);
    v.depth_slab.rough_rows_on.fill(false);
    v.depth_slab.rough_spectrum = 0;
    ROUGHNESS(spectrum_evaluation(v, v.iong));
    EXPECT_TRUE(v.depth_slab == first);
}

}  // namespace
}  // namespace vlk
