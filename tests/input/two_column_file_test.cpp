#include "input/two_column_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolbox/format.h"
#include "input/xsec_case.h"

namespace vlk {
namespace {

using testing::stop_message;
using testing::XsecCase;
using Floats = std::vector<float>;

struct Table {
    const char* what;
    const char* text;
    const char* form;
    Floats energies;
    Floats values;
};

TEST(READ_SIGMA_ASCII, HeaderWordsAndColumns) {
    const Table cases[] = {
        {"header mb", "mb\n1000 1\n1100 2\n", "TTF", {1000, 1100}, {1, 2}},
        {"header tot cm", "tot cm\n1000 1\n1100 2\n", "FFT", {1000, 1100}, {1, 2}},
        {"no header", "1000 1\n1100 2\n", "TTT", {1000, 1100}, {1, 2}},
        {"header words in capitals", "Total MB/SR\n1000 1\n", "FTF", {1000}, {1}},
        {"commas", "1000, 1.5\n1100, 2.5\n", "TTT", {1000, 1100}, {1.5f, 2.5f}},
        {"a line that is no point ends the table",
         "1000 1\n1100 2\nend\n1200 3\n",
         "TTT",
         {1000, 1100},
         {1, 2}},
        {"five words are never a header", "mb lab diff per sr\n1000 1\n", "TTT", {}, {}},
        {"four columns give no points", "1000 1 0 0\n1100 2 0 0\n", "TTT", {}, {}},
        {"one line gives no points", "1000 1\n", "TTT", {}, {}},
    };
    for (const Table& t : cases) {
        SCOPED_TRACE(t.what);
        XsecCase c;
        c.file("t.dat", t.text);
        READ_SIGMA_ASCII(c.v, 1);
        EXPECT_EQ(c.form(), t.form);
        EXPECT_EQ(c.energies(), t.energies);
        EXPECT_EQ(c.values(), t.values);
        EXPECT_FALSE(c.v.xsec_fit.flag_fit_sigma_data(1));
        EXPECT_TRUE(c.console().empty());
    }
}

TEST(READ_SIGMA_ASCII, ThirdColumnHoldsTheFitSwitches) {
    XsecCase c;
    // Line 3 holds two numbers only: its switch is the first number of line 4.
    c.file("t.dat", "1000 1 1\n1100 2 0\n1200 3\n1\n1300 4 0\n");
    READ_SIGMA_ASCII(c.v, 1);
    EXPECT_EQ(c.energies(), (Floats{1000, 1100, 1200, 1300}));
    EXPECT_EQ(c.values(), (Floats{1, 2, 3, 4}));
    const int fit[] = {1, 0, 1, 0};
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(c.v.xsec_fit.change_sigma_function(1, k), fit[k - 1]) << k;
    EXPECT_TRUE(c.v.xsec_fit.flag_fit_sigma_data(1));
}

TEST(READ_SIGMA_ASCII, StopsAtMaxnrAndAtIcrossWithAMessage) {
    const std::string five = "1 1\n2 2\n3 3\n4 4\n5 5\n";
    const std::string limit = fmt::list("Maximum n points in non-Ruth file is ", 4);
    const std::string grid = " Non-Rutherford file " + fmt::pad("t.dat", 40) +
                             " cut at     3 points, the steps of the cross-section energy grid";
    struct Case {
        std::string text;
        int maxnr, icross, n;
        std::vector<std::string> console;
    } cases[] = {
        {five, 4, 6000, 4, {limit}},
        {"1 1\n2 2\n3 3\n4 4\n", 4, 6000, 4, {limit}},  // a full table says so too
        {five, 4, 3, 3, {grid}},
        {"1 1\n2 2\n3 3\n", 4, 3, 3, {}},  // a table that fits the grid is not cut
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.icross);
        XsecCase c;
        c.v.run_constants.maxnr = k.maxnr;
        c.v.sizing.icross = k.icross;
        c.file("t.dat", k.text);
        READ_SIGMA_ASCII(c.v, 1);
        EXPECT_EQ(c.n(), k.n);
        EXPECT_EQ(c.console(), k.console);
    }
}

TEST(READ_SIGMA_ASCII, ReportsEnergiesThatDoNotRise) {
    XsecCase c;
    c.file("t.dat", "1000 1\n900 2\n1100 3\n");
    READ_SIGMA_ASCII(c.v, 1);
    EXPECT_EQ(c.energies(), (Floats{1000, 900, 1100}));
    EXPECT_EQ(c.console(),
              std::vector<std::string>{" Check point #  2 energy     900.00 keV in file " +
                                       fmt::pad("t.dat", 40)});
}

TEST(READ_SIGMA_ASCII, StopsOnAMissingOrEmptyFile) {
    XsecCase c;
    c.file("e.dat", "");
    EXPECT_EQ(stop_message([&] { READ_SIGMA_ASCII(c.v, 1); }),
              "Error reading e.dat, line 1: the file is empty");
    c.v.xsec_table.nonrut_file(1, 1, 1) = "absent.dat";
    EXPECT_EQ(stop_message([&] { READ_SIGMA_ASCII(c.v, 1); }),
              " Non-Rutherford file absent.dat in run.geo is missing");
}

TEST(READ_SIGMA_ASCII, FixtureThroughBothEntryPoints) {
    XsecCase loading, sizing;
    loading.data_file("two_column_mb.dat");
    sizing.data_file("two_column_mb.dat");
    READ_SIGMA_ASCII(loading.v, 1);
    READ_SIGMA_ASCII_ALLOC(sizing.v, 1);
    for (XsecCase* c : {&loading, &sizing}) {
        EXPECT_EQ(c->form(), "TFF");
        EXPECT_EQ(c->energies(), (Floats{1300, 1000, 1100, 1100, 1200}));
        EXPECT_EQ(c->values(), (Floats{3.1f, 2.0f, 2.4f, 2.5f, 2.8f}));
        EXPECT_EQ(c->console().size(), 2u);  // points 2 and 4 do not rise
    }
}

}  // namespace
}  // namespace vlk
