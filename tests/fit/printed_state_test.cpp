// The state a fit reports: each fitted experiment parameter at the value its printed form in
// the results file reads back as, and the figure of that state.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fit/printed_state.h"
#include "toolbox/constants.h"
#include "support/objective_sample.h"

namespace vlk {
namespace {

struct PrintedState : ::testing::Test, testing::ObjectiveSample {
    PrintedState() : ObjectiveSample("rbs", "ausio2si") {}

    // Slot k of spectrum 1 fitted, free to move, at `value`.
    void fitted_at(int k, float value) {
        GeoParams& gp = v.geo_params;
        gp.fit_par(k, 1) = true;
        gp.xparx(1, k, 1) = -1e22f;
        gp.xparx(1, k, 2) = 1e22f;
        gp.exp_par(k, 1) = value;
    }
    float read_back(int k, int steps = 0) {
        float x = NAN;
        EXPECT_TRUE(printed_value(v, k, 1, steps, x)) << k;
        return x;
    }
};

TEST_F(PrintedState, EachSlotReadsBackAsTheDigitsTheResultsFilePrints) {
    const float to_rad = v.run_constants.pi / 180.0f;
    // The charge is printed per solid angle and live-time ratio (the batch file's), to five
    // figures.
    const float per_charge = v.detector_setup.omega(1) * v.pileup_setup.live_real(1);
    struct Case {
        int slot;
        float value;
        float printed, up, down;  // as read back: the printed value, one digit up and down
    } cases[] = {
        // "RBS:  2027.0 keV": to 0.1 keV.
        {exp_slot::kBeamEnergy, 2027.0437f, 2027.0f, 2027.1f, 2026.9f},
        {exp_slot::kBeamEnergy, 3079.0501f, 3079.1f, 3079.2f, 3079.0f},
        // "E =0.29998E+01 ch": five figures.
        {exp_slot::kGain, 2.99976f, 2.9998f, 2.9999f, 2.9997f},
        {exp_slot::kGain, 0.999996f, 1.0f, 1.0001f, 0.99999f},
        {exp_slot::kOffset, -8.27996f, -8.28f, -8.2799f, -8.2801f},
        {exp_slot::kCharge, 3.200017f * per_charge, 3.2f * per_charge, 3.2001f * per_charge,
         3.1999f * per_charge},
        {exp_slot::kFwhm, 15.00349f, 15.003f, 15.004f, 15.002f},
        // "scattering angle = 160.00": to 0.01 degree, read in degrees and turned into radians.
        {exp_slot::kScatteringAngle, 160.0049f * to_rad, 160.0f * to_rad, 160.01f * to_rad, 159.99f * to_rad},
        {exp_slot::kIncidenceAngle, 85.9951f * to_rad, 86.0f * to_rad, 86.01f * to_rad, 85.99f * to_rad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slot) + " at " + std::to_string(c.value));
        fitted_at(c.slot, c.value);
        EXPECT_FLOAT_EQ(read_back(c.slot), c.printed);
        EXPECT_FLOAT_EQ(read_back(c.slot, 1), c.up);
        EXPECT_FLOAT_EQ(read_back(c.slot, -1), c.down);
    }
    // Line 7 of a Cornell geometry holds the incidence and scattering angles only: the exit
    // angle follows them.
    float x = 0;
    EXPECT_FALSE(printed_value(v, exp_slot::kExitAngle, 1, 0, x));
}

TEST_F(PrintedState, TheFitEndsOnItsPrintedValuesWithTheirFigure) {
    const float to_rad = v.run_constants.pi / 180.0f;
    fitted_at(exp_slot::kBeamEnergy, v.geo_params.exp_par(exp_slot::kBeamEnergy, 1) + 0.0437f);
    fitted_at(exp_slot::kGain, v.geo_params.exp_par(exp_slot::kGain, 1) * 1.0000217f);
    fitted_at(exp_slot::kScatteringAngle, v.geo_params.exp_par(exp_slot::kScatteringAngle, 1) + 0.0037f * to_rad);
    const float x2 = take_printed_state(v);
    for (const int k : {exp_slot::kBeamEnergy, exp_slot::kGain, exp_slot::kScatteringAngle}) {
        SCOPED_TRACE(k);
        float printed = 0;
        ASSERT_TRUE(printed_value(v, k, 1, 0, printed));
        EXPECT_EQ(v.geo_params.exp_par(k, 1), printed);
    }
    // The figure returned, and the one the results file gives for the spectrum, are those of
    // the state left.
    EXPECT_EQ(v.best_state.chig0x(1), v.spectrum_set.chig(1));
    EXPECT_FLOAT_EQ(testing::evaluate(v), x2);
}

}  // namespace
}  // namespace vlk
