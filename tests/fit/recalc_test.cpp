// Tables rebuilt from fitted values after a move: the stopping tables derived from moved
// fitted coefficients are those a fresh build of the set-up makes from them, the leg whose
// coefficients are fitted is the one rebuilt, and the set-up keeps its own; the working
// table of a fitted cross section is that of a fresh build from the moved points, the
// set-up's left as it was; the stopping-fit curve is computed at the measured energies.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fit/recalc.h"
#include "physics/fitted_stopping.h"
#include "physics/fitted_xsec.h"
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
    v.fit_flags.recalc(1) = true;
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
        const FArray<float, 4> coefficients = v.stopping_set.mcoeff;
        move(v);
        RECALC_STOP(v, 1);
        auto f = c.rbs ? fresh(v, {1, 2}, c.leg, c.rbs) : fresh(v, {c.leg}, c.leg, c.rbs);
        for (int leg = 1; leg <= 2; ++leg) {
            const bool changes = c.rbs || leg == c.leg;
            EXPECT_EQ(v.derived_tables.fitted_stopping_on(1, leg), changes) << leg;
            for (int k = 0; k <= kLast; ++k) {
                EXPECT_EQ(stopping_power(v, 1, k, 1, leg), f->table(1, k, leg)) << leg << " " << k;
                if (!changes) {
                    EXPECT_EQ(stopping_power(v, 1, k, 1, leg), before(1, k, 1, leg)) << leg << " " << k;
                }
            }
            if (changes) {
                EXPECT_NE(stopping_power(v, 1, kLast, 1, leg), before(1, kLast, 1, leg)) << leg;
            }
        }
        EXPECT_EQ(stopping_coefficient(v, 1, c.leg, 1, 1), v.fitted_tables.mcoeff_fit(1));
        // The set-up keeps the tables and coefficients INIT built.
        EXPECT_TRUE(v.stopping_set.nnstop == before);
        EXPECT_TRUE(v.stopping_set.mcoeff == coefficients);
    }
}

TEST(RecalcStop, TablesKeptWhileTheCoefficientsStandStillAndGivenBackWithThem) {
    auto s = fitted_silicon(1, true);
    Vlkcom& v = s->v;
    EXPECT_TRUE(derive_fitted_stopping(v, v, v, 1, v.derived_tables));
    EXPECT_FALSE(derive_fitted_stopping(v, v, v, 1, v.derived_tables));
    const DerivedTables unmoved = v.derived_tables;
    const FittedModel saved = v.model();
    v.derived_tables.fitted_stopping(kLast, 1, 1) = -1;  // a mark that a rebuild would overwrite
    RECALC_STOP(v, 1);
    EXPECT_EQ(v.derived_tables.fitted_stopping(kLast, 1, 1), -1.0f);
    move(v);
    EXPECT_TRUE(derive_fitted_stopping(v, v, v, 1, v.derived_tables));
    EXPECT_GT(v.derived_tables.fitted_stopping(kLast, 1, 1), 0.0f);
    v.model() = saved;
    EXPECT_TRUE(derive_fitted_stopping(v, v, v, 1, v.derived_tables));
    EXPECT_TRUE(v.derived_tables == unmoved);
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
    const XsecTable before = v.xsec_table;
    v.fitted_tables.ynr_fit(2) = 1.3f * 1.5f;
    RECALC_NONRUTCS(v);

    testing::XsecSample f;
    f.grid_to(4000);
    f.table(1, oxygen_points(1.5f));
    MAKE_NONRUTCS(f.v, 1, 1);
    const XsecTable& fresh = f.v.xsec_table;
    const DerivedTables& d = v.derived_tables;
    ASSERT_TRUE(d.fitted_xsec_on(1));
    for (int p = 0; p <= 4; ++p) {
        EXPECT_EQ(d.fitted_ynr(p, 1), fresh.ynr(p, 1, 1)) << p;
        EXPECT_EQ(d.fitted_yintnr(p, 1), fresh.yintnr(p, 1, 1)) << p;
    }
    for (int j = 0; j <= v.sizing.icross; ++j) {
        EXPECT_EQ(xsec_on_grid(v, 1, j, 1), fresh.nonrutcs(1, j, 1)) << j;
        EXPECT_EQ(d.fitted_indexnr(j, 1), fresh.indexnr(j, 1, 1)) << j;
    }
    EXPECT_EQ(xsec_point(v, 2, 1, 1), 1.3f * 1.5f);
    EXPECT_EQ(interval_mean(xsec_table_view(v, 1, 1), 1500, 2500),
              interval_mean(xsec_table_view(f.v, 1, 1), 1500, 2500));
    // The set-up keeps the table it was built with.
    EXPECT_TRUE(v.xsec_table == before);
    EXPECT_FALSE(fresh.nonrutcs == before.nonrutcs);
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
    const FArray<float, 1>& computed = v.derived_tables.fitsc_stopping;
    EXPECT_EQ(computed(1), at500);
    EXPECT_EQ(computed(2), 0.0f);
    EXPECT_EQ(computed(3), at1500);
}

}  // namespace
}  // namespace vlk
