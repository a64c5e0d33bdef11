// The vlk program as a user meets it: options, control files and batch file, up to the
// point the run has reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/run_vlk.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

class VlkProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps apart the same test run from two build folders at once.
        dir_ = fs::temp_directory_path() /
               ("vlk_program_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                "_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "two.spc") << "a.dat 1.5 geo1 str1\n"
                                          "b.dat 2.0 geo2 (1)\n"
                                          "c.dat 1.0 geo3 str2 1\n";
        std::ofstream(dir_ / "talk.n") << "old answer\n";
    }
    void TearDown() override { fs::remove_all(dir_); }

    static bool has_line(const testing::RunResult& r, const std::string& line) {
        const auto lines = r.lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    fs::path dir_;
};

TEST_F(VlkProgram, CompleteArgumentsReadTheBatchAndSetUpTheFirstSample) {
    const auto r = testing::run_vlk(dir_, {"two", "3", "0", "1", "0", "0", "0", "n", "1", "2.5"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has_line(r, " Normal cooling")) << r.output;
    EXPECT_TRUE(has_line(r, " FWHM will be convoluted"));
    EXPECT_TRUE(has_line(r, " x2 is normalised:T and standard:T log_cutoff0=     2.500"));
    EXPECT_TRUE(has_line(r, " Will fit   2 samples")) << r.output;
    // The fitting run sets up the first sample, which has no structure file.
    EXPECT_TRUE(has_line(r, " Problem with structure file str1.str             in sample alloc  1")) << r.output;
    EXPECT_FALSE(fs::exists(dir_ / "talk.n"));  // the old answer file is removed at start
}

// The console's count is of the samples the run processes. A batch of five samples whose
// order file skips samples 1, 2 and 5: the count is two whenever argument 8 reads "vlk.ord"
// (with "p", each sample starting from its own profile, or any other character), in a fit
// and in a simulation; "n" runs all five. The first sample set up, which has no structure
// file, shows which one the run really starts with.
TEST_F(VlkProgram, TheSampleCountIsOfTheSamplesTheOrderFileSelects) {
    std::ofstream(dir_ / "five.spc") << "a.dat 1 geo s1\nb.dat 1 geo s2\nc.dat 1 geo s3\n"
                                        "d.dat 1 geo s4\ne.dat 1 geo s5\n";
    const struct {
        const char* order;
        const char* option;
        const char* arg8;
        const char* count;
        const char* first;
    } cases[] = {
        {"0\n0\n1\n1\n0\n", "3", "p", " Will fit   2 samples", "s3.str"},
        {"0\n0\n1\n1\n0\n", "3", "y", " Will fit   2 samples", "s3.str"},
        {"0\n0\n1\n1\n0\n", "0", "p", " Will generate spectra for 2 samples", "s3.str"},
        {"0\n0\n1\n1\n0\n", "3", "n", " Will fit   5 samples", "s1.str"},
        {"0\n2\n0\n1\n0\n", "3", "p", "Will fit 1 sample", "s4.str"},  // only a 1 selects
        {"0\n0\n0\n0\n0\n", "0", "y", " Will generate spectra for 0 samples", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.arg8 + " order " + c.order);
        std::ofstream(dir_ / "vlk.ord", std::ios::trunc) << c.order;
        const auto r = testing::run_vlk(dir_, {"five", c.option, "0", "1", "0", "0", "0", c.arg8});
        EXPECT_TRUE(has_line(r, c.count)) << r.output;
        if (*c.first == '\0') {
            EXPECT_EQ(r.output.find(" Problem with structure file"), std::string::npos) << r.output;
        } else {
            EXPECT_NE(r.output.find(" Problem with structure file " + std::string(c.first)), std::string::npos)
                << r.output;
        }
    }
}

// A REPEAT run that ends on bad input takes its handshake file with it: left behind, "talk.w"
// would start the next run in REPEAT mode.
TEST_F(VlkProgram, RepeatRunEndingOnBadInputRemovesItsHandshakeFile) {
    fs::copy(fs::path(VLK_SOURCE_DIR) / "examples" / "rbs", dir_ / "rbs", fs::copy_options::recursive);
    std::ofstream(dir_ / "rbs" / "vlk.prf", std::ios::trunc) << "3\n30 1 0 0\n";  // two layers missing
    std::ofstream(dir_ / "rbs" / "talk.w") << "r\n";
    ::setenv("DAVEZEV", (std::string(VLK_SOURCE_DIR) + "/data").c_str(), 1);
    const auto r = testing::run_vlk(dir_ / "rbs", {"ausio2si", "0", "0", "1", "0", "0", "0"});
    ::unsetenv("DAVEZEV");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_FALSE(fs::exists(dir_ / "rbs" / "talk.w"));
}

TEST_F(VlkProgram, MissingArgumentsAreAskedOnTheConsole) {
    // Batch name, a refused menu answer, then 0; the four switches for a simulation.
    const auto r = testing::run_vlk(dir_, {}, "two\nq\n0\n3\n1\n0\n0\n0\n");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(" Batch file name (no extension): "), std::string::npos);
    const auto lines = r.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), " Enter your option:"), 2);  // shown again after q
    EXPECT_TRUE(has_line(r, "   512 maximum channels; data with more will be compressed")) << r.output;
    EXPECT_TRUE(has_line(r, " Will generate spectra for 2 samples")) << r.output;
    // The samples are set up before the simulation: the first one has no structure file.
    EXPECT_TRUE(has_line(r, " Problem with structure file str1.str             in sample alloc  1")) << r.output;
}

