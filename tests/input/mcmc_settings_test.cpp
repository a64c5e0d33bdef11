/*
 * Runs READMCMCBI on small "mcmc.bi" files in a scratch run folder and checks the settings, fit
 * switches and console lines it leaves behind. The file's four values are the chain length, the
 * search kind, a fake-data flag and an error-from-data flag. The option number and the fit
 * switches are inputs too, so they are set before the call. The remaining tests cover a file that
 * ends early and how the report is divided between log and console.
 */
#include "input/mcmc_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "control/run_options_support.h"

namespace vlk {
namespace {

using Lines = std::vector<std::string>;

struct Case {
    // Four integers in file order: "20000 2 1 1" asks for a chain of 20000, search 2, fake data,
    // and the error taken from the data.
    const char* text;  // nullptr: no file
    // Matters twice: option 6 keeps the switches that searches 1 and 2 would otherwise set, and
    // options 6 and 9 change the message for a search outside 0 to 2.
    int option;
    int start[3];      // fit switches before the call: layers, thickness, composition
    Lines lines;       // console lines
    bool bi_mcmc, profile_search;
    // Same order as start, and equal to it wherever the call must leave the switches alone.
    int end[3];
};

// The length is right-aligned in eight columns, hence three spaces before 20000 but one before
// 1234567 in the table.
const std::string kRawMisfit =
    " Markov Chain raw data, error from misfit, read from MCMC.BI:   20000";
const std::string kFakeData =
    " Markov Chain fake data, error from data, read from MCMC.BI:   20000";

// With option 3, search 1 turns all three switches on, search 2 turns layers off and the other two
// on, and search 0 clears them all. Thus {1, 0, 0} under search 2 ends as {0, 1, 1}.
TEST(READMCMCBI, SettingsAndFitSwitchesBySearchKind) {
    const Case cases[] = {
        {"20000 1 0 0\n", 3, {0, 0, 0}, {kRawMisfit, " depth profile search"}, true, true,
         {1, 1, 1}},
        // The values may be spread over lines; text after the fourth is a comment.
        {"20000\n1\n0 0 chain settings\n", 9, {0, 0, 0},
         {kRawMisfit, " depth profile search"}, true, true, {1, 1, 1}},
        // The custom schedule keeps the control file's switches.
        {"20000 1 0 0\n", 6, {0, 0, 1}, {kRawMisfit, " depth profile search"}, true, true,
         {0, 0, 1}},
        {"20000 2 1 1\n", 3, {1, 0, 0},
         {kFakeData, " layer thickness and composition search"}, true, true, {0, 1, 1}},
        {"20000 2 1 1\n", 6, {1, 0, 1},
         {kFakeData, " layer thickness and composition search"}, true, true, {0, 0, 1}},
        {"20000 0 0 1\n", 3, {1, 1, 1},
         {" Markov Chain raw data, error from data, read from MCMC.BI:   20000",
          " no profile search"},
         true, false, {0, 0, 0}},
        // Any other search is left to the fit switches, and the console says what the chain
        // moves: with a preset (no "vlk.tcn" read) the preset's own switches.
        {"20000 7 0 1\n", 3, {1, 1, 1},
         {" Markov Chain raw data, error from data, read from MCMC.BI:   20000",
          " BI search 7 of <file> is not 0, 1 or 2: determined by the fit switches of the run option (VLK.TCN "
          "is read only with options 6 and 9)",
          " depth profile search (from the fit switches)"},
         true, false, {1, 1, 1}},
        {"20000 7 0 1\n", 6, {0, 1, 0},
         {" Markov Chain raw data, error from data, read from MCMC.BI:   20000",
          " BI search determined from VLK.TCN, which must exist",
          " layer thickness and composition search (from the fit switches)"},
         true, false, {0, 1, 0}},
        {"20000 -1 0 1\n", 9, {0, 0, 0},
         {" Markov Chain raw data, error from data, read from MCMC.BI:   20000",
          " BI search determined from VLK.TCN, which must exist", " no profile search (from the fit switches)"},
         true, false, {0, 0, 0}},
        {"1234567 0 1 0\n", 3, {1, 1, 1},
         {" Markov Chain fake data, error from misfit, read from MCMC.BI: 1234567",
          " no profile search"},
         true, false, {0, 0, 0}},
        // No chain, a short file, or no file: nothing happens.
        {"0 1 0 0\n", 3, {0, 1, 0}, {}, false, false, {0, 1, 0}},
        {"-5 1 0 0\n", 3, {0, 1, 0}, {}, false, false, {0, 1, 0}},
        {"20000\n", 3, {0, 1, 0}, {}, false, false, {0, 1, 0}},
        {nullptr, 3, {0, 1, 0}, {}, false, false, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        // A null text must be replaced here, since std::string cannot be built from a null
        // pointer.
        SCOPED_TRACE(std::string(c.text ? c.text : "(none)") + " option " +
                     std::to_string(c.option));
        testing::RunFolder f("mcmc");
        if (c.text) f.write("mcmc.bi", c.text);
        RunOptions& o = f.v.run_options;
        o.option_number = c.option;
        o.fit_nlayers = c.start[0];
        o.fit_thickness = c.start[1];
        o.fit_composition = c.start[2];
        READMCMCBI(f.v, f.dir);
        Lines lines = c.lines;  // the file named by its path
        // The folder's path is known only at run time, so the table holds a six-character marker
        // that is swapped in a copy of the const row.
        for (std::string& l : lines)
            if (const auto at = l.find("<file>"); at != std::string::npos) l.replace(at, 6, (f.dir / "mcmc.bi").string());
        // Comparing the whole list also fails on extra or reordered lines, and demands silence
        // where no chain is run.
        EXPECT_EQ(f.lines(), lines);
        const McmcSettings& s = f.v.mcmc_settings;
        EXPECT_EQ(s.bi_mcmc, c.bi_mcmc);
        EXPECT_EQ(s.bi_profile_search, c.profile_search);
        EXPECT_EQ(o.fit_nlayers, c.end[0]);
        EXPECT_EQ(o.fit_thickness, c.end[1]);
        EXPECT_EQ(o.fit_composition, c.end[2]);
    }
}

// Two of the four values are present: both are stored, while the flags show 0 and 1 without having
// been read. A positive mcmc_length therefore does not mean that a chain runs; bi_mcmc tells that.
TEST(READMCMCBI, ValuesReadBeforeAFailureStay) {
    testing::RunFolder f("mcmc");
    f.write("mcmc.bi", "20000 2\n");
    READMCMCBI(f.v, f.dir);
    const McmcSettings& s = f.v.mcmc_settings;
    EXPECT_EQ(s.mcmc_length, 20000);
    EXPECT_EQ(s.bi_search, 2);
    EXPECT_EQ(s.mcmc_fake_data, 0);
    EXPECT_EQ(s.mcmc_error_from_data, 1);
    EXPECT_FALSE(s.bi_mcmc);
}

TEST(READMCMCBI, ReportGoesToTheLogButTheUnknownSearchOnlyToTheConsole) {
    testing::RunFolder f("mcmc");
    f.write("mcmc.bi", "20000 7 0 1\n");
    f.v.run_options.option_number = 6;
    // Layers alone gives "depth profile search"; thickness alone, in the table above, gives the
    // thickness and composition wording.
    f.v.run_options.fit_nlayers = 1;
    f.v.platform->open_log(f.dir / "sample.log");
    READMCMCBI(f.v, f.dir);
    // Closed before the file is read back, so that no text is still waiting in a buffer.
    f.v.platform->close_log();
    std::ifstream log(f.dir / "sample.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_EQ(text.str(), " Markov Chain raw data, error from data, read from MCMC.BI:   20000\n"
                          " depth profile search (from the fit switches)\n");
    // The two logged lines plus the VLK.TCN notice, which the log lacks.
    EXPECT_EQ(f.lines().size(), 3u);
}

}  // namespace
}  // namespace vlk
