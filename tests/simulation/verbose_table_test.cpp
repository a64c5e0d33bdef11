// The verbose dump of one isotope's synthesis on a depth grid of three slabs filled by hand:
// the synthesis hands back the table, the dump's writer lays it out.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "output/verbose_dump.h"
#include "simulation/verbose_table.h"
#include "support/sample_setup.h"
#include "support/spread_tables.h"

namespace vlk {
namespace {

struct Dump {
    testing::SampleState s{1, 1};
    Vlkcom& v = s.v;

    Dump() {
        v.run_options.batch_file = "ab.spc";
        v.sample_element.el_name(1) = "Au";
        v.sample_element.MIST(1, 1) = 196.97f;
        v.sample_element.ABUN(1, 1) = 1.0f;
        v.derived_tables.recoi(1, 1) = 0.92f;
        v.geometry_setup.is_rbs(1) = true;
        v.geometry_setup.scross(1) = 10;
        v.ds_setup.screen_code(1) = Screening::kAndersen;
        for (int k = 0; k <= v.sizing.icross; ++k) v.xsec_table.screenin(1, k, 1) = 0.95f;
        v.sample_layer.thick(1) = 30;
        v.depth_slab.amnt(1, 1) = 1;
        // Slabs 2 and 3 in layer 1 (slab 3 without atoms of the isotope), slab 4 outside.
        DepthSlab& d = v.depth_slab;
        d.last_point(1, 1) = 4;
        const float ein[] = {0, 2300, 2200, 2100, 2000, 1500};
        for (int j = 1; j <= 5; ++j) {
            d.EIN(j) = ein[j];
            d.eout_iso(j) = 0.9f * ein[j];
        }
        d.slab_layer(2) = 1;
        d.slab_layer(3) = 1;
        d.slab_layer(4) = 0;
        d.slab_thick(2) = d.slab_thick(3) = 15;
        d.slab_atoms(2) = 15;
        d.slab_atoms(3) = 0;
        // The spread table: energies 2000, 1500, 1000; FWHM 10, 20, 30; d_FWHM 1, 2, 3.
        DepthTables& t = v.depth_tables;
        t.depth_npts(1, 1) = 3;
        for (int r = 1; r <= 3; ++r) {
            t.depth(1, 1, 1, r) = 2500.0f - 500.0f * static_cast<float>(r);
            t.depth(1, 1, 2, r) = 10.0f * static_cast<float>(r);
            t.de_depth(1, 1, 1, r) = static_cast<float>(r);
        }
        testing::take_spread_tables(v);
    }

    std::vector<std::string> lines(float p) {
        WRITE_VERBOSITY3(v, v.iong, p, 1, 1);
        // A table, no file: the run driver writes it.
        EXPECT_TRUE(v.simulation.notes.files.empty());
        const auto& tables = v.simulation.notes.tables.verbose;
        EXPECT_EQ(tables.size(), 1u);
        EXPECT_EQ(verbose_dump_name(v, tables.back().spectrum, tables.back().element, tables.back().isotope),
                  "abc01010101.dat");
        std::vector<std::string> out = verbose_dump_lines(v, tables.back());
        v.simulation.notes.tables = FinalTables{};
        return out;
    }
};

std::vector<double> numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> x;
    for (double d; in >> d;) x.push_back(d);
    return x;
}

TEST(VerboseDump, RowsCarryTheSlabPhysics) {
    Dump d;
    const auto l = d.lines(4.0e6f);
    ASSERT_EQ(l.size(), 6u);
    EXPECT_NE(l[0].find(" Filename: abc01010101.dat "), std::string::npos) << l[0];
    EXPECT_EQ(l[1], "Element: Au    isotope mass: 0.19697E+03 isotope abundance: 0.10000E+01 K: 0.92000");
    EXPECT_EQ(l[2], "");
    EXPECT_EQ(l[3].substr(0, 36), "layer thickness concentra. int_lay  ");
    // I3, 2 x (1X E11.4), 1X I4, 9 x (1X E12.6), 3 x (1X E11.4), one closing blank.
    EXPECT_EQ(l[4].size(), 3u + 24u + 5u + 9u * 13u + 3u * 12u + 1u);
    // Slab 2: mean beam energy 2150 above the table: its first row's widths; the yield is
    // p / E^2 x screening x atoms.
    const auto a = numbers(l[4]);
    ASSERT_EQ(a.size(), 16u);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[3], 2);
    EXPECT_DOUBLE_EQ(a[6], 2150);
    EXPECT_NEAR(a[7], 0.9 * 2150, 0.01);
    EXPECT_NEAR(a[9], 4.0e6 / (2150.0 * 2150.0) * 0.95 * 15, 1e-4);
    EXPECT_DOUBLE_EQ(a[10], 10);
    EXPECT_DOUBLE_EQ(a[11], 1);
    EXPECT_NEAR(a[12], a[9] / 15, 1e-5);
    EXPECT_DOUBLE_EQ(a[13], 0.95);
    // Slab 3 (2050 keV, above the table too) has no atoms: yield and yield/Nt are 0.
    const auto b = numbers(l[5]);
    EXPECT_DOUBLE_EQ(b[6], 2050);
    EXPECT_DOUBLE_EQ(b[9], 0);
    EXPECT_DOUBLE_EQ(b[12], 0);
}

