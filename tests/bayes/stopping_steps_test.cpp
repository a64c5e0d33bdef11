// The step sizes of fitted stopping coefficients: one step of a coefficient moves the
// stopping curve by 2.5 % to 10 % at its worst point, within the limits of the coefficient,
// and the coefficients and their table are left as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "bayes/chain_start.h"
#include "fit/recalc.h"
#include "physics/fitted_stopping.h"
#include "physics/stopping_fixture.h"
#include "physics/stopping_tables.h"

namespace vlk {
namespace {

constexpr int kLast = 100;  // last index of the stopping tables

// Silicon under 4He with ZBL 1990 stopping, the beam-leg coefficients of silicon fitted.
std::unique_ptr<testing::StoppingSample> fitted_silicon() {
    auto s = std::make_unique<testing::StoppingSample>(std::initializer_list<std::pair<int, float>>{{14, 28.086f}},
                                                       2, 4.0026f, StoppingModel::kZbl1990, kLast, 20.0f);
    Vlkcom& v = s->v;
    StoppingFit& f = v.stopping_fit;
    f.stop_fitted = true;
    f.stop_fit_index = 1;
    f.stop_fit_geo = 1;
    f.stop_fit_leg = 1;
    v.fit_flags.recalc(1) = true;
    ALLSTOPPINGS(v, 1);
    ALLSTOPPINGS(v, 2);
    TAKE_FITTED_TABLES(v);
    v.run_constants.seed1 = 12345;
    v.run_constants.seed2 = 67890;
    return s;
}

float worst_change(const testing::StoppingSample& s, const FArray<float, 4>& ref) {
    float dev = 1.0f;
    for (int i = 20; i <= kLast - 20; ++i) {
        const float q = stopping_power(s.v, 1, i, 1, 1) / ref(1, i, 1, 1);
        dev = std::max({dev, q, 1.0f / q});
    }
    return dev;
}

TEST(DetermineDmcoeff, OneStepMovesTheCurveByAFewPercentWithinTheCoefficientsLimits) {
    auto s = fitted_silicon();
    Vlkcom& v = s->v;
    const FArray<float, 1> c = v.fitted_tables.mcoeff_fit;
    const FArray<float, 4> ref = v.stopping_set.nnstop;
    for (int k = 1; k <= 8; ++k) v.grid_search.dmcoeff(k) = c(k) / 10.0f;
    DETERMINE_DMCOEFF(v);
    EXPECT_EQ(v.fitted_tables.mcoeff_fit, c);
    EXPECT_EQ(v.stopping_set.nnstop, ref);
    for (int i = 0; i <= kLast; ++i) EXPECT_EQ(stopping_power(v, 1, i, 1, 1), ref(1, i, 1, 1)) << i;
    int tuned = 0;
    for (int k = 1; k <= 8; ++k) {
        const float step = v.grid_search.dmcoeff(k);
        SCOPED_TRACE(k);
        ASSERT_NE(step, 0.0f);
        ASSERT_LE(std::abs(step), 100.0f);
        if (c(k) == 0.0f) continue;
        const float r = std::abs(step / c(k));
        EXPECT_GE(r, 0.005f * 0.9999f);
        EXPECT_LE(r, 0.5f * 1.0001f);
        if (r <= 0.005f * 1.0001f || r >= 0.5f * 0.9999f || std::abs(step) >= 100.0f) continue;
        // A step that no limit cut: coefficient k alone moved by it.
        v.fitted_tables.mcoeff_fit(k) = c(k) + step;
        RECALC_STOP(v, 1);
        const float dev = worst_change(*s, ref);
        EXPECT_GE(dev, 1.025f);
        EXPECT_LE(dev, 1.1f);
        v.fitted_tables.mcoeff_fit(k) = c(k);
        RECALC_STOP(v, 1);
        ++tuned;
    }
    EXPECT_GE(tuned, 1);
}

TEST(DetermineDmcoeff, ZeroCoefficientStillGetsAStep) {
    auto s = fitted_silicon();
    Vlkcom& v = s->v;
    v.fitted_tables.mcoeff_fit(8) = 0.0f;
    RECALC_STOP(v, 1);
    for (int k = 1; k <= 8; ++k) v.grid_search.dmcoeff(k) = v.fitted_tables.mcoeff_fit(k) / 10.0f;
    DETERMINE_DMCOEFF(v);
    for (int k = 1; k <= 8; ++k) {
        EXPECT_TRUE(std::isfinite(v.grid_search.dmcoeff(k))) << k;
        EXPECT_NE(v.grid_search.dmcoeff(k), 0.0f) << k;
    }
    EXPECT_EQ(v.fitted_tables.mcoeff_fit(8), 0.0f);
}

}  // namespace
}  // namespace vlk
