// The depth the spectra probe: a layer whose top lies below it changes no simulated
// spectrum, one whose top lies above it does; spectra that see the whole sample leave no
// layer below it.
#include <gtest/gtest.h>

#include <string>

#include "depth/depth_energies.h"
#include "depth/depth_grid.h"
#include "physics/channels.h"
#include "physics/energy_limits.h"
#include "simulation/probed_depth.h"
#include "support/objective_sample.h"

namespace vlk {
namespace {

// The bundled Au / SiO2 / Si sample (2027 keV 4He, 160 degrees, windows from about
// 350 keV) with two more layers below its 20000e15 at/cm2 of Si: 5000 of SiO2 and 8000 of
// Si. Molecules: 1 Au, 2 SiO2, 3 Si.
const std::string kDeepProfile = "5\n30 1 0 0\n6500 0 1 0\n20000 0 0 1\n5000 0 1 0\n8000 0 0 1\n";
constexpr float kAboveLayer3 = 30.0f + 6500.0f;

// The lowest energy of the spectrum as a fit has it, one channel below its first window
// (about 350 keV; the set-up's final simulation left that of the whole spectrum).
struct ProbedDepth : ::testing::Test, testing::ObjectiveSample {
    ProbedDepth() : ObjectiveSample("rbs", "ausio2si", {{"vlk.prf", kDeepProfile}}) {
        GeometrySetup& gs = v.geometry_setup;
        gs.emin_fix(1) = CHANNEL2E(v, 1, gs.window_span(1).lo) - v.geo_params.exp_par(exp_slot::kGain, 1);
        EMINEDOUT(v);
    }

    std::vector<float> spectrum() {
        testing::evaluate(v);
        std::vector<float> s;
        for (int c = 1; c <= v.geometry_setup.nch(1); ++c) s.push_back(v.spectrum_set.totspc(c, 1));
        return s;
    }
    // Layer 4 made of molecule m alone.
    void layer_4_of(int m) {
        for (int k = 1; k <= v.sizing.nmols; ++k) v.sample_layer.atconc(k, 4) = k == m ? 1.0f : 0.0f;
    }
};

TEST_F(ProbedDepth, ALayerBelowTheProbedDepthChangesNoSpectrumAndOneAboveItDoes) {
    testing::evaluate(v);
    const float d = deepest_probed_depth(v);
    // 2 MeV 4He sees some micrometres: the depth ends inside the thick Si of layer 3.
    ASSERT_GT(d, kAboveLayer3 + 2000.0f);
    ASSERT_LT(d, kAboveLayer3 + 20000.0f - 2000.0f);
    EXPECT_EQ(probed_layer_count(v), 3);
    // Layer 4 with its top some slabs (about 150e15 at/cm2 each) below or above that depth.
    for (const float shift : {1000.0f, -1000.0f}) {
        SCOPED_TRACE(shift);
        v.sample_layer.thick(3) = d + shift - kAboveLayer3;
        layer_4_of(2);
        const std::vector<float> oxide = spectrum();
        const int probed = probed_layer_count(v);
        const float depth = deepest_probed_depth(v);
        layer_4_of(1);
        const std::vector<float> gold = spectrum();
        if (shift > 0) {
            EXPECT_EQ(probed, 3);
            EXPECT_EQ(gold, oxide);  // bit for bit: nothing of layer 4 reaches the windows
            EXPECT_EQ(deepest_probed_depth(v), depth);
        } else {
            // Layer 4 reaches above the depth, layer 5 lies below it; gold stops the beam
            // sooner than the oxide, but not before layer 4.
            EXPECT_EQ(probed, 4);
            EXPECT_NE(gold, oxide);
            EXPECT_EQ(probed_layer_count(v), 4);
        }
    }
}

// The final simulation (run at the set-up) opens the windows to the whole spectrum, whose
// lowest channels see deeper; the result files get the depth the windows see.
TEST_F(ProbedDepth, FinalSimulationKeepsTheDepthOfTheWindows) {
    const float kept = deepest_probed_depth(v);
    testing::evaluate(v);
    EXPECT_EQ(kept, deepest_probed_depth(v));
    v.geometry_setup.emin_fix(1) = 0.0f;
    EMINEDOUT(v);
    testing::evaluate(v);
    EXPECT_GT(deepest_probed_depth(v), kept + 1000.0f);
}

// Particles that leave through the back cross every layer, doubly scattered ones take other
// paths: such a spectrum sees the whole sample.
TEST_F(ProbedDepth, TransmissionAndDoubleScatteringSeeTheWholeSample) {
    struct Case {
        const char* what;
        bool trans_geo;
        bool ds_on;
        int probed;
    };
    for (const Case& c : {Case{"reflection", false, false, 3}, Case{"transmission", true, false, 5},
                          Case{"double scattering", false, true, 5}}) {
        SCOPED_TRACE(c.what);
        v.derived_tables.trans_geo(1) = c.trans_geo;
        v.ds_setup.ds_on(1) = c.ds_on;
        LAYERM(v, 1);
        EDOUT(v, 1);
        EXPECT_EQ(probed_layer_count(v), c.probed);
    }
}

}  // namespace
}  // namespace vlk
