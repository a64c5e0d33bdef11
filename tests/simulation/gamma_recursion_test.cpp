// Layers of gamma-distributed thickness: the choice of the layers and of their thickness
// points, weights that add up to one, the sharp layer as the limit of a vanishing width,
// and the yield of a thin film, linear in its thickness, averaged to the yield at the mean
// thickness.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "simulation/gamma_points.h"
#include "simulation/gamma_recursion.h"
#include "simulation/simulation_driver.h"
#include "toolbox/incomplete_gamma.h"
#include "toolbox/random.h"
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

// Lowest channel with counts: a layer of spread thickness reaches below the sharp one.
int lowest_channel(const SimSample& s) {
    for (int c = 1; c <= s.v.geometry_setup.nch(1); ++c)
        if (s.counts(c) > 0.0f) return c;
    return 0;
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
    EXPECT_LT(lowest_channel(s), lowest_channel(sharp));  // the averaging took place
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
    simulate_spectrum(v, 1);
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

// The recursion on the sample's view varies the thicknesses in the view's work only: the
// model it reads is the same bit for bit afterwards, also when a synthesis at one of the
// points fails (here the step the caller's state adds after it). After a failure the
// synthesis reads the model's thicknesses again, and the next average is the one a fresh
// state makes.
TEST(GammaThickness, RecursionOnTheViewLeavesTheModelAsItWasAlsoWhenAPointFails) {
    const auto rough_film = [] {
        SimSample s = gold_film(30.0f);
        equal_points(s.v, 1, 7, 12.0f);
        return s;
    };
    SimSample fresh = rough_film();
    simulate_spectrum(fresh.v, 1);
    const FArray<float, 2> averaged = fresh.v.spectrum_set.totspc;
    SimSample sharp = rough_film();
    simulate_technique(spectrum_evaluation(sharp.v, 1));
    const FArray<float, 2> at_the_model = sharp.v.spectrum_set.totspc;

    SimSample s = rough_film();
    Vlkcom& v = s.v;
    const FittedModel before = v.model();
    const SampleObjective ob = sample_objective(v);
    for (const int failing : {1, 4, 7}) {
        SCOPED_TRACE(failing);
        int point = 0;
        StateSteps steps;
        steps.after_synthesis = [&](int, bool, bool) {
            if (++point == failing) throw std::runtime_error("synthesis failed");
        };
        EXPECT_THROW(simulate_thickness_points(ob, 1, steps), std::runtime_error);
        EXPECT_TRUE(v.model() == before);
        EXPECT_FALSE(v.gamma_thickness.points_on);
        simulate_technique(ob.spectrum(1));
        EXPECT_TRUE(v.spectrum_set.totspc == at_the_model);
    }
    simulate_thickness_points(ob, 1);
    EXPECT_TRUE(v.model() == before);
    EXPECT_TRUE(v.spectrum_set.totspc == averaged);
}

// Poisson noise on a layer of gamma-distributed thickness is drawn once, on the average over
// the thickness points, channel by channel from the run's sequence: the noisy spectrum is
// the noiseless average with each channel replaced by the next deviate of that count, the
// sequence has moved by the channels' draws only, and the counts are whole. (Noise drawn on
// each point and then averaged has a variance of about the weights' sum of squares times the
// counts, and counts that are not whole.) The same for one spectrum and for every spectrum
// at once.
TEST(GammaThickness, PoissonNoiseIsDrawnOnceOnTheAverage) {
    const auto rough_film = [] {
        SimSample s = gold_film(20.0f);
        equal_points(s.v, 1, 40, 8.0f);
        return s;
    };
    SimSample clean = rough_film();
    simulate_spectrum(clean.v, 1);
    const FArray<float, 2> average = clean.v.spectrum_set.totspc;
    for (const bool every_spectrum : {false, true}) {
        SCOPED_TRACE(every_spectrum);
        SimSample s = rough_film();
        Vlkcom& v = s.v;
        v.run_options.poisson_noise = true;
        v.run_constants.seed1 = 12345;  // seeds as the run's start sets them (not 0)
        v.run_constants.seed2 = 67890;
        RandomSeeds expected = v.run_constants;
        if (every_spectrum) {
            v.fit_flags.recalc.fill(true);
            CALC_FUNCTION(v);
        } else {
            simulate_spectrum(v, 1);
        }
        int counted = 0;
        for (int c = 1; c <= v.geometry_setup.nch(1); ++c) {
            const float want = RPOISSON(expected, average(c, 1));
            ASSERT_EQ(s.counts(c), want) << "channel " << c;
            EXPECT_EQ(s.counts(c), std::floor(s.counts(c))) << "channel " << c;
            if (average(c, 1) != std::floor(average(c, 1))) ++counted;
        }
        EXPECT_GE(counted, 5);  // channels the noise had to make whole
        EXPECT_EQ(v.run_constants.seed1, expected.seed1);
        EXPECT_EQ(v.run_constants.seed2, expected.seed2);
    }
}

// Points and weights from the resolution of the spectrum, then the average over them.
void rough_gold(SimSample& s, float width, bool force_gamma = false) {
    Vlkcom& v = s.v;
    v.sample.rough_model(1) = 1;
    v.sample.force_gamma_roughness = force_gamma;
    v.run_constants.max_gamma_points = 100;
    v.run_constants.max_gamma_combinations = 1000;
    for (int l = 1; l <= v.sample.nlay; ++l) v.sample_layer.roughpar(1, l) = width;
    INITIALISERECURS(v);
    CALC_NPTS_GAMMA(v);
}

void expect_valid_points(const Vlkcom& v, int layer) {
    const GammaThickness& gt = v.gamma_thickness;
    const int n = gt.npts_gamma(layer);
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 210);
    EXPECT_EQ(gt.x_gamma_limits(layer, n), 1.0f);
    float previous = 0;
    for (int k = 1; k <= n; ++k) {
        EXPECT_GE(gt.x_gamma_center(layer, k), previous) << k;
        EXPECT_LE(gt.x_gamma_center(layer, k), gt.x_gamma_limits(layer, k)) << k;
        previous = gt.x_gamma_limits(layer, k);
    }
}

