// SigmaCalc files: which files are used, the messages of those refused, the table kept per
// leg and the element's cross section interpolated to the scattering angle.
#include "physics/sigmacalc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "physics/angle_xsec.h"
#include "physics/xsec_fixture.h"

namespace vlk {
namespace {

using testing::ScratchFolder;
using testing::XsecSample;

// A SigmaCalc file: angles `angles`, rows at `energies`, ratio(E, angle).
template <class F>
std::string sigmacalc_text(const std::vector<float>& angles, const std::vector<float>& energies,
                           F ratio, const std::string& range = "1000 3000") {
    std::ostringstream s;
    s << "<SigmaCalc>\n<Title>4He on O</Title>\n<EnergyRange>" << range << "</EnergyRange>\n"
      << "<AnglesNumber>" << angles.size() << "</AnglesNumber>\n"
      << "<EnergiesNumber>" << energies.size() << "</EnergiesNumber>\n<Data>\n0";
    // The leading 0 fills the energy column, so the angles stand above the ratios of their
    // columns.
    for (const float a : angles) s << ' ' << a;
    s << '\n';
    for (const float e : energies) {
        s << e;
        for (const float a : angles) s << ' ' << ratio(e, a);
        s << '\n';
    }
    s << "</Data>\n";
    return s.str();
}

// Linear in energy and in angle, so a spline or a straight line through its values gives it back
// up to rounding. At 1500 keV and 165 degrees it is 1 + 0.15 + 0.33 = 1.48.
float plane(float e, float angle) { return 1 + 0.0001f * e + 0.002f * angle; }

// The slack of 1e-3 keeps the end value when the repeated float additions overshoot it slightly;
// it must stay well below the step. From 150 to 175 by 5 gives six values.
std::vector<float> steps(float from, float to, float step) {
    std::vector<float> v;
    for (float x = from; x <= to + 1e-3f; x += step) v.push_back(x);
    return v;
}

// The sample of the fixture with an installation folder of its own holding one file.
struct Case {
    XsecSample c;
    // The folder belongs to the case, so the file is there for as long as the sample that reads
    // it.
    ScratchFolder dir;
    Case(const std::string& text, double degrees = 165) {
        c.v.installation.install_path = dir.path().string();
        dir.write("sigmacalc/SigmaCalc_4HeO.dat", text);
        c.angle(degrees);
        c.grid_to(3000);
        c.v.geo_params.exp_par(exp_slot::kFwhm, 1) = 20;  // FWHM: rows kept up to the first above 2060 keV
    }
    bool used(int leg = 1) const { return c.v.sigmacalc_table.sigmacalc(1, 1, leg); }
};

// Follows one accepted file through all it leaves behind: the table per leg, the element's table
// at 165 degrees, the switches and the working table.
TEST(CHECK_SIGMACALC, UsableFileBecomesTheElementTableAtTheAngle) {
    Case k(sigmacalc_text(steps(150, 175, 5), steps(1000, 3000, 50), plane));
    CHECK_SIGMACALC(k.c.v, 1, 1);
    ASSERT_TRUE(k.used());
    const SigmacalcTable& s = k.c.v.sigmacalc_table;
    EXPECT_EQ(s.sigmacalc_name(1, 1, 1), "SigmaCalc_4HeO.dat");
    EXPECT_EQ(s.sigmacalc_nangles(1, 1, 1), 6);
    EXPECT_EQ(s.sigmacalc_nenergies(1, 1, 1), 23);  // up to 2100 keV, the first above 2060
    const XsecTable& t = k.c.v.xsec_table;
    ASSERT_EQ(t.nxnr(1, 1), 23);
    // Row 0 comes before the rows of the file and holds the ratio 1; the file's own rows start at
    // 1.
    EXPECT_FLOAT_EQ(t.ynr(0, 1, 1), 1);
    for (int r = 1; r <= 23; ++r) {
        const float e = t.xnr(r, 1, 1);
        EXPECT_FLOAT_EQ(e, 1000 + 50.0f * static_cast<float>(r - 1));
        EXPECT_NEAR(t.ynr(r, 1, 1), plane(e, 165), 1e-5) << e;  // the spline of a line
    }
    EXPECT_TRUE(t.nonrut_on(1, 1));
    EXPECT_TRUE(t.res_active(1, 1));
    EXPECT_TRUE(k.c.v.geometry_setup.auto_sublayers(1));
    // Index 500 stands for 1500 keV on this grid, where the plane gives 1.48.
    EXPECT_NEAR(t.nonrutcs(1, 500, 1), plane(1500, 165), 1e-5);  // working tables built
    EXPECT_TRUE(k.c.console().empty());
}

// At 165 degrees the curve is 1 + 0.0004 * 15 * 15 = 1.09, while the line between 160 and 170
// gives (1.04 + 1.16) / 2 = 1.10. The tolerance of 0.002 is narrower than that gap, so taking the
// wrong interpolation fails.
TEST(CHECK_SIGMACALC, CurvedAnglesBetweenTheTabulatedOnes) {
    // Ratio quadratic in angle; six angles take the spline, three a straight line.
    auto curve = [](float, float a) { return 1 + 0.0004f * (a - 150) * (a - 150); };
    struct Angles {
        std::vector<float> angles;
        float expected;
    };
    const Angles cases[] = {
        {steps(150, 175, 5), 1.09f},                 // spline: close to the curve
        {{150, 160, 170}, 1.1f},  // line from 1.04 at 160 to 1.16 at 170
    };
    for (const Angles& a : cases) {
        Case k(sigmacalc_text(a.angles, steps(1000, 3000, 500), curve), 165);
        CHECK_SIGMACALC(k.c.v, 1, 1);
        ASSERT_TRUE(k.used());
        EXPECT_NEAR(k.c.v.xsec_table.ynr(1, 1, 1), a.expected, 2e-3);
    }
}

// The table a fit reads at a moved scattering angle (the derived tables, physics/angle_xsec.h)
// is the one a set-up read at that angle makes, bit for bit: 165 moved to 157.5 (between the
// tabulated angles, on the spline). At the angle read it is the set-up's; beyond the
// tabulated angles it is that of the nearest end angle (a set-up takes no table there).
TEST(CHECK_SIGMACALC, TableAtAMovedAngleIsTheOneASetUpReadThereMakes) {
    // The energy term makes the rows differ, so a table with its rows exchanged would not pass.
    auto curve = [](float e, float a) { return 1 + 0.0004f * (a - 150) * (a - 150) + 0.0001f * e; };
    const std::string text = sigmacalc_text(steps(150, 175, 5), steps(1000, 3000, 100), curve);
    Case fit(text, 165);
    CHECK_SIGMACALC(fit.c.v, 1, 1);
    ASSERT_TRUE(fit.used());
    Vlkcom& v = fit.c.v;
    const int n = v.xsec_table.nxnr(1, 1);
    // Rows from 1000 to 2100 keV by 100 make 12. Without this check an almost empty table would
    // let the comparison pass with little compared.
    ASSERT_GT(n, 5);
    // Moves the angle of the fit's sample and rebuilds only the derived tables. The set-up's own
    // table stays at 165 degrees, and the last check of the test needs it there.
    const auto state_table = [&](double degrees) {
        fit.c.angle(degrees);
        build_state_xsec_tables(v, v, v, 1, v.derived_tables);
        EXPECT_TRUE(v.derived_tables.state_xsec_on(1, 1));
    };
    // Compares with EXPECT_EQ, without a tolerance, since both ways must do the same arithmetic.
    // The energy index comes first in the derived working table and second in the set-up's.
    const auto same = [&](const Vlkcom& read) {
        for (int r = 1; r <= n; ++r) EXPECT_EQ(v.derived_tables.state_ynr(r, 1, 1), read.xsec_table.ynr(r, 1, 1)) << r;
        for (int j = 0; j <= v.sizing.icross; ++j)
            EXPECT_EQ(v.derived_tables.state_nonrutcs(j, 1, 1), read.xsec_table.nonrutcs(1, j, 1)) << j;
    };
    state_table(165);
    same(v);
    // The second pair moves the fit to 179 degrees but reads its reference at 175, the last
    // tabulated angle, because a set-up at 179 would have no table to compare with.
    for (const auto& [moved, read_at] : {std::pair{157.5, 157.5}, std::pair{179.0, 175.0}}) {
        SCOPED_TRACE(moved);
        Case there(text, read_at);
        CHECK_SIGMACALC(there.c.v, 1, 1);
        ASSERT_TRUE(there.used());
        state_table(moved);
        same(there.c.v);
    }
    // At 1000 keV the derived table now holds the value for 175 degrees, 1 + 0.25 + 0.1 = 1.35,
    // against 1.19 in the set-up's table for 165.
    EXPECT_NE(v.derived_tables.state_ynr(1, 1, 1), v.xsec_table.ynr(1, 1, 1));
}

// These files are well formed and merely do not apply, so they are passed over without a message,
// unlike the refused ones.
TEST(CHECK_SIGMACALC, SilentlyUnusedOutsideItsReach) {
    struct Silent {
        const char* what;
        std::string text;
        double degrees;
    };
    // In the first case the rows do span the beam energy and only the range tag excludes it, so
    // the tag is tested apart from the rows. The angle cases lie one degree outside the table: a
    // set-up does not fall back on the nearest end angle.
    const Silent cases[] = {
        {"range excludes the beam energy", sigmacalc_text(steps(150, 175, 5), steps(1000, 3000, 500), plane, "2500 3000"), 165},
        {"rows start above the beam energy", sigmacalc_text(steps(150, 175, 5), steps(2100, 3000, 100), plane), 165},
        {"rows end below the beam energy", sigmacalc_text(steps(150, 175, 5), steps(1000, 1900, 100), plane), 165},
        {"angle beyond the last", sigmacalc_text(steps(150, 170, 5), steps(1000, 3000, 500), plane), 171},
        {"angle before the first", sigmacalc_text(steps(150, 170, 5), steps(1000, 3000, 500), plane), 149},
    };
    for (const Silent& s : cases) {
        SCOPED_TRACE(s.what);
        Case k(s.text, s.degrees);
        CHECK_SIGMACALC(k.c.v, 1, 1);
        EXPECT_FALSE(k.used());
        EXPECT_FALSE(k.c.v.xsec_table.nonrut_on(1, 1));
        EXPECT_TRUE(k.c.console().empty());
    }
    XsecSample none;  // no file at all
    ScratchFolder dir;
    none.v.installation.install_path = dir.path().string();
    CHECK_SIGMACALC(none.v, 1, 1);
    EXPECT_FALSE(none.v.sigmacalc_table.sigmacalc(1, 1, 1));
    EXPECT_TRUE(none.console().empty());
}

// The tag holds words instead of two numbers. The file is then judged by its rows and angles
// alone, and no message is expected of it.
TEST(CHECK_SIGMACALC, RangeThatCannotBeReadIsNotChecked) {
    Case k(sigmacalc_text(steps(150, 175, 5), steps(1000, 3000, 500), plane, "from 1 MeV"));
    CHECK_SIGMACALC(k.c.v, 1, 1);
    EXPECT_TRUE(k.used());
}

// The limits of the angle range are inclusive: at 1000 keV the plane gives 1.40 at 150 degrees and
// 1.45 at 175.
TEST(CHECK_SIGMACALC, EndAnglesAreAccepted) {
    for (const double degrees : {150.0, 175.0}) {
        Case k(sigmacalc_text(steps(150, 175, 5), steps(1000, 3000, 500), plane), degrees);
        CHECK_SIGMACALC(k.c.v, 1, 1);
        ASSERT_TRUE(k.used()) << degrees;
        EXPECT_NEAR(k.c.v.xsec_table.ynr(1, 1, 1), plane(1000, static_cast<float>(degrees)), 1e-5);
    }
}

TEST(CHECK_SIGMACALC, RefusedFilesAreNamed) {
    const std::string head = " SigmaCalc file SigmaCalc_4HeO.dat from geo file run.geo";
    std::vector<float> up_down = steps(150, 175, 5);
    // Exchanges 160 and 165, so the angles run 150, 155, 165, 160, 170, 175.
    std::swap(up_down[2], up_down[3]);
    std::vector<float> rows = steps(1000, 3000, 500);
    std::swap(rows[1], rows[2]);
    struct Refused {
        const char* what;
        std::string text;
        std::string message;
    };
    // Only the message on the number of angles pads the names, to 25 and 20 characters; the others
    // use them as they are. The text cut to 240 characters holds fewer rows than the five it
    // announces.
    const Refused cases[] = {
        {"51 angles", sigmacalc_text(steps(125, 175, 1), steps(1000, 3000, 500), plane),
         " SigmaCalc file " + std::string("SigmaCalc_4HeO.dat").append(7, ' ') + " from geo file " +
             std::string("run.geo").append(13, ' ') + " has more than 50 angles"},
        {"angles not ascending", sigmacalc_text(up_down, steps(1000, 3000, 500), plane),
         head + " has angles that do not ascend"},
        {"energies not ascending", sigmacalc_text(steps(150, 175, 5), rows, plane),
         head + " has energies that do not ascend: 1500 keV on line 10 follows 2000 keV on line 9"},
        {"no data tag", "<EnergyRange>1000 3000</EnergyRange>\n<AnglesNumber>2</AnglesNumber>\n"
                        "<EnergiesNumber>2</EnergiesNumber>\n",
         head + " has some problem"},
        {"a row cut short", sigmacalc_text(steps(150, 175, 5), steps(1000, 3000, 500), plane).substr(0, 240),
         head + " has some problem"},
    };
    for (const Refused& r : cases) {
        SCOPED_TRACE(r.what);
        Case k(r.text);
        CHECK_SIGMACALC(k.c.v, 1, 1);
        EXPECT_FALSE(k.used());
        // Comparing the whole console also shows that a file is refused for one reason only, with
        // nothing said after the second line.
        EXPECT_EQ(k.c.console(), (std::vector<std::string>{r.message, " It will not be used"}));
    }
    // The limit itself is allowed: 126 to 175 by 1 makes exactly 50 angles.
    Case fifty(sigmacalc_text(steps(126, 175, 1), steps(1000, 3000, 500), plane));
    CHECK_SIGMACALC(fifty.c.v, 1, 1);
    EXPECT_TRUE(fifty.used());
}

TEST(CHECK_SIGMACALC, MoreRowsThanTheTablesHoldAreRefused) {
    Case k(sigmacalc_text(steps(150, 175, 5), steps(1000, 3000, 1), plane));
    CHECK_SIGMACALC(k.c.v, 1, 1);  // 1061 rows below the cut, the grid holds 1000
    EXPECT_FALSE(k.used());
    EXPECT_EQ(k.c.console().front(),
              " SigmaCalc file SigmaCalc_4HeO.dat from geo file run.geo has more energies than "
              "the tables hold (1000)");
}

TEST(CHECK_SIGMACALC, SecondLegKeepsOnlyItsTable) {
    XsecSample c;
    ScratchFolder dir;
    c.v.installation.install_path = dir.path().string();
    // The file name is built from the leg's ion and the element, so this leg looks for the 1H file
    // and not the 4He one.
    c.v.geometry_setup.ion_name(1, 2) = "1H";
    c.grid_to(3000);
    dir.write("sigmacalc/SigmaCalc_1HO.dat", sigmacalc_text(steps(150, 175, 5), steps(1000, 3000, 500), plane));
    CHECK_SIGMACALC(c.v, 1, 2);
    EXPECT_TRUE(c.v.sigmacalc_table.sigmacalc(1, 1, 2));
    EXPECT_EQ(c.v.sigmacalc_table.sigmacalc_name(1, 1, 2), "SigmaCalc_1HO.dat");
    // Second angle and third row: 155 degrees and 2000 keV, 1 + 0.2 + 0.31 = 1.51. The values per
    // leg are those of the file, not yet interpolated to the scattering angle.
    EXPECT_FLOAT_EQ(c.v.sigmacalc_table.y_sc(2, 3, 1, 1, 2), plane(2000, 155));
    // The element's table is left to the first leg; a second leg that filled it would replace the
    // cross section of the beam.
    EXPECT_EQ(c.v.xsec_table.nxnr(1, 1), 0);
    EXPECT_FALSE(c.v.xsec_table.nonrut_on(1, 1));
}

TEST(CHECK_SIGMACALC, WithoutInstallationFolderTheCurrentFolder) {
    XsecSample c;
    ScratchFolder dir;
    c.v.installation.install_path = "";
    c.grid_to(3000);
    // The file lies directly in the scratch folder, without the sigmacalc subfolder used when an
    // installation folder is set.
    dir.write("SigmaCalc_4HeO.dat", sigmacalc_text(steps(150, 175, 5), steps(1000, 3000, 500), plane));
    CHECK_SIGMACALC(c.v, 1, 1);
    EXPECT_TRUE(c.v.sigmacalc_table.sigmacalc(1, 1, 1));
}

}  // namespace
}  // namespace vlk