// At a thickness point of a layer of gamma-distributed thickness the rows show the layer
// thickness the synthesis used, the point's, not the model's nominal one.
TEST(VerboseDump, RowsOfAThicknessPointCarryThePointsThickness) {
    Dump d;
    d.v.gamma_thickness.thick_point(1) = 12;
    d.v.gamma_thickness.points_on = true;
    WRITE_VERBOSITY3(d.v, d.v.iong, 4.0e6f, 1, 1);
    const auto& tables = d.v.simulation.notes.tables.verbose;
    ASSERT_EQ(tables.size(), 1u);
    ASSERT_EQ(tables.back().rows.size(), 2u);
    for (const VerboseTable::Row& row : tables.back().rows) EXPECT_EQ(row.layer_thick, 12.0f);
}

TEST(VerboseDump, WidthsAreInterpolatedInsideTheTableAndKeptBeyondIt) {
    Dump d;
    DepthSlab& s = d.v.depth_slab;
    s.EIN(2) = 2200;  // slab 2: mean 1950, between rows 1 and 2
    s.EIN(3) = 1700;  // slab 3: mean 1350, between rows 2 and 3
    s.EIN(4) = 1000;
    const auto l = d.lines(1.0f);
    const auto a = numbers(l[4]);
    const auto b = numbers(l[5]);
    EXPECT_DOUBLE_EQ(a[6], 1950);
    EXPECT_NEAR(a[10], 11, 1e-5);   // 10 + (2000 - 1950) / 500 x 10
    EXPECT_NEAR(a[11], 1.1, 1e-6);
    EXPECT_DOUBLE_EQ(b[6], 1350);
    EXPECT_NEAR(b[10], 23, 1e-5);
    EXPECT_NEAR(b[11], 2.3, 1e-6);
    // Below the last energy: the last row's widths.
    s.EIN(2) = 900;
    s.EIN(3) = 700;
    s.EIN(4) = 600;
    const auto c = numbers(d.lines(1.0f)[4]);
    EXPECT_DOUBLE_EQ(c[10], 30);
    EXPECT_DOUBLE_EQ(c[11], 3);
}

TEST(VerboseDump, ReactionYieldHasNoRutherfordFactorAndAnEmptyGridOnlyHeaders) {
    Dump d;
    d.v.geometry_setup.is_rbs(1) = false;
    const auto a = numbers(d.lines(2.0f)[4]);
    EXPECT_NEAR(a[9], 2.0 * 15, 1e-5);  // p x sigma x atoms
    EXPECT_DOUBLE_EQ(a[13], 1.0);        // no screening column for a reaction
    d.v.depth_slab.last_point(1, 1) = 1;
    EXPECT_EQ(d.lines(2.0f).size(), 4u);
}

}  // namespace
}  // namespace vlk