TEST(GammaThickness, PointsFromTheResolutionAverageToTheMeanThickness) {
    // A thin Au film: its yield is linear in the thickness, so the probability-weighted
    // average over the points must give the yield at the mean thickness t.
    SimSample sharp = gold_film(20.0f);
    CALC_FUNCTION(sharp.v);
    SimSample s = gold_film(20.0f);
    rough_gold(s, 8.0f);
    ASSERT_TRUE(s.v.sample_layer.flag_gamma_thick(1));
    expect_valid_points(s.v, 1);
    EXPECT_GT(s.v.gamma_thickness.npts_gamma(1), 3);
    EXPECT_NE(fake(s.v).console.find("npts_gamma(ilay)"), std::string::npos);
    CALC_FUNCTION(s.v);
    EXPECT_NEAR(total(s), total(sharp), 0.01 * total(sharp));
    EXPECT_LT(lowest_channel(s), lowest_channel(sharp));
    EXPECT_EQ(s.v.sample_layer.thick(1), 20.0f);
}

TEST(GammaThickness, VanishingWidthOrThicknessGivesTheSharpSpectrum) {
    struct Case {
        float thick, width;
    };
    for (const Case c : {Case{100.0f, 0.05f}, Case{0.0f, 5.0f}}) {
        SimSample sharp = gold_film(c.thick);
        CALC_FUNCTION(sharp.v);
        SimSample s = gold_film(c.thick);
        rough_gold(s, c.width, true);
        EXPECT_TRUE(s.v.sample_layer.flag_gamma_thick(1));
        expect_valid_points(s.v, 1);
        CALC_FUNCTION(s.v);
        for (int ch = 1; ch <= s.v.geometry_setup.nch(1); ++ch) {
            ASSERT_TRUE(std::isfinite(s.counts(ch))) << ch;
            ASSERT_NEAR(s.counts(ch), sharp.counts(ch), 2e-3f * (1.0f + sharp.counts(ch))) << c.thick << " " << ch;
        }
    }
}

