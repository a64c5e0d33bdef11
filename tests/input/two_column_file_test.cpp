#include "input/two_column_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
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
        {"blank lines after the table", "1000 1\n1100 2\n\n  \n", "TTT", {1000, 1100}, {1, 2}},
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

// A row that does not read once ended the table there: the points after it were dropped
// and the cross section (the thermal value of neutron depth profiling too) came from the
// points around the gap. A decimal comma read as a number cut at the comma; a value
// beyond any cross section overflowed the simulation to infinity.
TEST(READ_SIGMA_ASCII, RefusesRowsThatDoNotRead) {
    const std::string comma = "a decimal comma? The comma splits it into two values here; write the decimal sign as a point";
    const std::pair<const char*, std::string> cases[] = {
        {"1000 1,5\n1100 2\n", "line 1: \"1,5\": " + comma + " (1.5)"},
        {"1000 1 1\n1100 2,5\n1200 3 0\n", "line 2: \"2,5\": " + comma + " (2.5)"},  // read as 2 with switch 5
        {"2.5e-5 3837\nnan 100\n1 200\n", "line 2: \"nan\" is not a number"},
        {"2.5e-5 3837\n1e-3 -inf\n1 200\n", "line 2: \"-inf\" is not a number"},
        {"1000 1\n1100 2\nabc\n1200 3\n", "line 3: \"abc\" is not a number"},
        {"mb lab diff per sr\n1000 1\n", "line 1: \"mb\" is not a number"},  // five words are never a header
        {"1000 1\n1100 2\n1150 1e308\n", "line 3: \"1e308\" is out of range"},
        {"1000 1 1\n1100 2 0\n1200 3\n", "line 3: 2 numbers on the line, a point has 3 (energy, cross section, fit switch)"},
        {"1000 1\n1100 3e38\n1200 3\n",
         "line 2: the cross section 3e+38 at 1100 keV is beyond 1e+12 (mb/sr or ratio to Rutherford)"},
    };
    for (const auto& [text, stop] : cases) {
        SCOPED_TRACE(text);
        XsecCase c;
        c.file("t.dat", text);
        EXPECT_EQ(stop_message([&] { READ_SIGMA_ASCII(c.v, 1); }), "Error reading t.dat, " + stop);
        EXPECT_EQ(stop_message([&] { READ_SIGMA_ASCII_ALLOC(c.v, 1); }), "Error reading t.dat, " + stop);
    }
}

TEST(READ_SIGMA_ASCII, ThirdColumnHoldsTheFitSwitches) {
    XsecCase c;
    c.file("t.dat", "1000 1 1\n1100 2 0\n1200 3 1\n1300 4 0\n");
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

// A table written from high to low energy, or in pieces that each rise over ranges apart
// from one another, is read as it stands (the loading sorts it), every point below the one
// before it said.
TEST(READ_SIGMA_ASCII, ReadsTablesInAnotherOrderSayingWhereTheyFall) {
    const auto said = [](int point, const char* energy) {
        return " Check point #" + fmt::I(point, 3) + " energy " + energy + " keV in file " + fmt::pad("t.dat", 40);
    };
    const struct {
        const char* what;
        const char* text;
        Floats energies;
        std::vector<std::string> console;
    } cases[] = {
        {"falling", "1100 1\n1000 2\n900 3\n", {1100, 1000, 900}, {said(2, "   1000.00"), said(3, "    900.00")}},
        {"two rising pieces", "2000 1\n2100 2\n1000 3\n1100 4\n", {2000, 2100, 1000, 1100}, {said(3, "   1000.00")}},
        {"pieces that meet", "1500 1\n2000 2\n1000 3\n1500 4\n", {1500, 2000, 1000, 1500}, {said(3, "   1000.00")}},
        {"equal neighbours", "1000 1\n1000 2\n1100 3\n", {1000, 1000, 1100}, {said(2, "   1000.00")}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        XsecCase c;
        c.file("t.dat", k.text);
        READ_SIGMA_ASCII(c.v, 1);
        EXPECT_EQ(c.energies(), k.energies);
        EXPECT_EQ(c.console(), k.console);
    }
}

// One energy out of place, such as 3083 written for 3038, was reported point by point and
// then sorted in: a false point 45 keV up the table, and a false peak in the yield. The
// table is refused, naming the lines where its order breaks and both energies.
TEST(READ_SIGMA_ASCII, RefusesAnEnergyOutOfPlace) {
    const std::pair<const char*, std::string> cases[] = {
        {"3036 1\n3037 2\n3083 3\n3039 4\n3040 5\n", "line 4: the energy 3039 keV follows 3083 keV of line 3, against "
                                                       "the rising order"},
        {"3036 1\n3037 2\n2039 3\n3040 4\n", "line 3: the energy 2039 keV follows 3037 keV of line 2, against the "
                                               "rising order"},
        {"3036 1\n3083 2\n3093 3\n3039 4\n3040 5\n", "line 4: the energy 3039 keV follows 3093 keV of line 3"},
        {"1000 1\n900 2\n1100 3\n", "line 2: the energy 900 keV follows 1000 keV of line 1"},
        {"5000 1\n1000 2\n1100 3\n1200 4\n", "line 2: the energy 1000 keV follows 5000 keV of line 1"},
        {"1000 1\n1100 2\n1200 3\n300 4\n", "line 4: the energy 300 keV follows 1200 keV of line 3"},
        {"1200 1\n1100 2\n1150 3\n1000 4\n900 5\n", "line 3: the energy 1150 keV follows 1100 keV of line 2, "
                                                       "against the falling order"},
        {"mb\n1000 1 0\n1100 2 1\n1050 3 0\n1200 4 0\n", "line 4: the energy 1050 keV follows 1100 keV of line 3"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        XsecCase c;
        c.file("t.dat", text);
        const std::string stop = stop_message([&] { READ_SIGMA_ASCII(c.v, 1); });
        EXPECT_EQ(stop.rfind("Error reading t.dat, " + message, 0), 0u) << stop;
        EXPECT_TRUE(c.console().empty());
    }
    XsecCase c;
    c.file("t.dat", "3037 2\n3083 3\n3039 4\n3040 5\n");
    EXPECT_EQ(stop_message([&] { READ_SIGMA_ASCII_ALLOC(c.v, 1); }),
              "Error reading t.dat, line 3: the energy 3039 keV follows 3083 keV of line 2, against the rising order "
              "of the table's energies (a mistyped energy?). The energies of a table rise or fall from point to "
              "point, or come in pieces of two points or more that do so over energy ranges apart from one another");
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
        EXPECT_EQ(c->energies(), (Floats{1200, 1300, 1000, 1100, 1100}));
        EXPECT_EQ(c->values(), (Floats{2.8f, 3.1f, 2.0f, 2.4f, 2.5f}));
        EXPECT_EQ(c->console().size(), 2u);  // points 3 and 5 do not rise
    }
}

}  // namespace
}  // namespace vlk
