// Working tables of tabulated cross sections, the interval means the synthesis looks up,
// and the electron-screening factors of the Rutherford cross section.
#include "physics/xsec_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "physics/xsec_loading.h"
#include "physics/xsec_fixture.h"

namespace vlk {
namespace {

using testing::ScratchFolder;
using testing::XsecSample;

struct Interval {
    float e1, e2;
};

TEST(INTERPOLATE_CROSSSECTION, ConstantTableGivesTheConstantEverywhere) {
    for (const bool ratio : {true, false}) {
        SCOPED_TRACE(ratio ? "ratio table" : "reaction table");
        XsecSample c;
        c.v.geometry_setup.is_rbs(1) = ratio;
        c.v.geometry_setup.is_nra(1) = !ratio;
        c.grid_to(4000);
        // Ratio tables rise from 1 at 0 keV; a constant 1 stays constant below the table.
        const float value = ratio ? 1.0f : 7.5f;
        c.table(1, {{500, value}, {1200, value}, {1250, value}, {3000, value}});
        MAKE_NONRUTCS(c.v, 1, 1);
        const Interval intervals[] = {{0, 4000}, {100, 400},  {450, 550},   {1210, 1240},
                                      {1240, 1210}, {900, 900}, {2990, 3500}, {3500, 3900},
                                      {20, 3990}};
        for (const Interval& iv : intervals) {
            SCOPED_TRACE(std::to_string(iv.e1) + " " + std::to_string(iv.e2));
            EXPECT_NEAR(INTERPOLATE_CROSSSECTION(c.v, c.v.iong, 1, iv.e1, iv.e2), value, 1e-5 * value);
        }
        for (int j = 0; j <= c.v.sizing.icross; j += 50)
            EXPECT_NEAR(c.v.xsec_table.nonrutcs(1, j, 1), value, 1e-6) << j;
    }
}

TEST(INTERPOLATE_CROSSSECTION, LinearTableGivesTheValueAtTheMiddle) {
    // y = 0.5 + 0.001 E from 0 keV on: the ramp of a ratio table below its first point is
    // the same line (1 at 0 keV would break it, so the line starts at 1: y = 1 + 0.0005 E).
    XsecSample c;
    c.grid_to(5000);
    auto line = [](float e) { return 1 + 0.0005f * e; };
    std::vector<std::pair<float, float>> points;
    for (const float e : {800.0f, 1000.0f, 1700.0f, 1710.0f, 2500.0f, 4000.0f}) points.push_back({e, line(e)});
    c.table(1, points);
    MAKE_NONRUTCS(c.v, 1, 1);
    const Interval intervals[] = {{100, 300},   {700, 900},   {1000, 1700}, {1705, 1706},
                                  {900, 3900},  {3900, 2000}, {0, 800},     {1699, 1711},
                                  {10, 10}};
    for (const Interval& iv : intervals) {
        SCOPED_TRACE(std::to_string(iv.e1) + " " + std::to_string(iv.e2));
        const float middle = line((iv.e1 + iv.e2) / 2);
        EXPECT_NEAR(INTERPOLATE_CROSSSECTION(c.v, c.v.iong, 1, iv.e1, iv.e2), middle, 2e-5 * middle);
    }
    for (int j = 0; j <= c.v.sizing.icross; j += 37) {
        const float e = static_cast<float>(j) * c.v.geometry_setup.scross(1);
        const float expected = e >= 4000 ? line(4000) : line(e);
        EXPECT_NEAR(c.v.xsec_table.nonrutcs(1, j, 1), expected, 1e-5 * expected) << j;
    }
}

TEST(MAKE_NONRUTCS, BelowTheFirstPointRatioTablesRiseFromOneOthersStayFlat) {
    struct Case {
        bool ratio;
        float grid_500, yint_1, mean_0_1000, mean_900_1100;
    };
    // First point 1000 keV; the second is 2000 keV with the same value.
    const Case cases[] = {
        {true, 1.1f, 1100, 1.1f, (1.19f * 100 + 1.2f * 100) / 200},
        {false, 1.2f, 1200, 1.2f, 1.2f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ratio);
        XsecSample c;
        c.v.geometry_setup.is_rbs(1) = k.ratio;
        c.v.geometry_setup.is_nra(1) = !k.ratio;
        c.grid_to(2000);  // 500 keV is grid point 250
        c.table(1, {{1000, 1.2f}, {2000, 1.2f}});
        MAKE_NONRUTCS(c.v, 1, 1);
        const int j500 = static_cast<int>(std::lround(500 / c.v.geometry_setup.scross(1)));
        EXPECT_NEAR(c.v.xsec_table.nonrutcs(1, j500, 1), k.grid_500, 1e-5);
        EXPECT_FLOAT_EQ(c.v.xsec_table.yintnr(1, 1, 1), k.yint_1);
        EXPECT_NEAR(INTERPOLATE_CROSSSECTION(c.v, c.v.iong, 1, 0, 1000), k.mean_0_1000, 1e-5);
        // An interval across the first point lies between the neighbouring values.
        EXPECT_NEAR(INTERPOLATE_CROSSSECTION(c.v, c.v.iong, 1, 900, 1100), k.mean_900_1100, 1e-4);
    }
}

TEST(INTERPOLATE_CROSSSECTION, EdgesOfTheTableAndOfTheGrid) {
    XsecSample c;
    c.grid_to(3000);
    c.table(1, {{1000, 2}, {2000, 4}});
    MAKE_NONRUTCS(c.v, 1, 1);
    auto mean = [&](float e1, float e2) { return INTERPOLATE_CROSSSECTION(c.v, c.v.iong, 1, e1, e2); };
    EXPECT_FLOAT_EQ(mean(2100, 2900), 4);            // beyond the table: the last value
    EXPECT_NEAR(mean(1500, 2500), (3.5f + 4) / 2, 1e-5);  // half inside, half beyond
    EXPECT_FLOAT_EQ(mean(-1, 500), 0);                // negative energy
    EXPECT_FLOAT_EQ(mean(500, 3100), 0);              // beyond the grid
    EXPECT_FLOAT_EQ(mean(1500, 1500), 3);             // an empty interval: the value there
    c.v.xsec_table.nxnr(1, 1) = 0;
    EXPECT_FLOAT_EQ(mean(1500, 1600), 0);             // no table
}

TEST(INTERPOLATE_CROSSSECTION, NarrowPeakBetweenGridPointsKeepsItsArea) {
    // A triangle 0.1 keV wide on a grid of 1 keV steps: the grid point nearest an energy
    // can lie above the peak's points; the means must still be those of the table.
    XsecSample c;
    c.v.geometry_setup.is_rbs(1) = false;
    c.v.geometry_setup.is_nra(1) = true;
    c.grid_to(static_cast<float>(c.v.sizing.icross));
    c.table(1, {{100, 0}, {991.95f, 0}, {992, 100}, {992.05f, 0}, {3000, 0}});
    MAKE_NONRUTCS(c.v, 1, 1);
    double integral = 0;
    for (float e = 990.0f; e < 994.0f; e += 0.125f) {
        const float m = INTERPOLATE_CROSSSECTION(c.v, c.v.iong, 1, e, e + 0.125f);
        EXPECT_GE(m, 0.0f) << e;
        integral += m * 0.125;
    }
    EXPECT_NEAR(integral, 5.0, 5e-3);
    EXPECT_NEAR(INTERPOLATE_CROSSSECTION(c.v, c.v.iong, 1, 991.6f, 991.9f), 0.0f, 1e-4);
}

TEST(MAKE_NONRUTCS, OnePointTable) {
    XsecSample c;
    c.grid_to(2000);
    c.table(1, {{1000, 3}});
    MAKE_NONRUTCS(c.v, 1, 1);
    const XsecTable& t = c.v.xsec_table;
    EXPECT_FLOAT_EQ(t.nonrutcs(1, 0, 1), 1);
    EXPECT_FLOAT_EQ(t.nonrutcs(1, 250, 1), 2);  // 500 keV
    EXPECT_FLOAT_EQ(t.nonrutcs(1, 500, 1), 3);
    EXPECT_FLOAT_EQ(t.nonrutcs(1, 1000, 1), 3);
    EXPECT_EQ(t.indexnr(499, 1, 1), 0);
    EXPECT_EQ(t.indexnr(501, 1, 1), 1);
    EXPECT_NEAR(INTERPOLATE_CROSSSECTION(c.v, c.v.iong, 1, 500, 1500), (2.5f * 500 + 3 * 500) / 1000, 1e-5);
}

TEST(MAKE_NONRUTCS, TableBeyondTheGridTop) {
    XsecSample c;
    c.grid_to(1000);
    c.v.ds_setup.ds_on(1) = true;
    c.table(1, {{400, 1}, {900, 2}, {1100, 3}, {1200, 4}, {1300, 5}});
    c.v.xsec_table.yintnr(5, 1, 1) = -7;  // must stay: the integral stops at the second point beyond
    MAKE_NONRUTCS(c.v, 1, 1);
    const XsecTable& t = c.v.xsec_table;
    EXPECT_EQ(t.indexnr(c.v.sizing.icross, 1, 1), 2);  // 1000 keV lies between 900 and 1100
    EXPECT_FLOAT_EQ(t.yintnr(4, 1, 1), 400 * (1 + 1) / 2.0f + 500 * 1.5f + 200 * 2.5f + 100 * 3.5f);
    EXPECT_FLOAT_EQ(t.yintnr(5, 1, 1), -7);
    EXPECT_NEAR(t.nonrutcs(1, c.v.sizing.icross, 1), 2.5f, 1e-5);
    EXPECT_FLOAT_EQ(t.nonrutcs_ds(1, c.v.sizing.icross, 1), t.nonrutcs(1, c.v.sizing.icross, 1));
}

// The evaluated 16O(a,a)16O ratios at 160 degrees, read as an R33 file, looked up at the
// file's own energies.
TEST(INTERPOLATE_CROSSSECTION, RealR33FileGivesItsOwnValuesAtItsEnergies) {
    XsecSample c(8000);
    ScratchFolder dir;
    c.grid_to(7000);
    for (int k = 1; k <= 3; ++k) c.v.xsec_table.nonrut_form(1, 1, k) = true;
    c.v.xsec_table.nonrut_file(1, 1, 1) =
        std::string(VLK_TEST_DATA) + "/xsec/sigmacalc_16O_alpha_alpha_16O_160deg.r33";
    READ_SIGMA_DATA(c.v, 1);
    const XsecTable& t = c.v.xsec_table;
    ASSERT_EQ(t.nxnr(1, 1), 354);
    for (int k = 1; k <= t.nxnr(1, 1); ++k) {
        const float e = t.xnr(k, 1, 1);
        EXPECT_NEAR(INTERPOLATE_CROSSSECTION(c.v, c.v.iong, 1, e, e), t.ynr(k, 1, 1), 2e-5f * t.ynr(k, 1, 1)) << e;
    }
}

TEST(CALC_SCREENING, AndersenAndLEcuyerForHeliumOnGold) {
    XsecSample c;
    c.grid_to(4000);  // 2000 keV is grid point 500
    CALC_SCREENING(c.v, 2);
    EXPECT_NEAR(c.v.xsec_table.screenin(2, 500, 1), 0.9827, 2e-4);  // Andersen et al. (1980)
    EXPECT_FLOAT_EQ(c.v.xsec_table.screenin(2, 0, 1), 1);
    c.v.ds_setup.screen_code(1) = Screening::kLEcuyer;
    CALC_SCREENING(c.v, 2);
    const double ecm = 2000 / (1 + 4.0026 / 196.9666);
    EXPECT_NEAR(c.v.xsec_table.screenin(2, 500, 1), 1 - 0.049 * 2 * std::pow(79, 4.0 / 3) / ecm, 1e-5);
    // At the lowest energies L'Ecuyer's factor would turn negative: it stops at 0.
    EXPECT_FLOAT_EQ(c.v.xsec_table.screenin(2, 1, 1), 0);
}

TEST(CALC_SCREENING, AndersenWithoutCentreOfMassAngleKeepsTheEntries) {
    XsecSample c;
    c.grid_to(4000);
    c.v.derived_tables.sith2_cm(1, 2) = 0;
    c.v.xsec_table.screenin(2, 7, 1) = 0.5f;
    CALC_SCREENING(c.v, 2);
    EXPECT_FLOAT_EQ(c.v.xsec_table.screenin(2, 7, 1), 0.5f);
    EXPECT_FLOAT_EQ(c.v.xsec_table.screenin(2, 0, 1), 1);
}

TEST(CROSSSECTION_SCREENING, TableOrScreenedRutherford) {
    XsecSample c;
    c.grid_to(4000);
    c.table(1, {{1000, 2}, {3000, 2}});
    MAKE_NONRUTCS(c.v, 1, 1);
    c.v.xsec_table.nonrut_on(1, 1) = true;
    for (int j = 0; j <= 1000; ++j) c.v.xsec_table.screenin(2, j, 1) = static_cast<float>(j);
    float ratio = 0, screen = 0;
    CROSSSECTION_SCREENING(c.v, c.v.iong, 1, 1500, 2500, ratio, screen);
    EXPECT_FLOAT_EQ(ratio, 2);
    EXPECT_FLOAT_EQ(screen, 1);
    CROSSSECTION_SCREENING(c.v, c.v.iong, 2, 1990, 2030, ratio, screen);
    EXPECT_FLOAT_EQ(ratio, 1);
    EXPECT_FLOAT_EQ(screen, 503);  // grid point nearest 2010 keV
    CROSSSECTION_SCREENING(c.v, c.v.iong, 2, 5000, 6000, ratio, screen);
    EXPECT_FLOAT_EQ(screen, 1000);  // held at the grid top
    c.v.ds_setup.screen_code(1) = Screening::kNone;
    CROSSSECTION_SCREENING(c.v, c.v.iong, 2, 1990, 2030, ratio, screen);
    EXPECT_FLOAT_EQ(ratio, 1);
    EXPECT_FLOAT_EQ(screen, 1);
}

}  // namespace
}  // namespace vlk
