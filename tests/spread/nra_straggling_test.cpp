// Energy-loss straggling in a reaction spectrum: 2000 keV protons on a Li / Si / Li
// sandwich, 7Li(p,a0)4He seen at 160 degrees with the measured cross section of the
// reaction example. With Bohr straggling (no stopping-ratio scaling, no beam or detector
// spread) the spread of the alphas from a depth is the proton's Bohr variance carried
// through the two-body kinematics plus the alpha's own Bohr variance on the way out; the
// convolution keeps the counts and widens each peak by that variance.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "physics/stopping_tables.h"
#include "simulation/li7_spectrum.h"
#include "simulation/sample_fixture.h"
#include "simulation/simulation_driver.h"
#include "spread/straggling.h"

namespace vlk {
namespace {

using namespace testing;

constexpr double kTheta = 160.0;  // degrees, normal incidence
constexpr float kEp = 2000.0f;    // keV
constexpr float kLi = 20.0f;      // each 7Li film, 1e15 at/cm2
constexpr float kSi = 2000.0f;    // the Si spacer, 1e15 at/cm2
constexpr float kOffset = 7000.0f;
constexpr int kNch = 1024;        // 1 keV per channel from 7000 keV

// Bohr variance per 1e18 at/cm2: 0.26 Z1^2 Z2 keV^2.
double bohr(int z1, int z2) { return 0.26 * z1 * z1 * z2; }

struct Sandwich {
    std::unique_ptr<SimSample> s;

