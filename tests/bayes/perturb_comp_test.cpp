// The latent composition proposal on the bundled Au/SiO2/Si example, whose oxide layer
// holds a little gold: targets simulated from a known gold content are found again by one
// pass with latent_apply, with positive finite step lengths; without latent_apply the
// concentrations stay as they were; the trial-change table of one molecule in a layer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "bayes/perturb_comp.h"
#include "elements/molecule_density.h"
#include "simulation/simulation_driver.h"
#include "datamodel/records_pixe.h"
#include "support/objective_sample.h"

namespace vlk {
namespace {

// Molecules of the example's structure file, in its order.
constexpr int kAu = 1, kSiO2 = 2, kSi = 3;

const std::vector<std::pair<std::string, std::string>> kSample = {
    {"mcmc.bi", "1 2 0 0\n"},
    {"vlk.prf", "3\n30 1 0 0\n6500 0.05 0.95 0\n20000 0 0 1\n"},
};

void set_layer(Vlkcom& v, int l, float au, float sio2, float si) {
    v.sample_layer.atconc(kAu, l) = au;
    v.sample_layer.atconc(kSiO2, l) = sio2;
    v.sample_layer.atconc(kSi, l) = si;
    MOLLAYERM(v);
}

// The targets of the chain: the simulated spectrum of the model as it stands, with
// counting-statistics variances.
void targets_from_simulation(Vlkcom& v) {
    CALC_FUNCTION(v);
    const ChannelSpan w = v.geometry_setup.window_span(1);
    for (int c = w.lo; c <= w.hi; ++c) {
        v.fit_target.mcmcdata(c, 1) = v.spectrum_set.totspc(c, 1);
        v.fit_target.mcmcvar(c, 1) = std::max(v.spectrum_set.totspc(c, 1), 1.0f);
    }
}

float layer_sum(const Vlkcom& v, int l) {
    float s = 0;
    for (int q = 1; q <= v.sizing.nmols; ++q) s += v.sample_layer.atconc(q, l);
    return s;
}

TEST(PerturblComp, OnePassMovesALayersCompositionToWhereTheTargetsWereMade) {
    struct Case {
        const char* what;
        int layer;
        float made[3], start[3];  // Au, SiO2, Si
        float tol;
    };
    const Case cases[] = {
        {"gold in the oxide", 2, {0.08f, 0.92f, 0}, {0.05f, 0.95f, 0}, 0.004f},
        // Oxide and silicon share the silicon signal (the last layer is held to the
        // substrate molecule). The oxygen changes the stopping of the thick layer, which
        // the linear model leaves out: most of the way, no overshoot.
        {"silicon in the oxide", 2, {0, 0.7f, 0.3f}, {0, 0.8f, 0.2f}, 0.03f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        testing::ObjectiveSample sample("rbs", "ausio2si", kSample);
        Vlkcom& v = sample.v;
        set_layer(v, k.layer, k.made[0], k.made[1], k.made[2]);
        targets_from_simulation(v);
        set_layer(v, k.layer, k.start[0], k.start[1], k.start[2]);

        v.latent.latent_apply = true;
        PERTURBL_COMP(v);
        v.latent.latent_apply = false;

        const SampleLayer& sl = v.sample_layer;
        for (int q = 1; q <= 3; ++q) {
            EXPECT_NEAR(sl.atconc(q, k.layer), k.made[q - 1], k.tol) << q;
            EXPECT_GE((sl.atconc(q, k.layer) - k.made[q - 1]) * (k.start[q - 1] - k.made[q - 1]), 0.0f) << q;
            if (k.start[q - 1] == 0.0f) continue;
            const float step = v.mcmc_steps.sl_atconc(q, k.layer);
            EXPECT_TRUE(std::isfinite(step) && step > 0.0f && step <= 0.25f) << q << " " << step;
        }
        // The gold layer stays (nearly) pure and every layer sums to 1 within [0, 1].
        EXPECT_GT(sl.atconc(kAu, 1), 0.99f);
        for (int l = 1; l <= v.sample.nlay; ++l) {
            EXPECT_NEAR(layer_sum(v, l), 1.0f, 1e-5f) << l;
            for (int q = 1; q <= v.sizing.nmols; ++q) {
                EXPECT_GE(sl.atconc(q, l), 0.0f);
                EXPECT_LE(sl.atconc(q, l), 1.0f);
                EXPECT_TRUE(std::isfinite(v.mcmc_steps.sl_atconc(q, l)));
                EXPECT_TRUE(std::isfinite(v.mcmc_deltas.dl_atconc(q, l)));
            }
        }
        EXPECT_FALSE(v.latent.latent_on);
        EXPECT_TRUE(v.fit_flags.recalc(1));
    }
}

TEST(PerturblComp, WithoutApplyTheConcentrationsStayAndTheEstimatesPointToTheTargets) {
    testing::ObjectiveSample sample("rbs", "ausio2si", kSample);
    Vlkcom& v = sample.v;
    set_layer(v, 2, 0.08f, 0.92f, 0);
    targets_from_simulation(v);
    set_layer(v, 2, 0.05f, 0.95f, 0);
    const FArray<float, 2> before = v.sample_layer.atconc;

    PERTURBL_COMP(v);

    // The molecules at 0 were raised for the latent spectra and are 0 again.
    EXPECT_TRUE(v.sample_layer.atconc == before);
    // Each estimate alone brings the gold of layer 2 towards 0.08 after renormalisation:
    // (0.05 + u) / (1 + u) = 0.08 by adding gold, (0.95 + u) / (1 + u) = 0.92 by taking
    // oxide away. The second is far from linear in u (u = -0.375); the estimate stops once
    // two trials agree within an eighth, most of the way there.
    const float du = v.mcmc_deltas.dl_atconc(kAu, 2);
    const float ds = v.mcmc_deltas.dl_atconc(kSiO2, 2);
    EXPECT_NEAR((0.05f + du) / (1 + du), 0.08f, 0.004f) << du;
    EXPECT_NEAR((0.95f + ds) / (1 + ds), 0.92f, 0.01f) << ds;
    EXPECT_LT(ds, -0.25f);
    for (const int m : {kAu, kSiO2}) {
        const float step = v.mcmc_steps.sl_atconc(m, 2);
        EXPECT_TRUE(std::isfinite(step) && step > 0.0f && step <= 0.25f) << m << " " << step;
    }
}

TEST(PerturblComp, TrialChangeOfOneMoleculeTakesFromTheOthersAndStopsAtTheBounds) {
    testing::ObjectiveSample sample("rbs", "ausio2si", kSample);
    Vlkcom& v = sample.v;
    SampleLayer& sl = v.sample_layer;
    struct Case {
        int m, l;
        float trial;
        float kept;               // the trial after its shortening
        std::vector<float> didj;  // Au, SiO2, Si
    };
    // The molecule is moved by the trial t and the layer renormalised: it changes by
    // (1 - x) / (1 + t) per unit trial, every other molecule q by -x_q / (1 + t).
    const Case cases[] = {
        {kAu, 2, 0.01f, 0.01f, {0.95f / 1.01f, -0.95f / 1.01f, 0}},
        {kSiO2, 2, -0.02f, -0.02f, {-0.05f / 0.98f, 0.05f / 0.98f, 0}},
        {kSi, 2, 0.5f, 0.5f, {-0.05f / 1.5f, -0.95f / 1.5f, 1 / 1.5f}},
        {kAu, 1, 0.01f, 0.0f, {0, 0, 0}},      // already all gold: no trial left
        {kSiO2, 2, -1.5f, -0.95f, {-1, 1, 0}},  // shortened to empty the oxide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.m) + " " + std::to_string(c.l) + " " + std::to_string(c.trial));
        const FArray<float, 2> before = sl.atconc;
        v.latent.lat_trial = c.trial;
        DELTAIDELTAJ_MOL(v, c.m, c.l);
        EXPECT_NEAR(v.latent.lat_trial, c.kept, 1e-6f);
        EXPECT_TRUE(sl.atconc == before);
        for (int q = 1; q <= 3; ++q) EXPECT_NEAR(sl.didj(q), c.didj[static_cast<std::size_t>(q - 1)], 1e-4f) << q;
    }
}

}  // namespace
}  // namespace vlk

namespace vlk {
namespace {

// The bundled PIXE example: a steel layer on a second layer of the last molecule.
TEST(PerturblComp, PixeLinesGiveTheirDerivativesAndFiniteEstimates) {
    testing::ObjectiveSample sample("pixe", "steel", {{"mcmc.bi", "1 2 0 0\n"}});
    Vlkcom& v = sample.v;
    ASSERT_TRUE(v.geometry_setup.is_pixe(1));
    ASSERT_TRUE(v.latent.b_ijk_PIXElay.allocated());
    const FArray<float, 2> before = v.sample_layer.atconc;
    PERTURBL_COMP(v);
    EXPECT_TRUE(v.sample_layer.atconc == before);
    // More of a measured element in the top layer gives more of its lines.
    int measured = 0;
    for (int e = 1; e <= v.sizing.nels; ++e) {
        const double y = v.pixe_records.PIXEDATA(1, e).pixe_area[kKa12];
        if (!(y >= 1.0) || !(v.depth_slab.amnt(e, 1) > 0.0f)) continue;
        ++measured;
        EXPECT_GT(v.latent.b_ijk_PIXElay(1, e, 1)[kKa12], 0.0) << e;
    }
    EXPECT_GT(measured, 0);
    for (int l = 1; l <= v.sample.nlay; ++l)
        for (int q = 1; q <= v.sizing.nmols; ++q) {
            EXPECT_TRUE(std::isfinite(v.mcmc_deltas.dl_atconc(q, l)));
            const float step = v.mcmc_steps.sl_atconc(q, l);
            EXPECT_TRUE(std::isfinite(step) && step >= 0.0f && step <= 0.25f) << q << " " << l;
        }
}

}  // namespace
}  // namespace vlk