TEST(GammaThickness, AllSpectraAtOnceEqualOneSpectrumAtATime) {
    SampleOptions two{.step = 1.0f, .ngeom = 2};
    SimSample all({kGoldDef}, {{30.0f, {1.0f}}}, two);
    SimSample one({kGoldDef}, {{30.0f, {1.0f}}}, two);
    for (SimSample* s : {&all, &one}) {
        s->v.geo_params.exp_par(exp_slot::kScatteringAngle, 2) = 150.0f;  // a second detector at another angle
        s->v.run_constants.gamma_tail_prob = 1e-4f;
        equal_points(s->v, 1, 7, 12.0f);
    }
    CALC_FUNCTION(all.v);
    for (int g = 1; g <= 2; ++g) simulate_spectrum(one.v, g);
    for (int g = 1; g <= 2; ++g)
        for (int c = 1; c <= 1024; ++c)
            ASSERT_FLOAT_EQ(all.v.spectrum_set.totspc(c, g), one.v.spectrum_set.totspc(c, g)) << g << " " << c;
}

// Rough Au films of thickness t and width w up to t: the chosen points carry weights that
// add up to one and keep the mean thickness t of the gamma distribution, and the Au area
// (linear in the amount for a thin film) stays the smooth film's. Points at the middles of
// their intervals sit too deep in the long tail and raise the area by ~2 % at w = 2t/3.
TEST(GammaThickness, RoughFilmKeepsItsAmount) {
    const float t = 30.0f;
    SimSample sharp = gold_film(t);
    CALC_FUNCTION(sharp.v);
    for (const float ratio : {0.25f, 0.5f, 2.0f / 3.0f, 1.0f}) {
        SimSample s = gold_film(t);
        rough_gold(s, ratio * t);
        ASSERT_TRUE(s.v.sample_layer.flag_gamma_thick(1)) << ratio;
        expect_valid_points(s.v, 1);
        const GammaThickness& gt = s.v.gamma_thickness;
        const int n = gt.npts_gamma(1);
        const float a = 1.0f / (ratio * ratio);
        const float b = a / t;
        float lo = 0;
        float hi = 0;
        gamma_thickness_bounds(a, b, t, 1e-4f, lo, hi);
        double weights = 0;
        double mean = 0;
        float c_prev = 0;
        for (int k = 1; k <= n; ++k) {
            float c = 1;
            float q = 0;
            if (k < n) GRATIO(a, b * (lo + gt.x_gamma_limits(1, k) * (hi - lo)), c, q, 0);
            weights += c - c_prev;
            mean += static_cast<double>(c - c_prev) * (lo + gt.x_gamma_center(1, k) * (hi - lo));
            c_prev = c;
        }
        EXPECT_NEAR(weights, 1.0, 1e-5) << ratio;
        EXPECT_NEAR(mean, t, 1e-3 * t) << ratio;
        CALC_FUNCTION(s.v);
        EXPECT_NEAR(total(s), total(sharp), 2e-3 * total(sharp)) << ratio;
    }
}

// Depth-profile spectra take the point count from w/t alone.
SimSample depth_profile_sample(int layers, float width_over_fwhm_thick) {
    std::vector<LayerDef> defs(static_cast<std::size_t>(layers), LayerDef{100.0f, {1.0f}});
    SimSample s({kGoldDef}, defs);
    GeometrySetup& gs = s.v.geometry_setup;
    gs.is_rbs(1) = false;
    gs.is_sims(1) = true;
    rough_gold(s, width_over_fwhm_thick * 2.35482f * 100.0f);
    return s;
}

TEST(GammaThickness, ThreeLayersOfTenPointsWarnOfTooManyCombinations) {
    SimSample s = depth_profile_sample(3, 0.5f);
    const std::string& console = fake(s.v).console;
    EXPECT_NE(console.find("Each calculation requires   1000 different functions due to roughness"),
              std::string::npos);
    // With the warning the ten equal intervals are kept as they are.
    for (int l = 1; l <= 3; ++l) {
        ASSERT_EQ(s.v.gamma_thickness.npts_gamma(l), 10) << l;
        for (int k = 1; k <= 10; ++k)
            EXPECT_NEAR(s.v.gamma_thickness.x_gamma_limits(l, k), 0.1f * static_cast<float>(k), 1e-5f);
    }
}

TEST(GammaThickness, PointCountStaysWithinTheTables) {
    // w / (2.35482 t) = 100 asks for 500 points; the tables hold 210.
    SimSample s = depth_profile_sample(1, 100.0f);
    expect_valid_points(s.v, 1);
    SimSample few = depth_profile_sample(1, 0.5f);
    expect_valid_points(few.v, 1);
    EXPECT_GE(few.v.gamma_thickness.npts_gamma(1), 3);
}

}  // namespace
}  // namespace vlk