    explicit Sandwich(bool straggling) {
        const ElementDef li7{3, static_cast<float>(kMassLi7), {{static_cast<float>(kMassLi7), 1.0f}}};
        SampleOptions o{.e0 = kEp, .theta = static_cast<float>(kTheta), .gain = 1.0f, .offset = kOffset,
                        .nch = kNch, .step = 5.0f};
        o.z_beam = 1;
        o.m_beam = static_cast<float>(kMassP);
        o.beam_name = "1H";
        s = std::make_unique<SimSample>(std::vector<ElementDef>{li7, kSiliconDef},
                                        std::vector<LayerDef>{{kLi, {1, 0}}, {kSi, {0, 1}}, {kLi, {1, 0}}}, o);
        Vlkcom& v = s->v;
        GeometrySetup& gs = v.geometry_setup;
        make_li7_reaction(v);
        // The alphas' stopping on a grid up to 9 MeV, as the cross-section loading sets it.
        gs.onnstop(1) = 0.0f;
        gs.cnnstop(1) = 9000.0f / static_cast<float>(v.sizing.innstop);
        gs.emax_inout(1, 2) = 9000.0f;
        ALLSTOPPINGS(v, 2);
        if (straggling) {
            SpreadSetup& sp = v.spread_setup;
            sp.stragg_state(1) = StragglingState::kStraggling;
            sp.stragg_model(1) = StragglingModel::kBohr;
            sp.f_strag(1) = 1.0f;
            sp.tschalar_on(1) = false;
            sp.md_bes(1) = 0.0f;
            v.geo_params.exp_par(exp_slot::kFwhm, 1) = 0.0f;
            v.geo_params.exp_par(exp_slot::kFwhmSlope, 1) = 0.0f;
            for (int e = 1; e <= 2; ++e) v.depth_tables.depth_mode(1, e) = DepthMode::kComputed;
            STRAGGLING(v, v.iong);
        }
        CALC_FUNCTION_IONG(v);
    }
    Vlkcom& v() const { return s->v; }
};

// Slope of the alpha energy against the proton energy.
double kinematic_slope(double ep) { return (alpha_energy(ep + 1.0, kTheta) - alpha_energy(ep - 1.0, kTheta)) / 2.0; }

TEST(STRAGGLING, ReactionRowsCarryTheBeamSpreadThroughTheKinematics) {
    const Sandwich w(true);
    const Vlkcom& v = w.v();
    ASSERT_EQ(v.geometry_setup.nr_el(1), 1);
    const double f1 = 1.0, f2 = 1.0 / std::cos((180.0 - kTheta) * M_PI / 180.0);
    const int n = v.depth_tables.depth_npts(1, 1);
    ASSERT_GT(n, 400);
    const DepthSlab& ds = v.depth_slab;
    double t_li = 0, t_si = 0;  // depth of the row's lower boundary, 1e15 at/cm2 of each
    int checked = 0;
    for (int r = 2; r <= n; ++r) {
        const double th = ds.slab_thick(r);
        if (ds.slab_conc(r, 1) > 0.5f) t_li += th;
        else t_si += th;
        if (t_si < 100.0) continue;
        const double in = 1e-3 * f1 * (bohr(1, 3) * t_li + bohr(1, 14) * t_si);
        const double out = 1e-3 * f2 * (bohr(2, 3) * t_li + bohr(2, 14) * t_si);
        const double k = kinematic_slope(v.depth_tables.depth(1, 1, 1, r));
        const double var = k * k * in + out;
        EXPECT_NEAR(v.depth_tables.depth(1, 1, 3, r), var, 0.01 * var) << r;
        ++checked;
    }
    EXPECT_GT(checked, 300);
}

struct Peak {
    double sum = 0, mean = 0, var = 0;
};

// Sum, mean and variance (channels) of the spectrum over [lo, hi].
Peak peak(const Vlkcom& v, int lo, int hi) {
    Peak p;
    for (int c = lo; c <= hi; ++c) {
        p.sum += v.spectrum_set.totspc(c, 1);
        p.mean += v.spectrum_set.totspc(c, 1) * c;
    }
    p.mean /= p.sum;
    for (int c = lo; c <= hi; ++c) p.var += v.spectrum_set.totspc(c, 1) * (c - p.mean) * (c - p.mean);
    p.var /= p.sum;
    return p;
}

TEST(SPCTRM_NRA, StragglingKeepsTheCountsAndWidensTheDeepPeakByTheBohrVariance) {
    const Sandwich plain(false), spread(true);
    // The two alpha peaks, split halfway between them.
    const Peak whole = peak(plain.v(), 1, kNch);
    ASSERT_GT(whole.sum, 0.0);
    const int top = static_cast<int>(alpha_energy(kEp, kTheta) - kOffset) + 1;
    const int split = (top + static_cast<int>(whole.mean)) / 2 - 10;
    ASSERT_GT(split, 50);
    const Peak deep0 = peak(plain.v(), 1, split), surf0 = peak(plain.v(), split + 1, kNch);
    const Peak deep1 = peak(spread.v(), 1, split), surf1 = peak(spread.v(), split + 1, kNch);
    ASSERT_GT(surf0.mean - deep0.mean, 30.0);

    EXPECT_NEAR(peak(spread.v(), 1, kNch).sum, whole.sum, 0.01 * whole.sum);
    EXPECT_NEAR(deep1.sum, deep0.sum, 0.01 * deep0.sum);
    EXPECT_NEAR(deep1.mean, deep0.mean, 0.2);
    EXPECT_NEAR(surf1.mean, surf0.mean, 0.2);

    // The surface film is barely spread; the deep one by the Bohr variance at its middle.
    EXPECT_LT(surf1.var - surf0.var, 0.3);
    const double f2 = 1.0 / std::cos((180.0 - kTheta) * M_PI / 180.0);
    const double t_li = 1.5 * kLi;
    const double k = kinematic_slope(kEp - 20.0);
    const double added = 1e-3 * (k * k * (bohr(1, 3) * t_li + bohr(1, 14) * kSi) +
                                 f2 * (bohr(2, 3) * t_li + bohr(2, 14) * kSi));
    EXPECT_NEAR(deep1.var - deep0.var, added, 0.02 * added);
}

}  // namespace
}  // namespace vlk
