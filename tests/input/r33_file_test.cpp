#include "input/r33_file.h"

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
using Lines = std::vector<std::string>;

// The header of an acceptable file, one keyword line per entry.
const Lines kHeader = {"Comment: test",          "Source: made up",      "Name: tester",
                       "Reaction: 16O(a,a0)16O", "Masses: 4, 16, 4, 16", "Zeds: 2, 8, 2, 8",
                       "Qvalue: 0, 0, 0, 0, 0",  "Distribution: Energy", "Theta: 160"};

std::string join(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// kHeader with `replace` lines substituted by position (an empty text drops the line),
// then `rest`.
std::string r33(const std::vector<std::pair<int, std::string>>& replace, const Lines& rest) {
    Lines lines = kHeader;
    for (const auto& [k, text] : replace) lines[static_cast<std::size_t>(k)] = text;
    std::erase(lines, std::string());
    lines.insert(lines.end(), rest.begin(), rest.end());
    return join(lines);
}

const Lines kData = {"Data:", "1000, 10, 250, 5", "1100 10 260 5", "EndData:"};

std::string seems(const std::string& name) { return " File seems to be R33:" + fmt::pad(name, 40); }
std::string kw(const std::string& k) { return fmt::pad(k, 13); }

struct RealFile {
    const char* name;
    int n;
    float first_e, first_y, last_e, last_y;
    const char* form;
};

TEST(R33, ReadsThePublishedFiles) {
    const RealFile files[] = {
        {"sigmacalc_16O_alpha_alpha_16O_160deg.r33", 354, 1769, 1.006f, 6890, 17.229f, "TTT"},
        {"li7pa0n.r33", 66, 1498, 2.21f, 6999, 1.48f, "TTF"},                // "x, dx, y, dy"
        {"non_rutherford_accuracy_madeup.r33", 6, 1769, 0, 3300, 0, "TTF"},  // CRLF
    };
    for (const RealFile& f : files) {
        SCOPED_TRACE(f.name);
        XsecCase c;
        c.data_file(f.name);
        ASSERT_TRUE(CHECK_R33(c.v, 1));
        READ_SIGMA_R33(c.v, 1);
        EXPECT_EQ(c.console(), Lines{seems(c.v.xsec_table.nonrut_file(1, 1, 1))});
        ASSERT_EQ(c.n(), f.n);
        EXPECT_EQ(c.x(1), f.first_e);
        EXPECT_EQ(c.y(1), f.first_y);
        EXPECT_EQ(c.x(f.n), f.last_e);
        EXPECT_EQ(c.y(f.n), f.last_y);
        EXPECT_EQ(c.form(), f.form);
    }
}

TEST(R33, MadeUpFileKeepsItsOneKeVSteps) {
    XsecCase c;
    c.data_file("non_rutherford_accuracy_madeup.r33");
    READ_SIGMA_R33(c.v, 1);
    EXPECT_EQ(c.energies(),
              (std::vector<float>{1769, 2950, 2950.001f, 3050.001f, 3050.002f, 3300}));
    EXPECT_EQ(c.values(), (std::vector<float>{0, 0, 100, 100, 0, 0}));
}

TEST(R33, SizingEntryPointsFillTheSameTable) {
    XsecCase loading, sizing;
    for (XsecCase* c : {&loading, &sizing})
        c->data_file("sigmacalc_16O_alpha_alpha_16O_160deg.r33");
    ASSERT_TRUE(CHECK_R33(loading.v, 1));
    READ_SIGMA_R33(loading.v, 1);
    ASSERT_TRUE(CHECK_R33_ALLOC(sizing.v, 1));
    READ_SIGMA_R33_ALLOC(sizing.v, 1);
    EXPECT_EQ(sizing.energies(), loading.energies());
    EXPECT_EQ(sizing.values(), loading.values());
    EXPECT_EQ(sizing.form(), loading.form());
}

struct Acceptance {
    const char* what;
    std::string text;
    bool r33;
    Lines console;
};

TEST(CHECK_R33, AcceptsOrRejectsByTheHeaderKeywords) {
    const std::string f = "f.r33";
    const std::string tail = fmt::pad(f, 40) + " so it cant be R33";
    const Acceptance cases[] = {
        {"full header", r33({}, kData), true, {}},
        {"keywords in any letter case", r33({{0, "COMMENT: x"}, {1, "Source:x"}}, kData), true, {}},
        {"first word cut at its colon", r33({}, {"Data:1000 10 250 5"}), true, {}},
        {"plain table", "1000 1.2\n1100 1.3\n", false, {}},
    };
    for (const Acceptance& a : cases) {
        SCOPED_TRACE(a.what);
        XsecCase c;
        c.file(f, a.text);
        EXPECT_EQ(CHECK_R33(c.v, 1), a.r33);
        EXPECT_EQ(c.console(), a.r33 ? Lines{seems(f)} : a.console);
    }
    // Keywords but none of the eight required ones: one line per missing keyword, no stop,
    // and no word of R33.
    XsecCase c;
    c.file(f, "Theta: 160\nData:\n1 2 3\n");
    EXPECT_FALSE(CHECK_R33(c.v, 1));
    const Lines out = c.console();
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(out[0], " keyword " + kw("comment:") + " not found in file " + tail);
    EXPECT_EQ(out[7], " keyword " + kw("distribution:") + " not found in file " + tail);
}

struct Refusal {
    const char* what;
    std::string text;
    std::string stop;
    Lines console;  // before the stop
};

TEST(CHECK_R33, StopsOnAnInconsistentHeader) {
    const std::string f = "f.r33";
    const std::string tail = fmt::pad(f, 40) + " so it cant be R33";
    const std::string both_angles = " mutually exclusive keywords " + kw("theta:") + " and " +
                                    kw("energy:") + " found in file " + tail;
    const std::string no_theta =
        "The cross-section file f.r33 has the header of an R33 file but no \"Theta:\" line: vlk reads R33 tables "
        "of the cross section against energy at one detector angle; add the line \"Theta: <angle in degrees>\" of "
        "the measurement before \"Data:\" (file run.geo names it)";
    // A header short of some of the eight lines is neither R33 nor a two-column table: one
    // line for each missing keyword, the last one with the geometry's line, and no word that
    // the file seems to be R33.
    const std::string no_r33 =
        " (file run.geo names it): its other header lines are those of an R33 file, so it is no two-column "
        "table either; an R33 file has all of the lines \"Comment:\", \"Source:\", \"Name:\", \"Reaction:\", "
        "\"Masses:\", \"Zeds:\", \"Qvalue:\" and \"Distribution:\"";
    const Refusal cases[] = {
        {"only qvalue: missing",
         r33({{6, ""}}, kData),
         " keyword " + kw("qvalue:") + " not found in file " + tail + no_r33,
         {}},
        {"comments: is no keyword",
         r33({{0, "Comments: x"}}, kData),
         " keyword " + kw("comment:") + " not found in file " + tail + no_r33,
         {}},
        {"comment: and qvalue: missing",
         r33({{0, ""}, {6, ""}}, kData),
         " keyword " + kw("qvalue:") + " not found in file " + tail + no_r33,
         {" keyword " + kw("comment:") + " not found in file " + tail}},
        {"keyword twice",
         r33({{2, "Name: a\nname: b"}}, kData),
         " keyword " + kw("name:") + " found twice in file " + tail + " (file f.r33, line 4)",
         {}},
        {"theta: and energy:", r33({}, {"Energy: 1", "Data:", "1 2 3"}), both_angles, {}},
        // The whole header of an R33 file without its angle or its data line: read as a
        // two-column table it would stop at "Comment:" as "not a number".
        {"energy: instead of theta:", r33({{8, "Energy: 1000"}}, kData), no_theta, {seems(f)}},
        {"no angle keyword", r33({{8, ""}}, kData), no_theta, {seems(f)}},
        {"no data keyword", r33({}, {"1000 10 250 5"}),
         "The cross-section file f.r33 has the header of an R33 file but no \"Data:\" (or \"Nvalues:\") line: "
         "the cross-section points follow a \"Data:\" line (file run.geo names it)",
         {seems(f)}},
        {"both pairs",
         r33({}, {"Energy: 1", "Nvalues: 1", "Data:", "1 2 3"}),
         " mutually exclusive keywords " + kw("nvalues:") + " and " + kw("data:") +
             " found in file " + tail,
         {both_angles}},
    };
    for (const Refusal& r : cases) {
        SCOPED_TRACE(r.what);
        XsecCase c;
        c.file(f, r.text);
        EXPECT_EQ(stop_message([&] { CHECK_R33(c.v, 1); }), r.stop);
        EXPECT_EQ(c.console(), r.console);
    }
    XsecCase c;
    c.v.xsec_table.nonrut_file(1, 1, 1) = "absent.r33";
    EXPECT_EQ(stop_message([&] { CHECK_R33(c.v, 1); }),
              " Non-Rutherford file absent.r33 in run.geo is missing");
}

TEST(READ_SIGMA_R33, AppliesTheFactorsOfTheFileOnly) {
    XsecCase c;
    // Energies in MeV with an offset, values in half units.
    c.file("a.r33", r33({}, {"Sigfactors: 0.5, 0.0", "Enfactors: 2, 0, 100, 0",
                             "Data:", "1000, 10, 250, 5", "EndData:"}));
    READ_SIGMA_R33(c.v, 1);
    EXPECT_EQ(c.energies(), std::vector<float>{2100});
    EXPECT_EQ(c.values(), std::vector<float>{125});
    // A later file without factor lines takes its numbers as they stand.
    c.file("b.r33", r33({}, kData), 2);
    READ_SIGMA_R33(c.v, 2);
    EXPECT_EQ(c.energies(2), (std::vector<float>{1000, 1100}));
    EXPECT_EQ(c.values(2), (std::vector<float>{250, 260}));
}

// The order of the points is checked in keV, after the file's energy factors: energies in
// MeV times a negative factor fall, and are sorted; one point out of place is refused, in a
// "Data:" section or an "Nvalues:" one, naming its line (a point over two lines by its first).
TEST(READ_SIGMA_R33, RefusesAnEnergyOutOfPlace) {
    XsecCase falling;
    falling.file("f.r33", r33({}, {"Enfactors: -1000, 0, 5000, 0", "Data:", "1.0 0 250 0", "1.1 0 260 0",
                                   "1.2 0 270 0", "EndData:"}));
    READ_SIGMA_R33(falling.v, 1);
    EXPECT_EQ(falling.energies(), (std::vector<float>{4000, 3900, 3800}));
    const std::pair<Lines, std::string> cases[] = {
        {{"Data:", "3036 0 1 0", "3037 0 2 0", "3083 0 3 0", "3039 0 4 0", "3040 0 5 0", "EndData:"},
         "line 14: the energy 3039 keV follows 3083 keV of line 13"},
        {{"Nvalues: 4", "3036 0 1 0", "3037 0", "2 0", "2039 0 3 0", "3040 0 4 0"},
         "line 14: the energy 2039 keV follows 3037 keV of line 12"},
    };
    for (const auto& [rest, message] : cases) {
        SCOPED_TRACE(message);
        XsecCase c;
        c.file("o.r33", r33({}, rest));
        const std::string stop = stop_message([&] { READ_SIGMA_R33(c.v, 1); });
        EXPECT_EQ(stop.rfind("Error reading o.r33, " + message + ", against the rising order", 0), 0u) << stop;
    }
}

TEST(READ_SIGMA_R33, UnitsClearTheFormFlags) {
    const std::pair<const char*, const char*> cases[] = {
        {"Units: mb/sr", "TTF"}, {"Units: MB", "TTF"}, {"Units: total", "FTT"},
        {"Units: rr", "TTT"},    {"Units:mb", "TTT"},  // no second word
    };
    for (const auto& [units, form] : cases) {
        SCOPED_TRACE(units);
        XsecCase c;
        c.file("u.r33", r33({}, {units, "Data:", "1 2 3"}));
        READ_SIGMA_R33(c.v, 1);
        EXPECT_EQ(c.form(), form);
    }
}

TEST(READ_SIGMA_R33, NvaluesReadsExactlyThatManyPoints) {
    XsecCase c;
    // Later lines, header or not, are not read; a point may run over two lines.
    c.file("n.r33", r33({}, {"Nvalues: 3", "1000 10", "250 5", "1100 10 260", "1200 10 270 5",
                             "1300 10 280 5", "Units: mb"}));
    READ_SIGMA_R33(c.v, 1);
    EXPECT_EQ(c.energies(), (std::vector<float>{1000, 1100, 1200}));
    EXPECT_EQ(c.values(), (std::vector<float>{250, 260, 270}));
    EXPECT_EQ(c.form(), "TTT");
}

TEST(READ_SIGMA_R33, StopsWhenThePointsCannotBeRead) {
    const std::string bad = " Could not read well R33 file " + fmt::pad("e.r33", 20) + " in geo " +
                            fmt::pad("run.geo", 20) + " (file e.r33, line ";
    const std::pair<std::string, std::string> cases[] = {
        {r33({}, {"Units: mb"}), bad + "11)"},                                 // no data section
        {r33({}, {"Nvalues: 3", "1 2 3", "4 5 6", "EndData:"}), bad + "13)"},  // fewer than N
        {r33({}, {"Data:", "EndData:"}), bad + "11)"},                         // no point
        {r33({}, {"Zeds: 2, 8, x, 8", "Data:", "1 2 3"}),
         "Error reading e.r33, line 10: \"zeds:\" must be followed by 4 numbers"},
        {r33({}, {"Enfactors: 1, 0", "Data:", "1 2 3"}),
         "Error reading e.r33, line 10: \"enfactors:\" must be followed by 3 numbers"},
        {r33({}, {"Nvalues: 5001", "1 2 3"}),
         "Error reading e.r33, line 10: 5001 points, a table holds 0 to 5000"},
        // No cross section is negative, read or scaled.
        {r33({}, {"Data:", "1000 0 5", "1100 0 -2"}),
         "Error reading e.r33, line 12: the cross section -2 at 1100 is negative, 0 or more expected"},
        {r33({}, {"Nvalues: 1", "1000 0 -0.5"}),
         "Error reading e.r33, line 11: the cross section -0.5 at 1000 is negative, 0 or more "
         "expected"},
        // Cross sections beyond any nucleus's (they gave NaN in every result).
        {r33({}, {"Data:", "1000 0 5", "1100 0 1e38"}),
         "Error reading e.r33, line 12: the cross section 1e+38 at 1100 is beyond 1e+12 (mb/sr or ratio to "
         "Rutherford)"},
        {r33({}, {"SigFactors: 1e10", "Data:", "1000 0 500"}),
         "Error reading e.r33, line 12: the cross section 500 at 1000 times the factor 1e+10 is beyond 1e+12 "
         "(mb/sr or ratio to Rutherford)"},
        {r33({}, {"SigFactors: -1", "Data:", "1000 0 5"}),
         "Error reading e.r33, line 10: the factor -1 of the cross sections is negative, 0 or more "
         "expected"},
    };
    for (const auto& [text, stop] : cases) {
        SCOPED_TRACE(stop);
        XsecCase c;
        c.file("e.r33", text);
        EXPECT_EQ(stop_message([&] { READ_SIGMA_R33(c.v, 1); }), stop);
    }
    XsecCase c;
    c.v.xsec_table.nonrut_file(1, 1, 1) = "absent.r33";
    EXPECT_EQ(stop_message([&] { READ_SIGMA_R33(c.v, 1); }),
              " R33 file " + fmt::pad("absent.r33", 20) + " in " + fmt::pad("run.geo", 20) +
                  " is missing");
}

// A number with a decimal comma read as two numbers: the point took the wrong ones (5
// instead of 5.88235), the data section ended at it, or the factor read 0.
TEST(READ_SIGMA_R33, RefusesADecimalComma) {
    const std::string comma = ": a decimal comma? The comma splits it into two values here; write the decimal sign as a point";
    const std::pair<Lines, std::string> cases[] = {
        {{"Data:", "991.700,  0.000,    5,88235, 0.000", "EndData:"}, "line 11: \"5,88235\"" + comma + " (5.88235)"},
        {{"Data:", "1000 0 5", "1100 0 2,5", "EndData:"}, "line 12: \"2,5\"" + comma + " (2.5)"},
        {{"Nvalues: 1", "1000 0 5,5"}, "line 11: \"5,5\"" + comma + " (5.5)"},
        {{"Sigfactors: 0,5, 0.0", "Data:", "1000 0 5"}, "line 10: \"0,5\"" + comma + " (0.5)"},
    };
    for (const auto& [rest, stop] : cases) {
        SCOPED_TRACE(stop);
        XsecCase c;
        c.file("e.r33", r33({}, rest));
        EXPECT_EQ(stop_message([&] { READ_SIGMA_R33(c.v, 1); }), "Error reading e.r33, " + stop);
    }
}

TEST(READ_SIGMA_R33, RefusesMorePointsThanATableHolds) {
    XsecCase c;
    c.v.run_constants.maxnr = 2;
    c.file("m.r33", r33({}, {"Data:", "1 0 1", "2 0 2", "3 0 3"}));
    EXPECT_EQ(stop_message([&] { READ_SIGMA_R33(c.v, 1); }),
              "R33 file m.r33 has more than 2 points (file m.r33, line 13)");
    c.file("m.r33", r33({}, {"Data:", "1 0 1", "2 0 2"}));
    READ_SIGMA_R33(c.v, 1);
    EXPECT_EQ(c.n(), 2);
}

}  // namespace
}  // namespace vlk
