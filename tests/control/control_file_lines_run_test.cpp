// Whole runs of the control file's optional lines: a local search of the bundled RBS sample,
// from a profile whose Au film is 20 % thicker than the truth, with the sample held by lines
// 26 to 28 and only the charge fitted. A slip on line 23 or 24 above them (a word that is not
// an integer, a size written as a power of ten) must not lose the holds: the Au film stays
// where the profile put it, and the sizes read as their values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/example_run.h"
#include "support/file_lines.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;
using testing::read_lines;

// Local search from the profile; only the charge fitted; lines 23 to 28 from the case.
std::string control_file(const std::string& line23, const std::string& line24) {
    return "2\n0 0.05\n0 25\n0 0\n1 0.25\n0 0.5\n"
           "0.9\n0.2 0.5\n15 10\n50000\n0.05 0.005\n10\n0.1\n1.0\n"
           "100\n20000\n20\n0\n1\n0\n0\n0\n" +
           line23 + "\n" + line24 + "\n1000\n0\n0\n0\n";
}

double first_number(const std::string& line) {
    std::istringstream in(line);
    double x = 0;
    in >> x;
    return x;
}

class ControlFileLinesRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The measurement: the shipped profile simulated and rounded to counts.
        const auto sim = example_.run({"ausio2si", "0", "0", "1", "0", "0", "0"});
        ASSERT_EQ(sim.status, 0) << sim.output;
        ASSERT_EQ(testing::write_rounded_counts(dir() / "ausf0101.dat", dir() / "rbs_2027keV_He_AuSiO2Si.dat"), 8192u);
        // The Au peak alone, and the Au film 20 % off.
        std::vector<std::string> geo = read_lines(dir() / "rbs160.geo");
        ASSERT_EQ(geo[1], "201 450 451 701 1051 1111");
        geo[1] = "1051 1111";
        std::ofstream g(dir() / "rbs160.geo");
        for (const std::string& l : geo) g << l << '\n';
        std::vector<std::string> prf = read_lines(dir() / "vlk.prf");
        truth_ = first_number(prf[1]);
        std::ofstream(dir() / "vlk.prf") << "3\n" << 1.2 * truth_ << " 1 0 0\n" << prf[2] << '\n' << prf[3] << '\n';
    }
    const fs::path& dir() const { return example_.path(); }

    testing::ExampleFolder example_{"rbs"};
    double truth_ = 0;
};

TEST_F(ControlFileLinesRun, HoldsOfLines26To28SurviveAnOddLine23Or24) {
    struct Case {
        const char* line23;
        const char* line24;
        const char* said;  // a console line the run prints
        const char* sizes;  // the sizes the run reports
    };
    const Case cases[] = {
        {"2000x", "1000", "line 23: \"2000x\" is not an integer; the number of internal depth slabs keeps its default, 2000",
         " inlays=2000 icross= 1000"},
        {"1e4", "1000", nullptr, " inlays= 10000 icross= 1000"},
        {"2000", "1e9", " Maximum of 49999 cross section values - corrected to 49999", " inlays=2000 icross=49999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line23) + " " + c.line24);
        std::ofstream(dir() / "vlk.tcn") << control_file(c.line23, c.line24);
        fs::remove(dir() / "aus01.prf");
        const testing::RunResult r = example_.run({"ausio2si", "6"});
        ASSERT_EQ(r.status, 0) << r.output;
        if (c.said) {
            EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
        }
        EXPECT_NE(r.output.find(c.sizes), std::string::npos) << r.output;
        // The Au film held where the profile put it (a fitted one returns to the truth).
        const std::vector<std::string> prf = read_lines(dir() / "aus01.prf");
        ASSERT_GE(prf.size(), 2u);
        EXPECT_NEAR(first_number(prf[1]), 1.2 * truth_, 1e-4 * truth_);
    }
}

}  // namespace
}  // namespace vlk
