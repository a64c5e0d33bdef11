// The vlk program as a user meets it: options, control files and batch file, up to the
// point the run has reached.
#include <gtest/gtest.h>

#include <algorithm>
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

TEST_F(VlkProgram, CompleteArgumentsReadTheBatchAndStopAtTheUnbuiltRun) {
    const auto r = testing::run_vlk(dir_, {"two", "3", "0", "1", "0", "0", "0", "n", "1", "2.5"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has_line(r, " Normal cooling")) << r.output;
    EXPECT_TRUE(has_line(r, " FWHM will be convoluted"));
    EXPECT_TRUE(has_line(r, " x2 is normalised:T and standard:T log_cutoff0=     2.500"));
    EXPECT_TRUE(has_line(r, " Will fit   2 samples")) << r.output;
    EXPECT_TRUE(has_line(r, " The fitting run is not available yet in this version of vlk"));
    EXPECT_FALSE(fs::exists(dir_ / "talk.n"));  // the old answer file is removed at start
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
    EXPECT_TRUE(has_line(r, " The simulation-only run is not available yet in this version of vlk"));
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
    EXPECT_TRUE(has_line(r, "Something wrong with batch file")) << r.output;
    EXPECT_TRUE(has_line(r, "b.dat 2.0 geo2 (5)")) << r.output;
}

TEST_F(VlkProgram, AMissingBatchFileIsNamed) {
    const auto r = testing::run_vlk(dir_, {"nothere", "0", "0", "0", "0", "0", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has_line(r, " Problem with batch file allo")) << r.output;
}

}  // namespace
}  // namespace vlk
