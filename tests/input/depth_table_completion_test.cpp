// Completion of a read energy-spread table: extension, FWHM and variance entries, ties.
#include "input/depth_table_completion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/sample_setup.h"

namespace vlk {
namespace {

using namespace testing;

struct Table {
    std::unique_ptr<Vlkcom> v;
    explicit Table(int inlays) {
        v = std::make_unique<Vlkcom>(std::make_unique<FakePlatform>());
        size_sample(*v, {.ngeom = 1, .nels = 1, .nelstot_final = 1, .nmols = 1}, false, true, inlays);
        v->geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 2000.0f;
    }
    void set(DepthMode mode, const std::vector<float>& e, float fwhm = 2.35482f) {
        DepthTables& t = v->depth_tables;
        t.depth_mode(1, 1) = mode;
        t.depth_npts(1, 1) = static_cast<int>(e.size());
        for (int j = 1; j <= static_cast<int>(e.size()); ++j) {
            t.depth(1, 1, 1, j) = e[j - 1];
            t.depth(1, 1, 3, j) = fwhm * static_cast<float>(j);
            t.de_depth(1, 1, 2, j) = 4.0f * static_cast<float>(j);
            t.d_ascatt(1, 1, j) = 0.5f;
        }
    }
    float e(int j) const { return v->depth_tables.depth(1, 1, 1, j); }
    int n() const { return v->depth_tables.depth_npts(1, 1); }
};

TEST(MAKEMOREDEPTH, ProgramTableGetsOneRowAbove) {
    Table t(20);
    t.set(DepthMode::kProgram, {1000, 900, 800, 700, 600});
    MAKEMOREDEPTH(*t.v, t.v->iong, 1);
    const DepthTables& d = t.v->depth_tables;
    ASSERT_EQ(t.n(), 6);
    EXPECT_FLOAT_EQ(t.e(6), 600.0001f);
    EXPECT_FLOAT_EQ(d.depth(1, 1, 2, 6), d.depth(1, 1, 2, 5));
    EXPECT_FLOAT_EQ(d.depth(1, 1, 3, 6), 25.0f);  // FWHM 5 x 2.35482 is variance 25
    EXPECT_FLOAT_EQ(d.depth(1, 1, 3, 1), 1.0f);
    EXPECT_FLOAT_EQ(d.de_depth(1, 1, 1, 6), std::sqrt(20.0f));
    EXPECT_FLOAT_EQ(d.d_ascatt(1, 1, 6), 0.5f);
}

TEST(MAKEMOREDEPTH, FileTableContinuedToAQuarterOfTheBeam) {
    // Last energies 1000, 990; a quarter of 2000 is 500: S = 490, G = 30, 16 rows.
    Table t(40);
    t.set(DepthMode::kFile, {1010, 1000, 990});
    MAKEMOREDEPTH(*t.v, t.v->iong, 1);
    ASSERT_EQ(t.n(), 19);
    EXPECT_FLOAT_EQ(t.e(4), 960.0f);
    EXPECT_FLOAT_EQ(t.e(19), 510.0f);
    // The FWHM follows the line through the last two rows: 2.35482 (3 + 1 per -10 keV).
    EXPECT_NEAR(t.v->depth_tables.depth(1, 1, 2, 4), 2.35482f * 6.0f, 1e-4f);
    EXPECT_NEAR(t.v->depth_tables.de_depth(1, 1, 2, 4), 24.0f, 1e-4f);
    // Little room: only inlays - n rows.
    Table small(12);
    small.set(DepthMode::kFile, {1010, 1000, 990});
    MAKEMOREDEPTH(*small.v, small.v->iong, 1);
    EXPECT_EQ(small.n(), 12);
    // Ending at a quarter of the beam or rising: no rows, converted all the same.
    for (const std::vector<float>& e : {std::vector<float>{600, 500}, std::vector<float>{400, 450},
                                        std::vector<float>{700, 700}, std::vector<float>{700}}) {
        Table r(20);
        r.set(DepthMode::kFile, e);
        MAKEMOREDEPTH(*r.v, r.v->iong, 1);
        EXPECT_EQ(r.n(), static_cast<int>(e.size()));
        EXPECT_FLOAT_EQ(r.v->depth_tables.depth(1, 1, 3, 1), 1.0f);
    }
}

TEST(MAKEMOREDEPTH, EqualEnergiesAreSeparated) {
    Table a(20);
    a.set(DepthMode::kProgram, {500, 500, 480});  // row 4 appended at 480.0001
    MAKEMOREDEPTH(*a.v, a.v->iong, 1);
    EXPECT_FLOAT_EQ(a.e(2), 490.0f);
    Table b(20);
    b.set(DepthMode::kFile, {500, 500, 500, 480});
    b.v->geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 4000.0f;  // no extension
    MAKEMOREDEPTH(*b.v, b.v->iong, 1);
    EXPECT_FLOAT_EQ(b.e(1), 499.95f);
    EXPECT_FLOAT_EQ(b.e(2), 500.0f);
    EXPECT_FLOAT_EQ(b.e(3), 490.0f);
    EXPECT_FLOAT_EQ(b.e(4), 480.0f);
    // Three equal zeros: the first is lowered by an absolute 1e-4 (a factor cannot move a
    // zero), and the passes end.
    Table c(20);
    c.set(DepthMode::kFile, {0, 0, 0, -5});
    c.v->geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 4000.0f;
    MAKEMOREDEPTH(*c.v, c.v->iong, 1);
    EXPECT_FLOAT_EQ(c.e(1), -1e-4f);
    EXPECT_FLOAT_EQ(c.e(2), 0.0f);
    EXPECT_FLOAT_EQ(c.e(3), -2.5f);
}

}  // namespace
}  // namespace vlk
