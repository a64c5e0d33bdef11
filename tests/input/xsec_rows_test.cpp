// Rows of cross-section tables that do not read as the numbers of one point: the run ends
// naming the file and the line, in the loading and in the sizing pre-scan alike, instead
// of taking a number of the next line or ending the table (and dropping the points after
// the row) without a word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/r33_file.h"
#include "input/two_column_file.h"
#include "input/xsec_case.h"

namespace vlk {
namespace {

using testing::stop_message;
using testing::XsecCase;
using Floats = std::vector<float>;

const std::string kTypographicMinus = "\u2212";  // the typographic minus sign, no ASCII '-'

struct BadTableRow {
    const char* text;
    std::string stop;  // after "Error reading <file>, "
    int icross = 6000;
};

TEST(TableRows, TwoColumnRowsThatDoNotReadAreNamed) {
    const std::string two = " on the line, a point has 2 (energy, cross section)";
    const std::string three = " on the line, a point has 3 (energy, cross section, fit switch)";
    const std::string energy = " keV of the point is outside 0 to 1e+06 keV (1 GeV)";
    const BadTableRow rows[] = {
        // One number: it took the energy of the next line as its value.
        {"1000 1\n1950\n2000 1\n3000 1\n", "line 2: 1 number" + two},
        {"mb\n1000 20\n1100 25\n1200 30\n1950\n2000 30\n", "line 5: 1 number" + two},
        {"1950\n2000 1\n2100 1\n", "line 1: 1 number" + two},
        {"1000 1\n1950\n", "line 2: 1 number" + two},  // line 2 counts the columns
        {"1000 1 1\n1100 2 0\n1200 3\n1\n1300 4 0\n", "line 3: 2 numbers" + three},
        // More numbers than the columns of the table.
        {"1000 1\n1100 2\n1950 2000 1\n", "line 3: \"1\" after the 2 numbers of a point (energy, cross section)"},
        // Separators that are none: the whole word is named.
        {"1000;250\n1100;260\n", "line 1: \"1000;250\" is not a number"},
        {"mb\n1000;250\n1100;260\n", "line 2: \"1000;250\" is not a number"},
        {"1000 1\n1100 \u22122\n", "line 2: \"" + kTypographicMinus + "2\" is not a number"},
        {"1000,,2\n1100 2\n", "line 1: an empty value (a comma with no number before it)"},
        {"1000 1\n1100 2\n/\n", "line 3: \"/\" is not a number"},
        // Energies that no beam has.
        {"1000 1\n1e38 2\n", "line 2: the energy 1e+38" + energy},
        {"-5 1\n1000 2\n", "line 1: the energy -5" + energy},
        // Rows after the points that the grid takes are read all the same.
        {"1 1\n2 2\n3 3\nabc 4\n", "line 4: \"abc\" is not a number", 2},
    };
    for (const BadTableRow& r : rows) {
        SCOPED_TRACE(r.text);
        XsecCase c;
        c.v.sizing.icross = r.icross;
        c.file("t.dat", r.text);
        EXPECT_EQ(stop_message([&] { READ_SIGMA_ASCII(c.v, 1); }), "Error reading t.dat, " + r.stop);
        EXPECT_EQ(stop_message([&] { READ_SIGMA_ASCII_ALLOC(c.v, 1); }), "Error reading t.dat, " + r.stop);
    }
}

// The nine lines of an R33 header that the reader accepts.
const std::string kRowsR33Header =
    "Comment: rows\nSource: made up\nName: tester\nReaction: 16O(a,a0)16O\nMasses: 4, 16, 4, 16\n"
    "Zeds: 2, 8, 2, 8\nQvalue: 0, 0, 0, 0, 0\nDistribution: Energy\nTheta: 160\n";

TEST(TableRows, R33DataRowsThatDoNotReadAreNamed) {
    const std::string point = " on the line, a point has 3 or 4 (energy, its uncertainty, cross section, its uncertainty)";
    const std::string outside = " outside 0 to 1e+06 keV (1 GeV)";
    struct R33Row {
        std::string rows;  // from line 10 on
        std::string stop;
    } cases[] = {
        {"Data:\n1000 0 5 0\nnan, 0, nan, 0\n1200 0 7 0\nEndData:\n", "line 12: \"nan\" is not a number"},
        {"Data:\n1000 0 5 0\ninf\nEndData:\n", "line 12: \"inf\" is not a number"},
        {"Data:\n1000 0 5 0\n1e308 0 5 0\nEndData:\n", "line 12: \"1e308\" is out of range"},
        {"Data:\nabc\n1000 0 5 0\nEndData:\n", "line 11: \"abc\" is not a number"},
        {"Data:\n1000 0 5 0\n1100 0 6 0\n-\n1200 0 7 0\n", "line 13: \"-\" is not a number"},
        {"Data:\n1000 0 5 0\n1000; 0; 1.0; 0\nEndData:\n", "line 12: \"1000;\" is not a number"},
        {"Data:\n1000 0 5 0\n1100 0 " + kTypographicMinus + "6 0\nEndData:\n", "line 12: \"" + kTypographicMinus + "6\" is not a number"},
        {"Data:\n1000 0 5 0\n1100 0\n6 0\nEndData:\n", "line 12: 2 numbers" + point},
        {"Data:\n1000 0 5 0\n1100 0 6 0 1200\nEndData:\n",
         "line 12: \"1200\" after the 4 numbers of a point (energy, its uncertainty, cross section, its uncertainty)"},
        {"Data:\n1000 0 5 0\nUnits: mb\n", "line 12: \"Units:\" is not a number"},
        {"Data:\n1000 0 5 0\n1e38 0 5 0\nEndData:\n", "line 12: the energy 1e+38 keV of the point is" + outside},
        {"Data:\n-1 0 5 0\nEndData:\n", "line 11: the energy -1 keV of the point is" + outside},
        {"Enfactors: 1000, 0, 0, 0\nData:\n900 0 5 0\n1100 0 5 0\n",
         "line 13: the energy 1100 times the factor 1000 plus 0 is 1100000 keV," + outside},
        {"Nvalues: 1\n1e38 0 5 0\n", "line 11: the energy 1e+38 keV of the point is" + outside},
    };
    for (const R33Row& k : cases) {
        SCOPED_TRACE(k.rows);
        XsecCase c;
        c.file("e.r33", kRowsR33Header + k.rows);
        ASSERT_TRUE(CHECK_R33(c.v, 1));
        EXPECT_EQ(stop_message([&] { READ_SIGMA_R33(c.v, 1); }), "Error reading e.r33, " + k.stop);
        EXPECT_EQ(stop_message([&] { READ_SIGMA_R33_ALLOC(c.v, 1); }), "Error reading e.r33, " + k.stop);
    }
}

// Blank lines, line ends and separators that a table may have are no rows; the data of an
// R33 file end at "EndData:" in any letter case, or at the end of the file, and its rows
// without the value's uncertainty are points as before.
TEST(TableRows, TablesReadWhole) {
    const struct {
        const char* what;
        std::string text;
        Floats energies;
        Floats values;
    } tables[] = {
        {"blank lines between the points", "1000 1\n\n  \t\n1100 2\n", {1000, 1100}, {1, 2}},
        {"commas without blanks", "1000,1.5\n1100,2.5\n", {1000, 1100}, {1.5f, 2.5f}},
        {"a comma after the last number, CR LF", "1000, 1.5,\r\n1100 ,2.5\r\n", {1000, 1100}, {1.5f, 2.5f}},
        {"a blank line after the header", "mb\n\n1000 1\n1100 2\n", {1000, 1100}, {1, 2}},
        {"R33 end marker", kRowsR33Header + "Data:\n1000, 0, 5, 0\n1100 0 6 0\nEndData:\nnot read\n", {1000, 1100}, {5, 6}},
        {"R33 blank lines, CR LF, no uncertainty",
         kRowsR33Header + "Data:\r\n\r\n1000 0 5 \r\n  \r\n1100 0 6\r\nENDDATA\r\n", {1000, 1100}, {5, 6}},
        {"R33 end of the file", kRowsR33Header + "Data:\n1000 0 5 0\n1100 0 6 0\n\n", {1000, 1100}, {5, 6}},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.what);
        XsecCase c;
        c.file("t.dat", t.text);
        if (CHECK_R33(c.v, 1))
            READ_SIGMA_R33(c.v, 1);
        else
            READ_SIGMA_ASCII(c.v, 1);
        EXPECT_EQ(c.energies(), t.energies);
        EXPECT_EQ(c.values(), t.values);
    }
}

}  // namespace
}  // namespace vlk
