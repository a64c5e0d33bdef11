/*
 * Runs READTCN in a scratch folder and checks what it makes of three small text files:
 * non_ruth.cor, vlk.ord and vlk.tcn. Each test writes the files it needs, passes command-line
 * arguments through Folder::go, and then compares the printed lines, the options left in the
 * folder's state, or the message the run stopped with. The files have to be written before go,
 * since that call does the reading. Most tests are tables of cases, and each case gets a new
 * folder, so neither files nor settings carry over from one to the next.
 */
#include "control/control_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "control/command_line.h"
#include "control/run_options_support.h"

namespace vlk {
namespace {

using testing::stop_message;
using Lines = std::vector<std::string>;

// Joins expected outputs in the order they must be printed. The left side is taken by value, so
// shared constants such as kAllOff are never altered, and an empty list on either side adds
// nothing, which lets a case leave its extra messages out.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Lines kAllOff = {" No FWHM convolution", " Average mass will be used",
                       " Data will not be smoothed", " No point by point profile will be made"};

// A run folder together with the state READTCN fills. After go the results stay in `v`, where the
// tests read `run_options` and `sizing`; a second go on the same object would start from what the
// first one left there, so the case loops build a new Folder each time round.
struct Folder : testing::RunFolder {
    Folder() : RunFolder("control") {}
    // The console answers are handed over before READTCN starts, because it may ask for a value
    // while it runs, as when argument 7 is blank. With the default empty `input` the arguments and
    // files have to settle everything.
    void go(const Lines& args, const Lines& input = {}) {
        answers(input);
        READTCN(v, args, dir);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

// ---- "non_ruth.cor" -------------------------------------------------------------------

const Lines kCorrectionLines = {
    " Point by point profile will be made for pbp cross section",
    " Non-Rutherford correction for element  3 will be created in files ABCDEFGHIJKL",
    " Delete file non_ruth.cor to turn option off", ""};

// The correction file switches the point-by-point profile on before the arguments are looked at,
// and the "0" given as argument 7 must not undo that. The third line of the file, a window of two
// integers, is optional.
TEST(CorrectionProfile, ReadFirstAndKeepsThePointByPointProfileOn) {
    struct Case {
        const char* text;
        int first, last;
    };
    // The window stays 0, 0 both when its line is missing and when it holds a word, without
    // stopping the run. In the second case "4, 7  window" gives 4 and 7: the comma separates, and
    // the text after the second number is ignored.
    const Case cases[] = {
        {"3\nABCDEFGHIJKLMNOP\n", 0, 0},
        {"3   element\nABCDEFGHIJKLMNOP\n4, 7  window\n", 4, 7},
        {"3\nABCDEFGHIJKLMNOP\nwide\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Folder f;
        f.write("non_ruth.cor", c.text);
        f.go({"b", "3", "0", "0", "0", "0", "0"});
        // The correction lines stand ahead of " Normal cooling", which shows that this file is
        // handled first. The switch lines after it are the same as with no correction file, so
        // only point_by_point below tells that the profile stayed on.
        EXPECT_EQ(f.lines(), kCorrectionLines + Lines{" Normal cooling"} + kAllOff);
        const RunOptions& o = f.v.run_options;
        EXPECT_EQ(o.pbp_par, 3);
        // The name has 16 letters in the file and is cut to 12.
        EXPECT_EQ(o.pbp_file, "ABCDEFGHIJKL");
        EXPECT_EQ(o.pbp_window(1), c.first);
        EXPECT_EQ(o.pbp_window(2), c.last);
        EXPECT_EQ(o.point_by_point, 1);  // argument 7 "0" does not switch it off
    }
}

TEST(CorrectionProfile, ShortNameIsPaddedAndAConsoleAnswerKeepsItOn) {
    Folder f;
    f.write("non_ruth.cor", "12\nab\n");
    // Argument 7 is blank here, so the "0" comes from the console instead; it must have no more
    // effect than the "0" on the command line has in the test above.
    f.go({"b", "3", "0", "0", "0", "0", ""}, {"0"});
    // Names are held at a fixed width of 12: the two letters are followed by ten blanks, which
    // also appear in the printed line.
    EXPECT_EQ(f.v.run_options.pbp_file, "ab          ");
    // Index 1 is the second printed line. The element number takes two places, so 12 follows
    // "element" after one blank, where 3 follows it after two.
    EXPECT_EQ(f.lines()[1],
              " Non-Rutherford correction for element 12 will be created in files ab          ");
    EXPECT_EQ(f.v.run_options.point_by_point, 1);
}

// The counterpart of the tests above: with the same arguments and no non_ruth.cor, the "0" of
// argument 7 decides and no element is set.
TEST(CorrectionProfile, AbsentFileLeavesTheProfileOff) {
    Folder f;
    f.go({"b", "3", "0", "0", "0", "0", "0"});
    EXPECT_EQ(f.v.run_options.point_by_point, 0);
    EXPECT_EQ(f.v.run_options.pbp_par, 0);
    EXPECT_EQ(f.lines(), Lines{" Normal cooling"} + kAllOff);
}

// Unlike the window, the first two lines of non_ruth.cor are required. Either one missing, or an
// element that is not a whole number, stops the run with a message naming the line.
TEST(CorrectionProfile, BadElementLineOrMissingNameStopsTheRun) {
    struct Case {
        const char* text;
        const char* after;  // what follows the file's name
    } cases[] = {
        {"abc\nname\n", ", line 1: the atomic number of the element (an integer) expected; \"abc\" is not an integer)"},
        {"3\n", ", line 2: the name of the profile files expected)"},
        {"", ", line 1: the atomic number of the element (an integer) expected; end of file while reading a value)"},
        {"2.5\nname\n", ", line 1: the atomic number of the element (an integer) expected; \"2.5\" is not an integer)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Folder f;
        f.write("non_ruth.cor", c.text);
        const std::string msg = stop_message([&] { f.go({"b", "3", "0", "0", "0", "0", "0"}); });
        // rfind with position 0 matches only at the very start, so this checks how the message
        // begins.
        EXPECT_EQ(msg.rfind(" Something wrong with file non_ruth.cor (file ", 0), 0u) << msg;
        // The folder's path in the middle of the message is not compared. The match can only be at
        // the end of that path, since the first mention of the file name is followed by " (file "
        // and not by ", line".
        EXPECT_NE(msg.find("non_ruth.cor" + std::string(c.after)), std::string::npos) << msg;
    }
}

// ---- "vlk.ord" ------------------------------------------------------------------------

TEST(OrderFile, SelectsSamplesAndFillsUpTo99) {
    struct Case {
        const char* arg8;
        const char* text;  // nullptr: no file
        std::map<int, int> expect;
        bool prf_from_batch;
    };
    // Holds 400 values running 1, 2, 0, 1, 2, 0 and so on, so the value for sample k is k % 3:
    // sample 100 gets 1, 358 gets 1 and 359 gets 2. The string must outlive `cases` and stay
    // unchanged, because one case keeps a pointer to its text.
    std::string many;
    for (int k = 1; k <= 400; ++k) many += std::to_string(k % 3) + "\n";
    // Samples the file gives no value for are switched on up to 99 and off from 100. The first
    // value that cannot be read ends the list: after "1 comment", "0" and "abc", sample 3 falls
    // back to 1, and so does sample 4, although a 0 follows. With n or a blank argument even
    // sample 359 is on, which separates that path from a missing file.
    const Case cases[] = {
        {"y", "0\n1\n1\n", {{1, 0}, {2, 1}, {3, 1}, {99, 1}, {100, 0}, {120, 0}, {359, 0}}, false},
        {"p", "1 comment\n0\nabc\n0\n", {{1, 1}, {2, 0}, {3, 1}, {4, 1}, {99, 1}, {100, 0}}, true},
        {"y", "", {{1, 1}, {99, 1}, {100, 0}}, false},
        {"y", nullptr, {{1, 1}, {99, 1}, {100, 0}, {359, 0}}, false},
        {"o", "5\n2\n", {{1, 5}, {2, 2}, {3, 1}}, false},
        // More than 359 values: the first 359 are used.
        {"y", many.c_str(), {{1, 1}, {2, 2}, {3, 0}, {100, 1}, {358, 1}, {359, 2}}, false},
        // n and blank take every sample without reading the file.
        {"n", "0\n0\n", {{1, 1}, {2, 1}, {359, 1}}, false},
        {"", "0\n0\n", {{1, 1}, {2, 1}, {359, 1}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arg8) + "|" + std::string(c.text ? c.text : "(none)").substr(0, 20));
        Folder f;
        // A null text writes no file, while an empty text writes an empty one; both are cases of
        // their own.
        if (c.text) f.write("vlk.ord", c.text);
        f.go({"b", "3", "0", "0", "0", "0", "0", c.arg8});
        for (const auto& [k, value] : c.expect)
            EXPECT_EQ(f.v.run_options.sample_switches(k), value) << "sample " << k;
        EXPECT_EQ(f.v.run_options.prf_from_batch, c.prf_from_batch);
        // Reading must not remove a file that was there. For the case without a file this passes
        // either way; the next test looks at what is left behind then.
        EXPECT_TRUE(std::filesystem::exists(f.dir / "vlk.ord") || c.text == nullptr);
    }
}

// An empty file left behind does no harm to a later run: an empty vlk.ord and a missing one give
// the same switches in the table above.
TEST(OrderFile, MissingFileIsLeftBehindEmpty) {
    Folder f;
    f.go({"b", "3", "0", "0", "0", "0", "0", "y"});
    EXPECT_TRUE(std::filesystem::exists(f.dir / "vlk.ord"));
    EXPECT_EQ(std::filesystem::file_size(f.dir / "vlk.ord"), 0u);
}

// ---- "vlk.tcn" ------------------------------------------------------------------------

// A control file of 30 lines with a comment after each value (none when `comments` is
// false); `change` replaces lines, `last` cuts the file after that line.
std::string control_file(const std::map<int, std::string>& change = {}, int last = 30, bool comments = true) {
    static const char* const kLines[30] = {
        "1", "0 0.07", "1 30", "0 0.6", "1 0.3", "0 0.4", "0.8", "0.3 0.6", "70 150",
        "90000", "0.04 0.004", "0.2", "0.12", "1.1", "50", "30000", "25", "0", "0", "0",
        "0", "0", "2000", "1000", "1000", "1", "1", "1", "1", "1",
    };
    std::string text;
    // `last` may not exceed 30, the size of the table. A value below 22 cuts off required lines;
    // 22 to 29 cuts only optional ones.
    for (int line = 1; line <= last; ++line) {
        // Keys are line numbers counted from 1. A replacement may contain a line break of its own,
        // as "\n2000" does to put a blank line before the value; the lines that follow then move
        // down by one in the file.
        const auto it = change.find(line);
        text += (it != change.end() ? it->second : std::string(kLines[line - 1])) +
                (comments ? "   ! line " + std::to_string(line) : std::string()) + "\n";
    }
    return text;
}

// The lines with "vlk.tcn" replaced by the file's path, as the messages name it.
Lines with_path(Lines lines, const Folder& f) {
    // Only the first mention in each line is replaced, and 7 is the length of "vlk.tcn". Lines
    // without the name pass through unchanged, so whole expected outputs can be given to this.
    for (std::string& l : lines)
        if (const auto at = l.find("vlk.tcn"); at != std::string::npos) l.replace(at, 7, f.path("vlk.tcn"));
    return lines;
}

TEST(ControlFile, CustomScheduleReadsEveryValue) {
    Folder f;
    f.write("vlk.tcn", control_file());
    f.go({"b", "6", "a", "b", "c", "d", "e"});
    EXPECT_EQ(f.lines(), Lines{" Custom cooling"} + kAllOff);
    const RunOptions& o = f.v.run_options;
    const AnnealSchedule& s = o.schedule;
    EXPECT_EQ(o.option_number, 6);
    EXPECT_EQ(s.run_mode, 1);
    const int fit_par[5] = {0, 1, 0, 1, 0};
    const float chpar[5] = {0.07f, 30, 0, 0.3f, 0.6f};
    for (int slot = 1; slot <= 5; ++slot) {
        EXPECT_EQ(o.fit_par_default(slot), fit_par[slot - 1]) << slot;
        EXPECT_FLOAT_EQ(o.chpar_default(slot), chpar[slot - 1]) << slot;
    }
    EXPECT_EQ(o.mspoly_fit, 0);
    EXPECT_FLOAT_EQ(o.mspoly_step, 0.4f);
    EXPECT_FLOAT_EQ(s.initial_acceptance, 0.8f);
    EXPECT_FLOAT_EQ(s.cooling_c1, 0.3f);
    EXPECT_FLOAT_EQ(s.cooling_c0, 0.6f);
    EXPECT_FLOAT_EQ(s.lmarkov_a, 70);
    EXPECT_FLOAT_EQ(s.lmarkov_b, 150);
    EXPECT_EQ(s.lmarkov_max, 90000);
    EXPECT_FLOAT_EQ(s.x2_tol, 0.04f);
    EXPECT_FLOAT_EQ(s.x2_tol_fine, 0.004f);
    EXPECT_FLOAT_EQ(s.Tf, 0.2f);
    EXPECT_FLOAT_EQ(s.early_stop_fraction, 0.12f);
    EXPECT_FLOAT_EQ(s.layer_penalty, 1.1f);
    EXPECT_FLOAT_EQ(o.xdminx, 50);
    EXPECT_FLOAT_EQ(o.maxthick, 30000);
    EXPECT_FLOAT_EQ(o.maxthick_copy, 30000);
    EXPECT_EQ(o.nlini, 25);
    EXPECT_EQ(o.max_channels, 32768);
    // No line of the file holds 0.5, so this value is set apart from what was read.
    EXPECT_FLOAT_EQ(o.ndp_amp_step, 0.5f);
}

TEST(ControlFile, Option9ReadsItWithoutEcho) {
    Folder f;
    // Switches 19 and 22 are turned on so that the first and last switch lines differ from
    // kAllOff, which shows that the file was read. Of the output under option 6 only the heading "
    // Custom cooling" is missing.
    f.write("vlk.tcn", control_file({{19, "1"}, {22, "1"}}));
    f.go({"b", "9"});
    EXPECT_EQ(f.lines(), (Lines{" FWHM will be convoluted", " Average mass will be used",
                                " Data will not be smoothed",
                                " Point by point profile will be made"}));
    EXPECT_EQ(f.v.run_options.option_number, 9);
    EXPECT_EQ(f.v.run_options.fwhm_convolution, 1);
}

TEST(ControlFile, ClampsAndMessages) {
    struct Case {
        std::map<int, std::string> change;
        int last;
        Lines before_switches;  // lines between " Custom cooling" and the four switch echoes
        Lines after_switches;
    };
    const Case cases[] = {
        {{{15, "2.5"}}, 30, {" xdminx corrected to minimum value of 3"}, {}},
        {{{15, "250"}}, 30, {" xdminx corrected to maximum value of 200"}, {}},
        {{{15, "200"}, {16, "5000"}, {17, "50"}}, 30, {}, {}},
        {{{16, "4000"}}, 30, {" maxthick corrected to minimum value of 5000"}, {}},
        {{{16, "6e5"}}, 30, {" maxthick corrected to maximum value of 500000"}, {}},
        {{{17, "5"}}, 30, {" nlini corrected to minimum value of 10"}, {}},
        {{{17, "60"}}, 30, {" nlini corrected to maximum value of 50"}, {}},
        {{{18, "4"}}, 30, {"  1024 maximum channels; data with more will be compressed"}, {}},
        // Below 500 internal layers only: 500, the least allowed, is taken as it is.
        {{{23, "499"}}, 30, {}, {" Minimum of 500 internal layers - corrected to 500"}},
        {{{23, "500"}}, 30, {}, {}},
        {{{23, "501"}}, 30, {}, {}},
        {{{23, "2147483647"}}, 30, {}, {" Maximum of 100000 internal layers - corrected to 100000"}},
        {{{24, "300"}}, 30, {}, {" Minimum of 500 cross section values - corrected to 500", " Cross section values:          500"}},
        {{{24, "-5"}}, 30, {}, {" Minimum of 500 cross section values - corrected to 500", " Cross section values:          500"}},
        {{{24, "500"}}, 30, {}, {" Cross section values:          500"}},
        {{{24, "2147483647"}}, 30, {}, {" Maximum of 49999 cross section values - corrected to 49999", " Cross section values:        49999"}},
        {{{24, "2500"}}, 30, {}, {" Cross section values:         2500"}},
        {{{24, "0"}}, 30, {}, {}},
        {{{25, "20000"}}, 30, {}, {" Maximum of 10000 stopping power values - corrected"}},
        {{{25, "300"}}, 30, {}, {" Minimum of 500 stopping power values - corrected to 500", " Stopping power values:          500"}},
        {{{25, "-1"}}, 30, {}, {" Minimum of 500 stopping power values - corrected to 500", " Stopping power values:          500"}},
        {{{25, "1500"}}, 30, {}, {" Stopping power values:         1500"}},
        {{}, 22, {}, {}},
        // A size written as a power of ten reads as its value, and is clamped as any other.
        {{{24, "1e9"}}, 30, {}, {" Maximum of 49999 cross section values - corrected to 49999", " Cross section values:        49999"}},
        {{{23, "1e9"}}, 30, {}, {" Maximum of 100000 internal layers - corrected to 100000"}},
        {{{23, "1e4"}, {24, "2.5e3"}}, 30, {}, {" Cross section values:         2500"}},
        // An optional line that cannot be read is named with what holds; the later lines are
        // still read.
        {{{23, "2000x"}, {25, "1500"}}, 30, {},
         {" Warning: vlk.tcn, line 23: \"2000x\" is not an integer; the number of internal depth slabs keeps its default, 2000",
          " Stopping power values:         1500"}},
        {{{24, "1e4.5"}}, 30, {},
         {" Warning: vlk.tcn, line 24: \"1e4.5\" is not an integer; the number of cross-section values keeps its default, 1000"}},
        {{{25, "2.5"}}, 30, {},
         {" Warning: vlk.tcn, line 25: \"2.5\" is not an integer; the number of stopping-power values keeps its default, 1000"}},
        {{{27, "yes"}}, 30, {},
         {" Warning: vlk.tcn, line 27: \"yes\" is not an integer; the fit switch of the layer thicknesses keeps its default, 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change.empty() ? "short" : c.change.begin()->second);
        Folder f;
        f.write("vlk.tcn", control_file(c.change, c.last));
        f.go({"b", "6"});
        // The complete output is compared, so a message too many fails a case just as a missing
        // one does.
        EXPECT_EQ(f.lines(),
                  with_path(Lines{" Custom cooling"} + c.before_switches + kAllOff + c.after_switches, f));
    }
}

TEST(ControlFile, ClampedValues) {
    // Each case changes one line but states all six values, so a correction that spilled over into
    // a neighbouring setting would show.
    struct Case {
        int line;
        const char* text;
        float xdminx, maxthick;
        int nlini, inlays, icross, innstop;
    };
    const Case cases[] = {
        {15, "2.5", 3, 30000, 25, 2000, 1000, 1000},
        {16, "600000", 50, 500000, 25, 2000, 1000, 1000},
        {17, "60", 50, 30000, 50, 2000, 1000, 1000},
        {23, "400", 50, 30000, 25, 500, 1000, 1000},
        {23, "499", 50, 30000, 25, 500, 1000, 1000},
        {23, "500", 50, 30000, 25, 500, 1000, 1000},
        {23, "501", 50, 30000, 25, 501, 1000, 1000},
        {23, "3000", 50, 30000, 25, 3000, 1000, 1000},
        {23, "2147483647", 50, 30000, 25, 100000, 1000, 1000},
        {24, "2147483647", 50, 30000, 25, 2000, 49999, 1000},
        {24, "300", 50, 30000, 25, 2000, 500, 1000},
        {24, "0", 50, 30000, 25, 2000, 1000, 1000},
        {24, "2500", 50, 30000, 25, 2000, 2500, 1000},
        {25, "20000", 50, 30000, 25, 2000, 1000, 1000},
        {25, "0", 50, 30000, 25, 2000, 1000, 1000},
        {25, "-3", 50, 30000, 25, 2000, 1000, 500},
        // Integers written as whole reals.
        {23, "1e4", 50, 30000, 25, 10000, 1000, 1000},
        {23, "1e9", 50, 30000, 25, 100000, 1000, 1000},
        {24, "1e9", 50, 30000, 25, 2000, 49999, 1000},
        {25, "2.0E3", 50, 30000, 25, 2000, 1000, 2000},
        {17, "2.5e1", 50, 30000, 25, 2000, 1000, 1000},
        // Unreadable: the default holds.
        {23, "2000x", 50, 30000, 25, 2000, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + ": " + c.text);
        Folder f;
        f.write("vlk.tcn", control_file({{c.line, c.text}}));
        f.go({"b", "6"});
        const RunOptions& o = f.v.run_options;
        EXPECT_FLOAT_EQ(o.xdminx, c.xdminx);
        EXPECT_FLOAT_EQ(o.maxthick, c.maxthick);
        EXPECT_FLOAT_EQ(o.maxthick_copy, c.maxthick);
        EXPECT_EQ(o.nlini, c.nlini);
        EXPECT_EQ(f.v.sizing.inlays_default, c.inlays);
        EXPECT_EQ(f.v.sizing.icross_default, c.icross);
        EXPECT_EQ(f.v.sizing.innstop_default, c.innstop);
    }
}

TEST(ControlFile, FitSwitchesAndTheirSavedCopies) {
    struct Case {
        std::map<int, std::string> change;
        int last;
        int nlayers, thickness, composition, ndp_amp, ndp_slope;
    };
    const Case cases[] = {
        {{{26, "1"}, {27, "0"}, {28, "0"}}, 30, 1, 1, 1, 1, 1},
        {{{26, "0"}, {27, "1"}, {28, "0"}}, 30, 0, 1, 0, 1, 1},
        {{{26, "0"}, {27, "0"}, {28, "0"}, {29, "0"}, {30, "0"}}, 30, 0, 0, 0, 0, 0},
        // The file ends: the rest keep their defaults.
        {{}, 22, 1, 1, 1, 1, 1},
        {{{26, "0"}, {27, "0"}}, 27, 0, 0, 1, 1, 1},
        // A line that cannot be read keeps its default; the lines after it are still read.
        {{{26, "0"}, {27, "abc"}, {28, "0"}}, 30, 0, 1, 0, 1, 1},
        {{{23, "2000x"}, {26, "0"}, {27, "0"}, {28, "0"}}, 30, 0, 0, 0, 1, 1},
        {{{23, "1e4"}, {24, "1e9"}, {26, "0"}, {27, "0"}, {28, "1"}}, 30, 0, 0, 1, 1, 1},
        {{{29, "x"}, {30, "0"}}, 30, 1, 1, 1, 1, 0},
        // Blank lines are passed over.
        {{{23, "\n2000"}, {26, "\t\n0"}, {27, "0"}, {28, "0"}}, 30, 0, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        Folder f;
        f.write("vlk.tcn", control_file(c.change, c.last));
        f.go({"b", "6"});
        const RunOptions& o = f.v.run_options;
        EXPECT_EQ(o.fit_nlayers, c.nlayers);
        EXPECT_EQ(o.fit_thickness, c.thickness);
        EXPECT_EQ(o.fit_composition, c.composition);
        EXPECT_EQ(o.fit_switches_saved(1), c.nlayers);
        EXPECT_EQ(o.fit_switches_saved(2), c.thickness);
        EXPECT_EQ(o.fit_switches_saved(3), c.composition);
        EXPECT_EQ(o.ndp_amp_fit, c.ndp_amp);
        EXPECT_EQ(o.ndp_slope_fit, c.ndp_slope);
    }
}

TEST(ControlFile, RunModeLine) {
    struct Case {
        const char* mode;
        Lines echo;
        int option;
        bool local, from_prf;
    };
    // Mode -1 replaces the option given on the command line: 6 becomes 0. Modes 2 and 3 keep
    // option 6 and each set one flag, the local search or the annealing start from the profile.
    // Mode 0 prints nothing, and an unknown mode such as 4 is reported and carried on as 1 instead
    // of stopping the run.
    const Case cases[] = {
        {"-1", {" Simulate one spectrum from prf file, no fit"}, 0, false, false},
        {"2", {" Local search with prf file as initial guess"}, 6, true, false},
        {"3", {" SimAnn with prf file as initial guess"}, 6, false, true},
        {"0", {}, 6, false, false},
        {"4", {" Run mode 4 of vlk.tcn, line 1, is not -1, 0, 1, 2 or 3: read as 1 (annealing, then the local grid search)"}, 6, false, false},
        {"2e0", {" Local search with prf file as initial guess"}, 6, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Folder f;
        f.write("vlk.tcn", control_file({{1, c.mode}}));
        f.go({"b", "6"});
        EXPECT_EQ(f.lines(), Lines{" Custom cooling"} + with_path(c.echo, f) + kAllOff);
        const RunOptions& o = f.v.run_options;
        EXPECT_EQ(o.option_number, c.option);
        EXPECT_EQ(o.local_search, c.local);
        EXPECT_EQ(o.schedule.simann_from_prf, c.from_prf);
        // Mode 4 is the one case whose stored mode differs from its text. The others are converted
        // with stod, so "2e0" is expected as 2.
        EXPECT_EQ(o.schedule.run_mode, std::string(c.mode) == "4" ? 1 : static_cast<int>(std::stod(c.mode)));
    }
}

TEST(ControlFile, Line22OverridesTheCorrectionProfile) {
    Folder f;
    f.write("non_ruth.cor", "3\nABCDEFGHIJKLMNOP\n");
    f.write("vlk.tcn", control_file());
    f.go({"b", "6"});
    // Here the file's 0 does switch the profile off, unlike a 0 given as argument 7, which leaves
    // it on when non_ruth.cor is present.
    EXPECT_EQ(f.v.run_options.point_by_point, 0);
    EXPECT_EQ(f.lines().back(), " No point by point profile will be made");
}

TEST(ControlFile, FaultsStopTheRun) {
    // `comments` is turned off for the cases with a number missing from a line. With a comment
    // present, its "!" would be taken for the second number and a different message would result.
    struct Case {
        std::map<int, std::string> change;
        int last;
        std::string message;  // after the file's path
        bool comments = true;
    };
    const Case cases[] = {
        {{{18, "10"}}, 30, ", line 18: compression 10 is not 0 to 9"},
        {{{18, "-1"}}, 30, ", line 18: compression -1 is not 0 to 9"},
        {{{10, "0"}}, 30, ", line 10: Markov chain length cap 0 is below 1"},
        // The acceptance at the start temperature and the cooling factor c0 + c1 L / Lmax
        // of every chain length are probabilities and factors strictly between 0 and 1.
        {{{7, "1"}}, 30, ", line 7: initial acceptance 1 is not between 0 and 1"},
        {{{7, "0"}}, 30, ", line 7: initial acceptance 0 is not between 0 and 1"},
        {{{8, "0.5 0.5"}}, 30, ", line 8: cooling factor 1 is not between 0 and 1"},
        {{{8, "0 0"}}, 30, ", line 8: cooling factor 0 is not between 0 and 1"},
        {{{8, "-1 0.5"}}, 30, ", line 8: cooling factor -0.5 is not between 0 and 1"},
        {{{7, "abc"}}, 30, ", line 7: \"abc\" is not a number"},
        {{{10, "2.5"}}, 30, ", line 10: \"2.5\" is not an integer"},
        {{}, 21, ", line 22: end of file while reading a value"},
        // Values that cannot work: a final temperature the cooling never passes below, stop
        // tolerances no change can be below, switches that would hold a parameter silently.
        {{{12, "0"}}, 30, ", line 12: final temperature 0 is not above 0: the temperature falls towards 0 and never below it, so the annealing would never end"},
        {{{12, "-1"}}, 30, ", line 12: final temperature -1 is not above 0: the temperature falls towards 0 and never below it, so the annealing would never end"},
        {{{11, "0 0.005"}}, 30, ", line 11: tolerance of the annealing 0 is not above 0: the stop test compares the relative change of the figure with it, and no change is below 0"},
        {{{11, "0.05 -1"}}, 30, ", line 11: tolerance of the second stage and the grid search -1 is not above 0: the stop test compares the relative change of the figure with it, and no change is below 0"},
        {{{13, "0"}}, 30, ", line 13: early-stop fraction 0 is not above 0: a temperature would end at its first rejected move (above 1, none ends early)"},
        {{{14, "-1"}}, 30, ", line 14: layer penalty factor -1 is below 0"},
        {{{9, "-75 200"}}, 30, ", line 9: chain-length coefficient a -75 is below 0"},
        {{{2, "2 0.05"}}, 30, ", line 2: fit switch 2 of the gain is not 0 or 1"},
        {{{3, "1 -25"}}, 30, ", line 3: change amplitude of the offset -25 is below 0"},
        {{{6, "1 -0.5"}}, 30, ", line 6: band of the multiple-scattering polynomials -0.5 is below 0"},
        {{{30, "2"}}, 30, ", line 30: fit switch 2 of the NDP background slope is not 0 or 1"},
        // Each line is read on its own: one number short is refused naming the line, not
        // made up from the next line with every later line read one off.
        {{{2, "0"}}, 30, ", line 2: 2 numbers expected (the fit switch and the change amplitude of the gain), the line holds 1", false},
        {{{3, "1"}}, 30, ", line 3: 2 numbers expected (the fit switch and the change amplitude of the offset), the line holds 1", false},
        {{{4, "0"}}, 30, ", line 4: 2 numbers expected (the fit switch and the change amplitude of the quadratic term), the line holds 1", false},
        {{{5, "1"}}, 30, ", line 5: 2 numbers expected (the fit switch and the change amplitude of the charge x solid angle), the line holds 1", false},
        {{{6, "0"}}, 30, ", line 6: 2 numbers expected (the fit switch and the band of the multiple-scattering polynomials), the line holds 1", false},
        {{{8, "0.2"}}, 30, ", line 8: 2 numbers expected (the terms c1 and c0 of the cooling factor c0 + c1 L / Lmax), the line holds 1", false},
        {{{9, "70"}}, 30, ", line 9: 2 numbers expected (the chain-length coefficients a and b), the line holds 1", false},
        {{{11, "0.05"}}, 30, ", line 11: 2 numbers expected (the tolerance of the annealing and that of the second stage and the grid search), the line holds 1", false},
        {{{11, "0.05, "}}, 30, ", line 11: 2 numbers expected (the tolerance of the annealing and that of the second stage and the grid search), the line holds 1", false},
        // The same with a comment after the number: the comment's word is named.
        {{{11, "0.05"}}, 30, ", line 11: \"!\" is not a number (2 numbers expected: the tolerance of the annealing and that of the second stage and the grid search)"},
        {{{8, "0,3 0.6"}}, 30, ", line 8: \"0,3\": a decimal comma? The comma splits it into two values here; write the decimal sign as a point (0.3) (2 numbers expected: the terms c1 and c0 of the cooling factor c0 + c1 L / Lmax)"},
        {{{16, "30,000.0"}}, 30, ", line 16: \"30,000.0\": a thousands separator? The comma splits it into two values here; write the number without separators (30000.0), or values of a list with a blank after each comma (30, 000.0)"},
        // A switch other than 0 or 1 would be taken as 0 (lines 19 to 22) or 1 (26 to 28).
        {{{19, "2"}}, 30, ", line 19: switch 2 of the FWHM convolution is not 0 or 1"},
        {{{20, "-1"}}, 30, ", line 20: switch -1 of the isotopic distribution is not 0 or 1"},
        {{{21, "2"}}, 30, ", line 21: switch 2 of the smoothing is not 0 or 1"},
        {{{22, "2"}}, 30, ", line 22: switch 2 of the point-by-point profile is not 0 or 1"},
        {{{26, "2"}}, 30, ", line 26: fit switch 2 of the number of layers is not 0 or 1"},
        {{{27, "5"}}, 30, ", line 27: fit switch 5 of the layer thicknesses is not 0 or 1"},
        {{{28, "-1"}}, 30, ", line 28: fit switch -1 of the layer compositions is not 0 or 1"},
        // Integers: a whole real reads as its value, others do not.
        {{{10, "1e10"}}, 30, ", line 10: \"1e10\" is out of range"},
        {{{1, "1.5"}}, 30, ", line 1: \"1.5\" is not an integer"},
        {{{18, "1e1"}}, 30, ", line 18: compression 10 is not 0 to 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Folder f;
        f.write("vlk.tcn", control_file(c.change, c.last, c.comments));
        int status = 0;
        // The message must match from beginning to end, including the path, so a change of wording
        // in the reader has to be made here too.
        EXPECT_EQ(stop_message([&] { f.go({"b", "6"}); }, &status),
                  "Error reading " + f.path("vlk.tcn") + c.message);
        // The run must also end with a failing status, so that a calling script can notice the
        // fault without reading the text.
        EXPECT_NE(status, 0);
    }
    // With no vlk.tcn in the folder the message has neither path nor line number, so this case
    // cannot go into the table.
    Folder f;
    EXPECT_EQ(stop_message([&] { f.go({"b", "6"}); }), " Problem with file VLK.TCN");
}

}  // namespace
}  // namespace vlk
