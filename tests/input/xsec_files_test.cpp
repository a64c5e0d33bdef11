/*
 * These tests cover the loading of one element's cross-section file, from deciding what kind of
 * file it is to the table or parameters held in the state. CHECK_FUNCTION_DATA tells a parameter
 * file from a table, READ_SIGMA_FUNCTION reads the parameters, and READ_SIGMA_DATA reads a table,
 * sorts it and separates equal energies. Each test builds an XsecCase, which makes a scratch
 * folder the current one and selects spectrum 1, then names a file and calls the reader. Results
 * are checked in the shared state, in the console lines or in the message of the stop.
 */
#include "input/xsec_files.h"
#include "physics/xsec_loading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "toolbox/format.h"
#include "input/xsec_case.h"
#include "support/scratch_dir.h"
#include "control/spectrum_selection.h"

namespace vlk {
namespace {

using testing::stop_message;
using testing::XsecCase;
using Floats = std::vector<float>;
using Lines = std::vector<std::string>;

// Builds the console line with the name padded to 40 characters, so that whole lines can be
// compared. Despite its wording, the line is expected where equal energies were moved apart, not
// where a table was merely put in order.
std::string sorted(const std::string& name) { return " Sorted file " + fmt::pad(name, 40); }

using testing::read_text;

// The word may contain "function" anywhere and in any letter case, but it must be the first one:
// "# Function" starts with the word "#" and is taken for a table. An empty file or a blank first
// line is no parameter file and does not stop the run here.
TEST(CHECK_FUNCTION_DATA, FirstWordHoldsFunction) {
    const std::pair<const char*, bool> cases[] = {
        {"function\n1 0 2 1\n", true},
        {"FUNCTION form\n", true},
        {"  myfunction x\n", true},
        {"# Function\n", false},
        {"1000 1.2\n", false},
        {"\n", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        XsecCase c;
        c.file("f.dat", text);
        EXPECT_EQ(CHECK_FUNCTION_DATA(c.v, 1), expected);
    }
    // The name is set without writing a file, so the reader meets a missing one.
    XsecCase c;
    c.v.xsec_table.nonrut_file(1, 1, 1) = "absent.dat";
    EXPECT_EQ(stop_message([&] { CHECK_FUNCTION_DATA(c.v, 1); }),
              " Non-Rutherford file absent.dat in run.geo is missing");
    // Named by a line of the geometry file: the line is given.
    c.v.xsec_table.nonrut_line(1, 1) = 14;
    EXPECT_EQ(stop_message([&] { CHECK_FUNCTION_DATA(c.v, 1); }),
              " Non-Rutherford file absent.dat in run.geo is missing (line 14)");
}

// p1 and p3 are the first and third values after clamping. The second is the same in all cases and
// is checked directly in the test.
struct FunctionCase {
    const char* text;
    float p1, p3;
    Lines console;
};

TEST(READ_SIGMA_FUNCTION, ReadsAndClampsTheThreeParameters) {
    const char* positive = "vals_sigma_function 1 and 2 must be positive";
    const char* third = "vals_sigma_function 3 corrected";
    const FunctionCase cases[] = {
        {"Function\n2 1 3 1\n1, 0, 2, 0\n-0.2 -1 1 1\n", 2, -0.2f, {third}},
        {"Function\n2 1 3 1\n1 0 2 0\n-0.8 -1 1 1\n", 2, -0.5f, {third}},
        {"Function\n-2 -3 3 1\n1 0 2 0\n0.4 0 1 1\n", 0, 0.4f, {positive}},
    };
    for (const FunctionCase& f : cases) {
        SCOPED_TRACE(f.text);
        XsecCase c;
        c.file("f.dat", f.text);
        READ_SIGMA_FUNCTION(c.v, 1);
        // The indices are element, parameter and column, in that order.
        const FArray<float, 3>& vals = c.v.geo_params.vals_sigma_function;
        EXPECT_EQ(vals(1, 1, 1), f.p1);
        EXPECT_EQ(vals(1, 3, 1), f.p3);
        EXPECT_EQ(vals(1, 2, 1), 1.0f);  // rows: value, lower limit, upper limit
        EXPECT_EQ(vals(1, 2, 2), 0.0f);
        EXPECT_EQ(vals(1, 2, 3), 2.0f);
        // The fourth number of a row becomes the fit switch, stored by element and parameter: 1
        // for the first row, 0 for the second.
        EXPECT_EQ(c.v.xsec_fit.change_sigma_function(1, 1), 1);
        EXPECT_EQ(c.v.xsec_fit.change_sigma_function(1, 2), 0);
        EXPECT_EQ(c.console(), f.console);
    }
    XsecCase c;
    c.file("f.dat", "Function\n-2 -3 3 1\n");
    EXPECT_EQ(stop_message([&] { READ_SIGMA_FUNCTION(c.v, 1); }),
              " Non-Rutherford file f.dat in run.geo does not have the required function params"
              " (file f.dat, line 3)");
    // A word that is no number gets the same message as a missing row, with the line it stands on.
    c.file("f.dat", "Function\n1 0 2 x\n");
    EXPECT_EQ(stop_message([&] { READ_SIGMA_FUNCTION(c.v, 1); }),
              " Non-Rutherford file f.dat in run.geo does not have the required function params"
              " (file f.dat, line 2)");
    // A decimal comma made the line read as five numbers; the message now names the word.
    c.file("f.dat", "Function\n1 0,5 2 0\n");
    EXPECT_EQ(stop_message([&] { READ_SIGMA_FUNCTION(c.v, 1); }),
              "Error reading f.dat, line 2: \"0,5\": a decimal comma? The comma splits it into two values here; "
              "write the decimal sign as a point (0.5)");
    // Here a missing file is reported as lacking its parameters and without a line, unlike in
    // CHECK_FUNCTION_DATA, which says that it is missing.
    c.v.xsec_table.nonrut_file(1, 1, 1) = "absent.dat";
    EXPECT_EQ(stop_message([&] { READ_SIGMA_FUNCTION(c.v, 1); }),
              " Non-Rutherford file absent.dat in run.geo does not have the required function"
              " params");
}

struct Separation {
    const char* what;
    const char* text;
    Floats energies;
    Floats values;
    int messages;
};

// Of two equal energies the second is raised by a millionth: 1000 becomes 1000.001. Of three, the
// middle one stays and the outer two move to 999.999 and 1000.001. Where a millionth would reach
// the neighbour, a tenth of the gap is used: near 2950 a single-precision step is about 0.00024,
// so a tenth of 0.002 rounds to one step, while a tenth of 0.001 rounds to none and one step is
// taken instead.
TEST(READ_SIGMA_DATA, SortsAndMovesEqualEnergiesApart) {
    const Separation cases[] = {
        {"descending", "1200 3\n1100 2\n1000 1\n", {1000, 1100, 1200}, {1, 2, 3}, 0},
        {"a pair", "1000 1\n1000 2\n1100 3\n", {1000, 1000.001f, 1100}, {1, 2, 3}, 1},
        {"three equal: first lowered, third raised",
         "1000 1\n1000 1\n1000 1\n1100 3\n",
         {1000 * 0.999999f, 1000, 1000.001f, 1100},
         {1, 1, 1, 3},
         1},
        {"a pair at the end",
         "900 1\n1000 2\n1000 3\n",
         {900, 1000, 1000 * 1.000001f},
         {1, 2, 3},
         1},
        // Lowering by a millionth would pass the neighbour 0.001 keV below; a tenth of
        // that gap is less than a single-precision step there: one step down.
        {"lowering stops short of the neighbour",
         "2950 0\n2950.001 1\n2950.001 1\n2950.001 1\n3000 0\n",
         {2950, std::nextafter(2950.001f, 0.0f), 2950.001f, 2950.001f + 1e-6f * 2950.001f, 3000},
         {0, 1, 1, 1, 0},
         1},
        {"lowering by a tenth of the gap",
         "2950 0\n2950.002 1\n2950.002 1\n2950.002 1\n3000 0\n",
         {2950, 2950.002f - 0.1f * (2950.002f - 2950), 2950.002f, 2950.002f + 1e-6f * 2950.002f,
          3000},
         {0, 1, 1, 1, 0},
         1},
        // A tenth of the 0.001 keV gap is too small to change the energy: one step up.
        {"raising into a small gap",
         "3050.001 1\n3050.001 1\n3050.002 0\n",
         {3050.001f, std::nextafter(3050.001f, 4000.0f), 3050.002f},
         {1, 1, 0},
         1},
    };
    for (const Separation& s : cases) {
        SCOPED_TRACE(s.what);
        XsecCase c;
        c.file("t.dat", s.text);
        READ_SIGMA_DATA(c.v, 1);
        // Energies are compared exactly, so the expected ones are written as single-precision
        // expressions; a rounded decimal could miss by one step.
        EXPECT_EQ(c.energies(), s.energies);
        EXPECT_EQ(c.values(), s.values);
        const Lines out = c.console();
        // Only the sorting line is counted, because a table whose energies fall also prints a line
        // for each point below the one before it. Several points moved in one table still give a
        // single line.
        EXPECT_EQ(std::count(out.begin(), out.end(), sorted("t.dat")), s.messages);
        // The energies must rise strictly after loading, with no two alike.
        for (int k = 2; k <= c.n(); ++k) EXPECT_LT(c.x(k - 1), c.x(k)) << k;
    }
}

// A shift in proportion to the energy is 0 at 0 keV, so it cannot part two points there and the
// run stops.
TEST(READ_SIGMA_DATA, RefusesEqualEnergiesThatCannotBeMovedApart) {
    XsecCase c;
    c.file("t.dat", "0 1\n0 2\n100 3\n");
    EXPECT_EQ(
        stop_message([&] { READ_SIGMA_DATA(c.v, 1); }),
        " Non-Rutherford file t.dat: points of equal energy 0.00000000 keV cannot be moved apart");
    // Neighbours one float step apart leave no room for a point between them.
    const float e = 1000;
    // At 1000 a single-precision step is about 0.00006, and no value lies between the two
    // neighbours.
    const float next = std::nextafter(e, 2000.0f);
    // The file must hold enough digits for the third energy to read back as a number of its own.
    // Read as 1000 it would make three equal points, which can be moved apart.
    c.file("t.dat", fmt::list(e, 1.0f, "\n", e, 2.0f, "\n", next, 3.0f, "\n"));
    EXPECT_EQ(stop_message([&] { READ_SIGMA_DATA(c.v, 1); }),
              " Non-Rutherford file t.dat: points of equal energy 1000.00000 keV cannot be moved"
              " apart");
}

// A header alone and rows of four columns both leave the table empty. The two-column reader
// accepts that without a stop, so the check for at least one point is made in READ_SIGMA_DATA.
TEST(READ_SIGMA_DATA, TableWithoutPointsStopsTheRun) {
    for (const char* text : {"mb\n", "mb\n1 2 3 4\n5 6 7 8\n"}) {
        SCOPED_TRACE(text);
        XsecCase c;
        c.file("f.dat", text);
        EXPECT_EQ(stop_message([&] { READ_SIGMA_DATA(c.v, 1); }),
                  " Non-Rutherford file f.dat in run.geo has no cross-section points");
    }
}

TEST(READ_SIGMA_DATA, NegativeCrossSectionsStopTheRun) {
    XsecCase c;
    c.file("f.dat", "mb\n1000 20\n1100 -3.5\n");
    EXPECT_EQ(stop_message([&] { READ_SIGMA_DATA(c.v, 1); }),
              "Error reading f.dat, line 3: the cross section -3.5 at 1100 keV is negative, 0 or more "
              "expected");
}

TEST(READ_SIGMA_DATA, FitSwitchesTravelWithTheirPoints) {
    XsecCase c;
    c.file("t.dat", "1200 3 1\n1300 4 0\n1000 1 1\n1100 2 0\n");
    READ_SIGMA_DATA(c.v, 1);
    EXPECT_EQ(c.energies(), (Floats{1000, 1100, 1200, 1300}));
    const int fit[] = {1, 0, 1, 0};
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(c.v.xsec_fit.change_sigma_function(1, k), fit[k - 1]) << k;
}

TEST(READ_SIGMA_DATA, WritesTheTableWhenItsFormIsNotTheWorkingOne) {
    // The last two digits are the element number: element 2 gives x010102.dat at the end of this
    // test. The name has no folder, so the file is looked for in the scratch folder of the case
    // that is alive.
    const std::string table = "x010101.dat";
    {  // already laboratory differential ratios: nothing written
        XsecCase c;
        c.data_file("sigmacalc_16O_alpha_alpha_16O_160deg.r33");
        READ_SIGMA_DATA(c.v, 1);
        EXPECT_EQ(c.n(), 354);
        EXPECT_FALSE(std::filesystem::exists(table));
    }
    {  // a reaction spectrum with a table in mb/sr
        XsecCase c;
        c.v.geometry_setup.is_rbs(1) = false;
        c.v.geometry_setup.is_nra(1) = true;
        c.file("t.dat", "mb\n1000 2\n1500 0.5\n");
        READ_SIGMA_DATA(c.v, 1);
        // The first two form flags stay set and the third is cleared by the mb header, as that
        // table holds no ratios.
        EXPECT_EQ(c.form(), "TTF");
        // Slot 0, below the first point, is part of the array and must hold 0 after loading.
        EXPECT_EQ(c.y(0), 0.0f);
        EXPECT_EQ(read_text(table), "0.10000E+04 0.20000E+01\n0.15000E+04 0.50000E+00\n");
        // No temporary file may be left beside the finished table.
        EXPECT_FALSE(std::filesystem::exists(table + ".tmp"));
    }
    // Only the name is asked for here, so no cross-section file is needed, just the sample and the
    // selected spectrum.
    XsecCase c;
    c.v.isample = 1;
    select_spectrum(c.v, 1);
    EXPECT_EQ(converted_table_name(c.v, 2), "x010102.dat");
}

// The first three flags are inputs set before loading. The last two are the expected results:
// averaging switched on, and sub-layers chosen automatically.
struct Resonance {
    const char* what;
    bool nores, sims, autol_off;
    bool active, auto_sublayers;
};

// Refusing it for the element or having a depth profile turns averaging off, and the automatic
// sub-layers with it. Switching off the automatic sub-layers alone leaves averaging on, so the
// dependence runs one way.
TEST(READ_SIGMA_DATA, SwitchesOnResonanceAveraging) {
    const Resonance cases[] = {
        {"default", false, false, false, true, true},
        {"automatic sub-layers off", false, false, true, true, false},
        {"refused for the element", true, false, false, false, false},
        {"depth profile", false, true, false, false, false},
    };
    for (const Resonance& r : cases) {
        SCOPED_TRACE(r.what);
        XsecCase c;
        c.v.xsec_table.nores_flag(1, 1) = r.nores;
        c.v.geometry_setup.is_sims(1) = r.sims;
        c.v.geometry_setup.autol_off(1) = r.autol_off;
        c.data_file("li7pa0n.r33");
        c.v.geometry_setup.is_rbs(1) = false;  // the mb table would be written
        c.v.geometry_setup.is_nra(1) = true;
        READ_SIGMA_DATA(c.v, 1);
        EXPECT_EQ(c.n(), 66);
        EXPECT_EQ(c.v.xsec_table.res_active(1, 1), r.active);
        // This switch of the spectrum follows the averaging in all four cases.
        EXPECT_EQ(c.v.geometry_setup.rough_geo_on(1), r.active);
        EXPECT_EQ(c.v.geometry_setup.auto_sublayers(1), r.auto_sublayers);
        EXPECT_EQ(c.y(0), 0.0f);
    }
}

TEST(READ_SIGMA_DATA, FixtureWithEqualEnergies) {
    XsecCase c;
    // A spectrum of a technique that no frame or unit conversion applies to: the values
    // stay as the file gives them.
    c.v.geometry_setup.is_rbs(1) = false;
    // The file lists 1200, 1300, 1000, 1100, 1100. Sorting brings the equal pair to places 2 and
    // 3, and the second of them is raised by a millionth, 0.0011 keV.
    c.data_file("two_column_mb.dat");
    READ_SIGMA_DATA(c.v, 1);
    EXPECT_EQ(c.x(0), 0.0f);
    EXPECT_EQ(c.y(0), 0.0f);
    EXPECT_EQ(c.energies(), (Floats{1000, 1100, 1100.0011f, 1200, 1300}));
    // The two values at 1100 keep the order that the sort leaves them in.
    EXPECT_EQ(c.values()[0], 2.0f);
    // Indices 1 and 2 are left out on purpose, since they belong to the equal pair.
    EXPECT_EQ(c.values()[3], 2.8f);
    EXPECT_EQ(c.values()[4], 3.1f);
    // The sorting line must come last, after the lines about points that do not rise.
    EXPECT_EQ(c.console().back(), sorted(c.v.xsec_table.nonrut_file(1, 1, 1)));
}

// An R33 file's "Theta:" against the angle of the spectrum's detector (the scattered ion,
// the recoil, the detected product): more than half a degree apart, the run says so, naming
// the file, its angle, the geometry file and the spectrum's angle. NDP is not compared (an
// isotropic capture), nor is a "Theta:" line without a number.
TEST(READ_SIGMA_DATA, R33FileOfAnotherAngleIsSaid) {
    struct Case {
        const char* what;
        const char* technique;  // rbs, erda, nra, ndp
        float detector;         // degrees, line 7
        const char* theta;
        bool said;
    };
    // 160.4 against 160 differs by 0.4 degrees and passes, while 165 differs by 5 and is reported.
    // The sign of the detector angle does not count: -160 matches a table for 160.
    const Case cases[] = {
        {"the table's angle", "rbs", 160, "160.00", false},
        {"within half a degree", "rbs", 160.4f, "160.00", false},
        {"another angle", "rbs", 165, "160.00", true},
        {"a negative scattering angle", "rbs", -160, "160", false},
        {"a recoil angle", "erda", 30, "30.0", false},
        {"another recoil angle", "erda", 45, "30.0", true},
        {"a reaction's product", "nra", 150, "160.0", true},
        {"NDP", "ndp", 180, "160.0", false},
        {"no number", "rbs", 165, "see comment", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        XsecCase c;
        const std::string technique = k.technique;
        GeometrySetup& gs = c.v.geometry_setup;
        gs.is_rbs(1) = technique == "rbs";
        gs.is_erda(1) = technique == "erda";
        // NDP sets the reaction flag as well as its own, so the comparison has to look at the NDP
        // flag to leave it out.
        gs.is_nra(1) = technique == "nra" || technique == "ndp";
        gs.is_ndp(1) = technique == "ndp";
        // Gives the warning the geometry file line it quotes for the angle.
        gs.header_line(1, geo_header::kAngles) = 7;
        // Held in radians once the spectrum's angles are set up.
        c.v.geo_params.exp_par(exp_slot::kScatteringAngle, 1) = k.detector * c.v.run_constants.pi / 180;
        // "Theta:" is the ninth line of this header, the number the warning quotes. The data rows
        // have four columns, with the energy first and the cross section third.
        c.file("t.r33", std::string("Comment: a\nSource: b\nName: c\nReaction: 16O(a,a0)16O\nMasses: 4, 16, 4, 16\n"
                                    "Zeds: 2, 8, 2, 8\nQvalue: 0, 0, 0, 0, 0\nDistribution: Energy\nTheta: ") +
                             k.theta + "\nData:\n1000 0 10 0\n2000 0 20 0\nEndData:\n");
        // The warning names the element by this entry.
        c.v.sample_element.el_name(1) = "O";
        READ_SIGMA_DATA(c.v, 1);
        // Both points are kept in every case; a different angle leads to a warning, not to a stop
        // or a dropped table.
        EXPECT_EQ(c.n(), 2);
        const Lines out = c.console();
        const auto said = std::find_if(out.begin(), out.end(), [](const std::string& l) {
            return l.find(" Warning: the cross section of O") == 0;
        });
        EXPECT_EQ(said != out.end(), k.said) << ::testing::PrintToString(out);
        // Of the two cases with a detector at 165 degrees, the one whose "Theta:" line has no
        // number prints no warning, so the full text is checked for a single case.
        if (said != out.end() && k.detector == 165) {
            EXPECT_EQ(*said, " Warning: the cross section of O in spectrum 1 (geometry file run.geo) comes from file "
                             "t.r33, whose \"Theta:\" (line 9) is 160.0 degrees, while the detector of the spectrum "
                             "stands at 165.0 degrees (run.geo, line 7). The values are taken as they stand, those of "
                             "160.0 degrees: a cross section with resonances changes with the angle.");
        }
    }
}

}  // namespace
}  // namespace vlk
