// Tables rebuilt from fitted values after a move: the stopping tables after a move of the
// fitted coefficients are those a fresh build of the set-up makes from the moved
// coefficients, and the leg whose coefficients are fitted is the one rebuilt; the working
// table of a fitted cross section is that of a fresh build from the moved points; the
// stopping-fit curve is computed at the measured energies.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fit/recalc.h"
#include "physics/stopping_fixture.h"
#include "physics/xsec_fixture.h"
#include "physics/stopping_tables.h"
#include "physics/xsec_tables.h"
#include "physics/zbl_stopping.h"

namespace vlk {
namespace {

using testing::StoppingSample;

constexpr int kLast = 100;  // last index of the stopping tables

// Silicon under 4He with ZBL 1990 stopping, the eight coefficients of leg `leg` of silicon
// fitted; the tables built and taken into the model.
std::unique_ptr<StoppingSample> fitted_silicon(int leg, bool rbs) {
    auto s = std::make_unique<StoppingSample>(std::initializer_list<std::pair<int, float>>{{14, 28.086f}}, 2,
                                              4.0026f, StoppingModel::kZbl1990, kLast, 20.0f);
    Vlkcom& v = s->v;
    if (!rbs) {
        // Recoil detection of hydrogen: the detected particle is not the beam ion.
        v.geometry_setup.is_rbs(1) = false;
        v.geometry_setup.is_erda(1) = true;
        v.geometry_setup.z1(1, 2) = 1;
        v.geometry_setup.m1(1, 2) = 1.00794f;
        v.geometry_setup.ion_name(1, 2) = "1H";
    }
    StoppingFit& f = v.stopping_fit;
    f.stop_fitted = true;
    f.stop_fit_index = 1;
    f.stop_fit_geo = 1;
    f.stop_fit_leg = leg;
    v.geometry_setup.recalc(1) = true;
    ALLSTOPPINGS(v, 1);
    ALLSTOPPINGS(v, 2);
    TAKE_FITTED_TABLES(v);
    return s;
}

// A move of the fitted coefficients.
void move(Vlkcom& v) {
    v.fitted_tables.mcoeff_fit(1) *= 1.2f;
    v.fitted_tables.mcoeff_fit(3) *= 0.9f;
}

// The set-up built again from scratch with the moved coefficients on the given legs.
std::unique_ptr<StoppingSample> fresh(const Vlkcom& moved, std::initializer_list<int> legs, int fitted_leg,
                                      bool rbs) {
    auto s = fitted_silicon(fitted_leg, rbs);
    for (const int leg : legs) {
        for (int k = 1; k <= 8; ++k) s->v.stopping_set.mcoeff(1, leg, 1, k) = moved.fitted_tables.mcoeff_fit(k);
    }
    ALLSTOPPINGS(s->v, 1);
    ALLSTOPPINGS(s->v, 2);
    return s;
}

TEST(RecalcStop, MovedCoefficientsGiveTheTablesOfAFreshBuild) {
    struct Case {
        int leg;
        bool rbs;
    };
    // In backscattering both legs carry the beam ion; in recoil detection of hydrogen only the
    // fitted leg changes.
    for (const Case c : {Case{1, true}, Case{1, false}, Case{2, false}}) {
        SCOPED_TRACE(std::to_string(c.leg) + (c.rbs ? " rbs" : " erda"));
        auto s = fitted_silicon(c.leg, c.rbs);
        Vlkcom& v = s->v;
        const FArray<float, 4> before = v.stopping_set.nnstop;
        move(v);
        RECALC_STOP(v, 1);
        auto f = c.rbs ? fresh(v, {1, 2}, c.leg, c.rbs) : fresh(v, {c.leg}, c.leg, c.rbs);
        for (int leg = 1; leg <= 2; ++leg) {
            const bool changes = c.rbs || leg == c.leg;
            for (int k = 0; k <= kLast; ++k) {
                EXPECT_EQ(s->table(1, k, leg), f->table(1, k, leg)) << leg << " " << k;
                if (!changes) {
                    EXPECT_EQ(s->table(1, k, leg), before(1, k, 1, leg)) << leg << " " << k;
                }
            }
            if (changes) {
                EXPECT_NE(s->table(1, kLast, leg), before(1, kLast, 1, leg)) << leg;
            }
        }
        EXPECT_EQ(v.stopping_set.mcoeff(1, c.leg, 1, 1), v.fitted_tables.mcoeff_fit(1));
    }
}

// Oxygen's table of ratios to Rutherford, fitted in the one spectrum.
std::vector<std::pair<float, float>> oxygen_points(float scale) {
    return {{1000, 1.0f}, {2000, 1.3f * scale}, {3000, 2.0f}, {3500, 1.1f}};
}

TEST(RecalcNonrutcs, MovedPointsGiveTheWorkingTableOfAFreshBuild) {
    testing::XsecSample c;
    c.grid_to(4000);
    c.table(1, oxygen_points(1));
    MAKE_NONRUTCS(c.v, 1, 1);
    Vlkcom& v = c.v;
    v.xsec_table.nonrut_on(1, 1) = true;
    v.xsec_fit.xnr_fitted = true;
    v.xsec_fit.xnr_fit_el = 1;
    v.xsec_fit.xnr_fit_geo = 1;
    TAKE_FITTED_TABLES(v);
    EXPECT_EQ(v.fitted_tables.ynr_fit(2), 1.3f);
    const FArray<float, 3> before = v.xsec_table.nonrutcs;
    v.fitted_tables.ynr_fit(2) = 1.3f * 1.5f;
    // A spectrum not marked for recalculation keeps its working table.
    v.geometry_setup.recalc(1) = false;
    RECALC_NONRUTCS(v);
    EXPECT_TRUE(v.xsec_table.nonrutcs == before);
    v.geometry_setup.recalc(1) = true;
    RECALC_NONRUTCS(v);

    testing::XsecSample f;
    f.grid_to(4000);
    f.table(1, oxygen_points(1.5f));
    MAKE_NONRUTCS(f.v, 1, 1);
    EXPECT_TRUE(v.xsec_table.ynr == f.v.xsec_table.ynr);
    EXPECT_TRUE(v.xsec_table.nonrutcs == f.v.xsec_table.nonrutcs);
    EXPECT_FALSE(v.xsec_table.nonrutcs == before);
}

TEST(RecalcFitsc, StoppingAtTheMeasuredEnergiesAndZeroWhereTheEnergyIsZero) {
    auto s = fitted_silicon(1, true);
    Vlkcom& v = s->v;
    StoppingFit& f = v.stopping_fit;
    f.fitsc_npts = 3;
    f.e_fitsc(1) = 500;
    f.e_fitsc(2) = 0;
    f.e_fitsc(3) = 1500;
    move(v);
    RECALC_FITSC(v);
    for (int k = 1; k <= 8; ++k) v.stopping_set.mcoeff(1, 1, 1, k) = v.fitted_tables.mcoeff_fit(k);
    float at500 = 0, at1500 = 0;
    NHESTOP(v, at500, 1, 500, 1);
    NHESTOP(v, at1500, 1, 1500, 1);
    EXPECT_GT(at500, 0.0f);
    EXPECT_EQ(s->table(1, 1), at500);
    EXPECT_EQ(s->table(1, 2), 0.0f);
    EXPECT_EQ(s->table(1, 3), at1500);
}

}  // namespace
}  // namespace vlk
