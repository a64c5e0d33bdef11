// The surface height of a thick gold layer: the formula against the simulated spectrum.
#include <gtest/gtest.h>

#include "simulation/simulation_driver.h"
#include "simulation/surface_yield.h"
#include "sample_fixture.h"

namespace vlk {
namespace {

using namespace testing;

TEST(SurfaceYield, MatchesTheSimulatedSurfaceHeight) {
    SimSample s({kGoldDef}, {{5000.0f, {1.0f}}}, {.alpha = 20.0f});
    Vlkcom& v = s.v;
    CALC_FUNCTION_IONG(v);
    const float h = SURFACE_YIELD(v, 1, 1);
    // Two keV per channel; the edge is at K E0, a few channels below it the height is the
    // surface height (1/E^2 and the stopping change little over them).
    const float edge = v.derived_tables.recoi(1, 1) * 2000.0f / s.gain();
    const int c = static_cast<int>(edge) - 4;
    const float expected = v.geo_params.exp_par(exp_slot::kCharge, 1) * h * s.gain();
    EXPECT_NEAR(s.counts(c), expected, 0.02f * expected);
}

}  // namespace
}  // namespace vlk
