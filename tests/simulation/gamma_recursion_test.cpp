// Layers of gamma-distributed thickness: weights that add up to one, the sharp layer as
// the limit of a vanishing width, and the yield of a thin film, linear in its thickness,
// averaged to the yield at the mean thickness.
#include <gtest/gtest.h>

#include <cmath>

#include "simulation/gamma_recursion.h"
#include "simulation/simulation_driver.h"
#include "sample_fixture.h"

namespace vlk {
namespace {

using namespace testing;

// Equal intervals on [x_lo, x_hi] with the points at their middles.
void equal_points(Vlkcom& v, int layer, int n, float width) {
    GammaThickness& gt = v.gamma_thickness;
    v.sample_layer.flag_gamma_thick(layer) = true;
    v.sample_layer.roughpar(1, layer) = width;
    gt.npts_gamma(layer) = n;
    for (int k = 1; k <= n; ++k) {
        gt.x_gamma_limits(layer, k) = static_cast<float>(k) / static_cast<float>(n);
        gt.x_gamma_center(layer, k) = (static_cast<float>(k) - 0.5f) / static_cast<float>(n);
    }
}

double total(const SimSample& s) {
    double sum = 0;
    for (int c = 1; c <= s.v.geometry_setup.nch(1); ++c) sum += s.counts(c);
    return sum;
}

SimSample gold_film(float nt) {
    SimSample s({kGoldDef}, {{nt, {1.0f}}}, {.step = 1.0f});
    s.v.run_constants.gamma_tail_prob = 1e-4f;
    for (int l = 1; l <= s.v.sample.nlay; ++l) s.v.gamma_thickness.npts_gamma(l) = 1;
    return s;
}

TEST(GammaThickness, VanishingWidthGivesTheSharpLayer) {
    SimSample sharp = gold_film(100.0f);
    CALC_FUNCTION_IONG(sharp.v);
    for (float width : {0.0f, 0.05f}) {
        SimSample s = gold_film(100.0f);
        equal_points(s.v, 1, 3, width);
        CALC_FUNCTION_IONG(s.v);
        EXPECT_NEAR(total(s), total(sharp), 2e-3 * total(sharp)) << width;
        EXPECT_EQ(s.v.sample_layer.thick(1), 100.0f);  // nominal again after the recursion
    }
}

TEST(GammaThickness, ThinFilmYieldAveragesToTheMeanThickness) {
    SimSample sharp = gold_film(20.0f);
    CALC_FUNCTION_IONG(sharp.v);
    SimSample s = gold_film(20.0f);
    equal_points(s.v, 1, 40, 8.0f);
    CALC_FUNCTION_IONG(s.v);
    EXPECT_NEAR(total(s), total(sharp), 0.02 * total(sharp));
}

TEST(GammaThickness, WeightsOfAllCombinationsAddUpToOne) {
    SimSample s({kGoldDef, kSiliconDef}, {{30.0f, {1.0f, 0.0f}}, {50.0f, {0.0f, 1.0f}}});
    Vlkcom& v = s.v;
    v.run_constants.gamma_tail_prob = 1e-4f;
    equal_points(v, 1, 4, 12.0f);
    equal_points(v, 2, 5, 30.0f);
    // Without simulation (stopping-fit mode) the accumulated spectrum is the weight sum.
    v.stopping_fit.fitsc_mode = true;
    for (int c = 1; c <= v.geometry_setup.nch(1); ++c) v.spectrum_set.totspc(c, 1) = 1.0f;
    simulate_spectrum(v);
    EXPECT_NEAR(s.counts(500), 1.0f, 1e-5f);
    for (int l = 1; l <= 2; ++l) EXPECT_GT(v.gamma_thickness.p_thick_lay(l), 0.0f);
}

TEST(GammaThickness, SelectionOfTheLayers) {
    SimSample s({kGoldDef}, {{100.0f, {1.0f}}, {100.0f, {1.0f}}, {100.0f, {1.0f}}});
    Vlkcom& v = s.v;
    v.sample_layer.roughpar(1, 1) = 20.0f;  // exactly t/5: not taken
    v.sample_layer.roughpar(1, 2) = 20.5f;
    v.sample_layer.roughpar(1, 3) = 1.0f;
    EXPECT_EQ(INITIALISERECURS(v), 0);  // roughness model 1 off
    v.sample.rough_model(1) = 1;
    EXPECT_EQ(INITIALISERECURS(v), 1);
    EXPECT_FALSE(v.sample_layer.flag_gamma_thick(1));
    EXPECT_TRUE(v.sample_layer.flag_gamma_thick(2));
    v.sample.force_gamma_roughness = true;
    EXPECT_EQ(INITIALISERECURS(v), 3);
    v.sample.force_gauss_roughness = true;
    EXPECT_EQ(INITIALISERECURS(v), 0);
    EXPECT_FALSE(v.sample_layer.flag_gamma_thick(2));
}

}  // namespace
}  // namespace vlk
