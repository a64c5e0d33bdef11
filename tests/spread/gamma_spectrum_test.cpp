// Thick layers simulated with the energy spread of their depth: the gamma-shaped and the
// Gaussian spread of backscattering, and the spread of a reaction spectrum, move counts
// between channels but neither create nor lose any.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/detector_response.h"
#include "simulation/simulation_driver.h"
#include "depth/depth_grid.h"
#include "simulation/sample_fixture.h"
#include "simulation/spectrum_rbs.h"
#include "spread/straggling.h"

namespace vlk {
namespace {

using namespace testing;

struct Spectrum {
    double total = 0, mean = 0;
    std::vector<float> counts;
};

// 2000 keV 4He on 3000e15 Si/cm2 (a film about 600 keV thick in the spectrum), Bohr
// straggling with the Tschalar effect and a 15 keV detector; no shape: without straggling.
Spectrum simulate(StragglingShape shape) {
    const ElementDef si{14, 28.0855f, {{28.0855f, 1.0f}}};
    SimSample s({si}, {{3000.0f, {1.0f}}}, {.gain = 2.0f, .nch = 1024, .step = 10.0f, .inlays = 1000});
    Vlkcom& v = s.v;
    SpreadSetup& sp = v.spread_setup;
    v.geo_params.exp_par(exp_slot::kFwhm, 1) = 15.0f;
    sp.stragg_model(1) = StragglingModel::kBohr;
    sp.f_strag(1) = 1.0f;
    sp.tschalar_on(1) = true;
    sp.md_bes(1) = 0.0f;
    v.detector_setup.e0_beamfoil(1) = v.geo_params.exp_par(exp_slot::kBeamEnergy, 1);  // no beam foil
    if (shape == StragglingShape::kNone) {
        sp.stragg_state(1) = StragglingState::kDetector;
        ICONV(v, v.iong);
        LAYERM(v, v.iong);
    } else {
        sp.stragg_state(1) = StragglingState::kStraggling;
        sp.stragg_shape(1) = shape;
        v.depth_tables.depth_mode(1, 1) = DepthMode::kComputed;
        STRAGGLING(v, v.iong);
    }
    SPCTRM(v, v.iong);
    Spectrum r;
    for (int c = 1; c <= 1024; ++c) {
        r.counts.push_back(s.counts(c));
        r.total += s.counts(c);
        r.mean += s.counts(c) * c;
    }
    r.mean /= r.total;
    return r;
}

TEST(CONVDEPT_GAMMA, ThickLayerSpectrumKeepsItsCounts) {
    const Spectrum plain = simulate(StragglingShape::kNone), gauss = simulate(StragglingShape::kGaussian),
                   gamma = simulate(StragglingShape::kGamma);
    ASSERT_GT(plain.total, 5e3);
    EXPECT_NEAR(gauss.total / plain.total, 1.0, 0.01);
    EXPECT_NEAR(gamma.total / plain.total, 1.0, 0.01);
    EXPECT_NEAR(gamma.total / gauss.total, 1.0, 0.01);
    EXPECT_NEAR(gamma.mean, gauss.mean, 1.0);
    // On the plateau between the surface and the back edge the three agree.
    for (int c = 450; c <= 550; c += 20) {
        EXPECT_NEAR(gamma.counts[c - 1] / plain.counts[c - 1], 1.0, 0.02) << c;
        EXPECT_NEAR(gauss.counts[c - 1] / plain.counts[c - 1], 1.0, 0.02) << c;
    }
    // Below the back edge (near channel 427) the loss distribution's tail towards large
    // losses puts more counts than the Gaussian of the same width.
    for (int c = 405; c <= 417; c += 4) EXPECT_GT(gamma.counts[c - 1], 1.02f * gauss.counts[c - 1]) << c;
}

// A made-up exothermic reaction on silicon, product energy
// 1000 (0.05 sqrt(E/1000) + sqrt(0.0025 E/1000 + 3 + 0.2 E/1000))^2 keV (about 3.2 MeV),
// protons detected, a flat 250 mb/sr: 1000 keV 4He through 1500e15 Si/cm2.
double reaction_total(bool spread, float& centre, std::vector<float>& counts) {
    SimSample s({{14, 28.0855f, {{28.0855f, 1.0f}}}}, {{1500.0f, {1.0f}}},
                {.e0 = 1000.0f, .gain = 2.0f, .nch = 2048, .step = 5.0f, .inlays = 1000, .z_out = 1,
                 .m_out = 1.00728f, .out_name = "H"});
    set_reaction(s, 0.05f, 3.0f, 0.2f, 250.0f);
    Vlkcom& v = s.v;
    v.geo_params.exp_par(exp_slot::kFwhm, 1) = 20.0f;
    SpreadSetup& sp = v.spread_setup;
    sp.stragg_model(1) = StragglingModel::kBohr;
    sp.f_strag(1) = 1.0f;
    sp.tschalar_on(1) = true;
    v.detector_setup.e0_beamfoil(1) = 1000.0f;
    if (spread) {
        sp.stragg_state(1) = StragglingState::kStraggling;
        v.depth_tables.depth_mode(1, 1) = DepthMode::kComputed;
        STRAGGLING(v, v.iong);
    }
    CALC_FUNCTION_IONG(v);
    double total = 0, first = 0;
    for (int c = 1; c <= 2048; ++c) {
        total += s.counts(c);
        first += s.counts(c) * c;
        counts.push_back(s.counts(c));
    }
    centre = static_cast<float>(first / total);
    return total;
}

TEST(CONVDEPTNRA, ThickLayerReactionSpectrumKeepsItsCounts) {
    float c_plain = 0, c_spread = 0;
    std::vector<float> n_plain, n_spread;
    const double plain = reaction_total(false, c_plain, n_plain);
    const double spread = reaction_total(true, c_spread, n_spread);
    ASSERT_GT(plain, 10.0);
    EXPECT_NEAR(spread / plain, 1.0, 0.005);
    EXPECT_NEAR(c_spread, c_plain, 0.5);
    // The film's signal (about 20 channels) is spread over its edges.
    int lo = 0, hi = 0;
    for (int c = 1; c <= 2048; ++c) {
        if (n_plain[c - 1] > 0.0f && lo == 0) lo = c;
        if (n_plain[c - 1] > 0.0f) hi = c;
    }
    ASSERT_GT(hi - lo, 10);
    EXPECT_GT(n_spread[lo - 5], 0.01f * n_plain[lo + 5]);
    EXPECT_GT(n_spread[hi + 3], 0.01f * n_plain[hi - 5]);
    EXPECT_LT(n_spread[hi - 1], 0.9f * n_plain[hi - 1]);
}

}  // namespace
}  // namespace vlk
