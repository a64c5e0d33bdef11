// The latent fits: the three-point derivative rule, the least-squares displacement and
// standard error against a weighted linear regression solved directly, the robust
// variance, and the random visiting orders.
#include "bayes/latent_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "support/sample_setup.h"

namespace vlk {
namespace {

// One backscattering spectrum of 16 channels with one fitted window over channels lo..hi,
// the latent tables allocated.
struct LatentSample {
    testing::SampleState s{1, 1, /*flag_newbag=*/true};
    Vlkcom& v = s.v;

    LatentSample(int lo, int hi) {
        GeometrySetup& gs = v.geometry_setup;
        gs.is_rbs(1) = true;
        gs.nroi(1) = 1;
        gs.roi_lo(1, 1) = lo;
        gs.roi_hi(1, 1) = hi;
        v.synthesis_memory(1).low_shift = 0;
        v.fit_flags.recalc(1) = true;
        v.run_options.x2_plain = true;
        v.latent.lat_dl_min = -1e30f;
        v.latent.lat_dl_max = 1e30f;
    }
    // Channel c: data y, variance var, centre simulation 0 and derivative D.
    void set(int c, float y, float var, float D) {
        v.fit_target.mcmcdata(c, 1) = y;
        v.fit_target.mcmcvar(c, 1) = var;
        v.partial_spectra.partial(2, c, 1) = 0;
        v.fit_target.latent_diff(c, 1) = D;
    }
};

TEST(LatentDerivative, FollowsTheThreePointRuleAndGivesZeroWhereItCannot) {
    struct Case {
        float y1, y2, y3, dn, up, want;
    };
    const Case cases[] = {
        {1, 2, 4, 1, 1, 25.0f / 18.0f},  // r = 2/3, slopes 1 and 2
        {4, 2, 1, 1, 1, -25.0f / 18.0f},  // falling: the same with the sign turned
        {1, 2, 3, 0.5f, 0.5f, 2},          // a straight line gives its slope
        {3, 3, 3, 1, 1, 0},                // flat
        {1, 3, 2, 1, 1, 0},                // centre a strict maximum
        {2, 1, 3, 1, 1, 0},                // centre a strict minimum
        {1, 2, 4, 0, 1, 0},                // a zero step tells nothing
        {1, 2, 4, 1, 0, 0},
        {0, 0, 0, 0, 0, 0},                // zero steps of a zero parameter: no NaN
        {1, 2, 3, -0.5f, -0.5f, -2},       // signed steps of a negative parameter
    };
    for (const Case& c : cases) {
        const float d = latent_derivative(c.y1, c.y2, c.y3, c.dn, c.up);
        EXPECT_TRUE(std::isfinite(d));
        EXPECT_NEAR(d, c.want, 1e-6f) << c.y1 << " " << c.y2 << " " << c.y3 << " steps " << c.dn << " " << c.up;
    }
}

TEST(LatentFunction, AgreesWithAWeightedRegressionSolvedDirectly) {
    LatentSample t(3, 12);
    // Residuals d = 2.5 D + noise with varying variances.
    const float noise[] = {0.3f, -0.2f, 0.1f, 0.4f, -0.5f, 0.2f, -0.1f, 0.0f, 0.25f, -0.3f};
    std::vector<double> D, d, w;
    for (int c = 3; c <= 12; ++c) {
        const float Dc = 0.5f + 0.3f * static_cast<float>(c) + 0.02f * static_cast<float>(c * c);
        const float var = 1.0f + 0.5f * static_cast<float>(c % 4);
        const float dc = 2.5f * Dc + noise[c - 3];
        t.set(c, dc, var, Dc);
        D.push_back(Dc);
        d.push_back(dc);
        w.push_back(1.0 / var);
    }
    LATENT_FUNCTION_1(t.v);

    // Through the origin: b = sum(w d D) / sum(w D^2).
    double num = 0, den = 0;
    for (std::size_t i = 0; i < D.size(); ++i) {
        num += w[i] * d[i] * D[i];
        den += w[i] * D[i] * D[i];
    }
    EXPECT_NEAR(t.v.latent.lat_dl, num / den, 1e-5 * std::abs(num / den));
    // With an intercept, d = a + b D: the standard error of b is the root of the (b, b)
    // entry of the inverse of the weighted normal matrix [[sum w, sum w D], [sum w D, sum w D^2]].
    double a00 = 0, a01 = 0, a11 = 0;
    for (std::size_t i = 0; i < D.size(); ++i) {
        a00 += w[i];
        a01 += w[i] * D[i];
        a11 += w[i] * D[i] * D[i];
    }
    const double inv11 = a00 / (a00 * a11 - a01 * a01);
    EXPECT_NEAR(t.v.latent.lat_sl, std::sqrt(inv11), 1e-4 * std::sqrt(inv11));
    EXPECT_TRUE(t.v.latent.lat_sl_known);
}

TEST(LatentFunction, ClampsTheDisplacementNotTheErrorAndGivesZeroOrNoStepWithoutInformation) {
    LatentSample t(2, 5);
    for (int c = 2; c <= 5; ++c) t.set(c, 10.0f * static_cast<float>(c), 1, static_cast<float>(c));
    t.v.latent.lat_dl_min = -1;
    t.v.latent.lat_dl_max = 1;
    LATENT_FUNCTION_1(t.v);
    EXPECT_FLOAT_EQ(t.v.latent.lat_dl, 1.0f);  // 10 clamped
    const float sl = t.v.latent.lat_sl;
    EXPECT_GT(sl, 0.0f);

    // No derivative anywhere: both 0, and 0 is the member's answer.
    for (int c = 2; c <= 5; ++c) t.set(c, 1, 1, 0);
    LATENT_FUNCTION_1(t.v);
    EXPECT_EQ(t.v.latent.lat_dl, 0.0f);
    EXPECT_EQ(t.v.latent.lat_sl, 0.0f);
    EXPECT_TRUE(t.v.latent.lat_sl_known);

    // The same derivative in every channel: a displacement, but the denominator is 0; no
    // step length, the caller keeps its own (never a NaN or an infinity).
    for (int c = 2; c <= 5; ++c) t.set(c, 3, 1, 1.5f);
    LATENT_FUNCTION_1(t.v);
    EXPECT_FLOAT_EQ(t.v.latent.lat_dl, 1.0f);  // 2 clamped to 1
    EXPECT_FALSE(t.v.latent.lat_sl_known);
    EXPECT_EQ(latent_step_or(t.v.latent, 0.25f), 0.25f);

    // Channels without a positive variance carry no weight; a spectrum not flagged none.
    for (int c = 2; c <= 5; ++c) t.set(c, 1, 0, 1);
    LATENT_FUNCTION_1(t.v);
    EXPECT_EQ(t.v.latent.lat_dl, 0.0f);
    for (int c = 2; c <= 5; ++c) t.set(c, 10.0f * static_cast<float>(c), 1, static_cast<float>(c));
    t.v.fit_flags.recalc(1) = false;
    LATENT_FUNCTION_1(t.v);
    EXPECT_EQ(t.v.latent.lat_dl, 0.0f);
}

TEST(LatentFunction, StartsAtTheShiftedFirstChannel) {
    LatentSample t(2, 6);
    t.v.synthesis_memory(1).low_shift = 3;  // fitted channels 5..6
    t.set(2, 1000, 1, 1);                // would dominate if taken in
    for (int c = 3; c <= 6; ++c) t.set(c, 2, 1, 1);
    t.set(5, 3, 1, 1);
    t.set(6, 5, 1, 2);
    LATENT_FUNCTION_1(t.v);
    EXPECT_EQ(t.v.synthesis_memory(1).fit_lo(1), 5);
    EXPECT_NEAR(t.v.latent.lat_dl, (3.0 + 10.0) / 5.0, 1e-6);
}

TEST(CalculateErrorLatent, DampsLargeResidualsLikeTheLogarithmicFigure) {
    LatentSample t(1, 1);
    Vlkcom& v = t.v;
    v.run_options.x2_plain = false;
    v.run_options.log_cutoff_sq = 4;
    for (float d : {1.0f, 2.0f, 3.0f, 10.0f, -30.0f}) {
        float var = 1;
        CALCULATE_ERROR_LATENT(v, d, var);
        const float x = d * d;
        const float term = x <= 4 ? x : 4 + std::log(1 + x - 4);
        EXPECT_NEAR(d * d / var, term, 1e-4f * term) << d;
    }
    v.run_options.x2_plain = true;
    float var = 1;
    CALCULATE_ERROR_LATENT(v, 30, var);
    EXPECT_EQ(var, 1.0f);
}

TEST(RandomOrder, IsAPermutationAndOneLayerMakesOneDrawPair) {
    testing::SampleState s(1, 5, /*flag_newbag=*/true);
    Vlkcom& v = s.v;
    v.run_constants.seed1 = 12345;
    v.run_constants.seed2 = 67890;
    v.sample.nlay = 1;
    const RandomSeeds before = v.run_constants;
    RANDOM_NLAY(v);
    EXPECT_EQ(v.sample_layer.lay_order(1), 1);
    RandomSeeds two = before;
    R(two);
    R(two);
    EXPECT_EQ(v.run_constants.seed1, two.seed1);
    EXPECT_EQ(v.run_constants.seed2, two.seed2);

    v.sample.nlay = 9;
    RANDOM_NLAY(v);
    std::set<int> seen;
    for (int i = 1; i <= 9; ++i) seen.insert(v.sample_layer.lay_order(i));
    EXPECT_EQ(seen.size(), 9u);
    EXPECT_EQ(*seen.begin(), 1);

    for (int m = 1; m <= 5; ++m) v.sample_layer.mol_order(m) = m;
    RANDOM_NMOLS(v);
    std::set<int> mols;
    for (int m = 1; m <= 5; ++m) mols.insert(v.sample_layer.mol_order(m));
    EXPECT_EQ(mols.size(), 5u);
    EXPECT_EQ(*mols.rbegin(), 5);
}

}  // namespace
}  // namespace vlk