TEST_F(VlkProgram, BundledExamplesAreSimulated) {
    for (const char* folder : {"rbs", "ebs"}) {
        SCOPED_TRACE(folder);
        fs::copy(fs::path(VLK_SOURCE_DIR) / "examples" / folder, dir_ / folder, fs::copy_options::recursive);
        ::setenv("DAVEZEV", (std::string(VLK_SOURCE_DIR) + "/data").c_str(), 1);
        const auto r = testing::run_vlk(dir_ / folder, {"ausio2si", "0", "0", "1", "0", "0", "0"});
        ::unsetenv("DAVEZEV");
        EXPECT_EQ(r.status, 0);
        // After the sizing summary: the information lines of the set-up and of the
        // simulation, then the closing message.
        const auto lines = r.lines();
        const auto summary = std::find_if(lines.begin(), lines.end(),
                                          [](const std::string& l) { return l.starts_with(" nelstot_final="); });
        ASSERT_NE(summary, lines.end()) << r.output;
        const std::string geo = std::string(folder) + "160.geo";
        const std::string data = std::string(folder) + (std::string(folder) == "ebs" ? "_3035keV" : "_2027keV") +
                                 "_He_AuSiO2Si.dat";
        std::vector<std::string> expected{"", " Initialising parameters sample 1: " + data + "             ",
                                          " Geometry   1 " + geo + std::string(132 - geo.size(), ' ') +
                                          " has Gaussian straggling"};
        if (std::string(folder) == "ebs") {
            expected.push_back(" File seems to be R33:sigmacalc_16O_alpha_alpha_16O_160deg.r33");
            expected.push_back(" Resonance calculation for O     from geometry " + geo + std::string(20 - geo.size(), ' '));
            // The spectrum's first line is channel 0 without counts: no measuring times.
            expected.push_back(" File ebs_3035keV_He_AuSiO2Si.dat    has a problem with real/livetime");
        }
        if (std::string(folder) == "rbs") {
            expected.push_back(" Not smoothing the data iong=           1  has more than 4096 channels");
        }
        expected.push_back(" Reading initial/simulated depth profile from vlk.prf");
        expected.push_back(" write writing aus01.res   ");
        expected.push_back("Simulated spectra in bFxy.DAT (b batch name, x sample number, y geometry number)");
        EXPECT_EQ(std::vector<std::string>(summary + 1, lines.end()), expected) << r.output;
    }
}

// The RBS example run where the installation folder cannot be found: DAVEZEV unset (the data
// files are then looked for in the example's folder) or naming a folder that does not exist.
// The run ends with the reader's message and a line saying which variable names the folder
// and what it holds.
TEST_F(VlkProgram, AMissingInstallationFolderIsNamedWithItsVariable) {
    fs::copy(fs::path(VLK_SOURCE_DIR) / "examples" / "rbs", dir_ / "rbs", fs::copy_options::recursive);
    const std::string wrong = (dir_ / "no-such-folder").string();
    const struct {
        const char* value;   // nullptr: unset
        std::string note;
    } cases[] = {
        {nullptr, " The installation folder is named by the environment variable DAVEZEV, which is not set: the data "
                  "files were looked for in the current folder."},
        {wrong.c_str(), " The installation folder is named by the environment variable DAVEZEV, which holds \"" +
                            wrong + "\" (no such folder)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
        if (c.value == nullptr) {
            ::unsetenv("DAVEZEV");
        } else {
            ::setenv("DAVEZEV", c.value, 1);
        }
        const auto r = testing::run_vlk(dir_ / "rbs", {"ausio2si", "0", "0", "1", "0", "0", "0"});
        ::unsetenv("DAVEZEV");
        EXPECT_EQ(r.status, 1);
        const auto lines = r.lines();
        const auto note = std::find(lines.begin(), lines.end(), c.note);
        ASSERT_NE(note, lines.end()) << r.output;
        ASSERT_NE(note, lines.begin());
        // The first installation file the run needs: the compounds of the structure file.
        EXPECT_EQ(*(note - 1), "File compound.dat does not exist") << r.output;
    }
}

TEST_F(VlkProgram, ConsoleInputEndingAtAPromptEndsTheRun) {
    const auto r = testing::run_vlk(dir_, {"two"}, "");
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(has_line(r, " No answer: the console input has ended")) << r.output;
}

TEST_F(VlkProgram, ABadLinkEndsTheRunWithTheLine) {
    std::ofstream(dir_ / "bad.spc") << "a.dat 1.5 geo1 str1\nb.dat 2.0 geo2 (5)\n";
    const auto r = testing::run_vlk(dir_, {"bad", "0", "0", "0", "0", "0", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("Something wrong with batch file (file bad.spc, line 2: the link (word 4) names "
                            "spectrum 5, but sample 1 has 2 spectra)"),
              std::string::npos)
        << r.output;
    EXPECT_TRUE(has_line(r, "b.dat 2.0 geo2 (5)")) << r.output;
}

TEST_F(VlkProgram, AMissingBatchFileIsNamed) {
    const auto r = testing::run_vlk(dir_, {"nothere", "0", "0", "0", "0", "0", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has_line(r, " Problem with batch file allo")) << r.output;
    EXPECT_TRUE(has_line(r, " The batch file nothere.spc cannot be opened: it does not exist or cannot be read"))
        << r.output;
}

}  // namespace
}  // namespace vlk
