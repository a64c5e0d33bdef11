// A thick silicon layer simulated with the energy spread of its depth: the gamma-shaped and
// the Gaussian spread move counts between channels but neither creates nor loses any.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/detector_response.h"
#include "simulation/depth_grid.h"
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
// straggling with the Tschalar effect and a 15 keV detector; shape 0 without straggling.
Spectrum simulate(int shape) {
    const ElementDef si{14, 28.0855f, {{28.0855f, 1.0f}}};
    SimSample s({si}, {{3000.0f, {1.0f}}}, {.gain = 2.0f, .nch = 1024, .step = 10.0f, .inlays = 1000});
    Vlkcom& v = s.v;
    SpreadSetup& sp = v.spread_setup;
    v.geo_params.exp_par(10, 1) = 15.0f;
    sp.stragg_model(1) = 1;
    sp.f_strag(1) = 1.0f;
    sp.tschalar_on(1) = true;
    sp.md_bes(1) = 0.0f;
    v.detector_setup.e0_beamfoil(1) = v.geo_params.exp_par(6, 1);  // no beam foil
    if (shape == 0) {
        sp.stragg_state(1) = 1;
        ICONV(v);
        LAYERM(v);
    } else {
        sp.stragg_state(1) = 2;
        sp.stragg_shape(1) = shape;
        v.depth_tables.depth_mode(1, 1) = 2;
        STRAGGLING(v);
    }
    SPCTRM(v);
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
    const Spectrum plain = simulate(0), gauss = simulate(1), gamma = simulate(2);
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

}  // namespace
}  // namespace vlk
