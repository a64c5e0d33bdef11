// A calibration E(c) = q c^2 + g c + o with a negative quadratic term rises only up to
// channel -g / (2q): the energy step between neighbouring channels and the fit limits that
// keep the fitted calibration rising over the spectrum.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "datamodel/calibration_scale.h"
#include "input/parameter_limits.h"
#include "support/sample_setup.h"

namespace vlk {
namespace {

// The step of channel c to c + 1, straight from the calibration.
double step(double q, double g, int c) { return (q * (c + 1) + g) * (c + 1) - (q * c + g) * c; }

TEST(RisingCalibration, SmallestStepIsTheStepIntoTheLastChannelOrIntoTheSecond) {
    // -0.002 c^2 + 2 c peaks at channel 500: the step from 499 to 500 is the last that rises.
    EXPECT_NEAR(smallest_channel_step(2.0, -0.002, 500), step(-0.002, 2.0, 499), 1e-12);
    EXPECT_GT(smallest_channel_step(2.0, -0.002, 500), 0.0);
    EXPECT_LT(smallest_channel_step(2.0, -0.002, 501), 0.0);
    EXPECT_NEAR(smallest_channel_step(2.0, -0.002, 8192), step(-0.002, 2.0, 8191), 1e-9);
    // A positive quadratic term grows the steps: the first one is the smallest.
    EXPECT_NEAR(smallest_channel_step(1.0, 0.01, 4096), step(0.01, 1.0, 1), 1e-12);
    EXPECT_EQ(smallest_channel_step(1.5, -1.0, 1), 1.5);  // one channel has no step
}

// Spectrum 1 with gain 2 keV/channel (fitted within +-5 %) and a quadratic term within
// +-50 %: the lowest quadratic term with the lowest gain must keep the last step above 0,
// and the geometry file's calibration stays inside the limits.
TEST(RisingCalibration, FitLimitsKeepTheEnergyRisingToTheLastChannel) {
    const struct {
        const char* what;
        float quad;
        int channels, linked_channels;
        bool gain_fitted;
        float quad_lo, gain_lo;  // expected; 0: the one the amplitude gives
        float factor = 1;        // spectrum 1 summed by it on reading, the linked one not
    } cases[] = {
        {"far from the turn: the amplitudes' limits", -1e-4f, 1024, 0, true, 0, 0},
        {"positive term", 1e-4f, 1024, 0, true, 0, 0},
        {"turn within the amplitude: the quadratic term's limit raised", -8e-4f, 1024, 0, true,
         static_cast<float>(-0.999 * 1.9 / 2047), 0},
        {"gain fixed: its own value bounds the quadratic term", -8e-4f, 1024, 0, false,
         static_cast<float>(-0.999 * 2.0 / 2047), 0},
        {"start nearer its turn than the gain's limit allows: the gain's limit raised", -9.5e-4f, 1024, 0,
         true, -9.5e-4f, static_cast<float>(9.5e-4 * 2047 / 0.999)},
        {"a spectrum that takes the calibration over has more channels", -5e-5f, 1024, 16384, true,
         static_cast<float>(-0.999 * 1.9 / 32767), 0},
        // Its 4096 channels of the file are 1024 channels of spectrum 1 (summed by 4): its
        // last step is a quarter of 2 + 2047.75 q, and the amplitudes' limits stay (counted
        // as 4096 channels of spectrum 1 they raised the lowest quadratic term to the start).
        {"one that takes it over on channels a quarter as wide", -5e-4f, 1024, 4096, true, 0, 0, 4.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = testing::make_sample({2, 1, 1, 1});
        v->sizing.ngeomax = 2;
        v->batch_entry.link3.allocate("link3", 1, 2);
        GeometrySetup& gs = v->geometry_setup;
        GeoParams& p = v->geo_params;
        gs.nch(1) = c.channels;
        gs.xcmprfct(1) = c.factor;
        gs.xcmprfct(2) = 1.0f;
        if (c.linked_channels > 0) {
            gs.nch(2) = c.linked_channels;
            v->batch_entry.link3(1, 2) = 1;
        }
        p.exp_par(exp_slot::kGain, 1) = 2.0f;
        p.exp_par(exp_slot::kQuadratic, 1) = c.quad;
        p.chpar(exp_slot::kGain, 1) = 0.05f;
        p.chpar(exp_slot::kQuadratic, 1) = 0.5f;
        p.fit_par(exp_slot::kGain, 1) = c.gain_fitted;
        p.fit_par(exp_slot::kQuadratic, 1) = true;
        CHANGPAR_2(*v);

        const float q_lo = p.xparx(1, exp_slot::kQuadratic, 1), q_hi = p.xparx(1, exp_slot::kQuadratic, 2);
        const float g_lo = p.xparx(1, exp_slot::kGain, 1);
        const float expected_q_lo = c.quad_lo != 0 ? c.quad_lo : std::min(0.5f * c.quad, 1.5f * c.quad);
        EXPECT_FLOAT_EQ(q_lo, expected_q_lo);
        EXPECT_FLOAT_EQ(q_hi, std::max(0.5f * c.quad, 1.5f * c.quad));
        EXPECT_FLOAT_EQ(g_lo, c.gain_lo != 0 ? c.gain_lo : 1.9f);
        EXPECT_FLOAT_EQ(p.xparx(1, exp_slot::kGain, 2), 2.1f);
        EXPECT_LE(q_lo, c.quad);
        EXPECT_LE(g_lo, 2.0f);
        // The corner of the limits where the calibration bends most still rises.
        const float lowest_gain = c.gain_fitted ? g_lo : 2.0f;
        const int n = std::max(c.channels, static_cast<int>(static_cast<float>(c.linked_channels) / c.factor));
        EXPECT_GT(step(q_lo, lowest_gain, n - 1), 0.0) << q_lo << " " << lowest_gain;
    }
}

}  // namespace
}  // namespace vlk
