// Whole simulation runs of the bundled RBS example whose energy spread comes from one of the
// outside depth programs, played by the project's stand-in installed in the example's
// folder: the program is run once per element before the final spectra, and the spectrum
// takes its widths from what the program returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/depth_program_install.h"
#include "support/example_run.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kRbsArgs{"ausio2si", "0", "3", "1", "0", "0", "0"};

void expect_clean(const testing::RunResult& r) {
    for (const char* report : {"runtime error", "Sanitizer", "internal error"})
        EXPECT_EQ(r.output.find(report), std::string::npos) << r.output;
}

TEST(DepthProgramRun, SimulationRunsTheProgramAndUsesItsTables) {
    const testing::ExampleFolder plain("rbs");
    ASSERT_EQ(plain.run(kRbsArgs).status, 0);

    const testing::ExampleFolder example("rbs");
    const fs::path home = testing::install_depth_program(example.path(), "mdepth");
    std::ofstream(example.path() / "rbs160.geo", std::ios::app) << "mdep depth.set\nf_as\n";

    const testing::RunResult r = example.run(kRbsArgs);
    ASSERT_EQ(r.status, 0) << r.output;
    expect_clean(r);
    EXPECT_EQ(testing::depth_program_runs(home), 3);  // Au, O and Si

    const std::vector<double> with = testing::simulated_counts(example.path() / "ausf0101.dat");
    const std::vector<double> without = testing::simulated_counts(plain.path() / "ausf0101.dat");
    ASSERT_EQ(with.size(), without.size());
    ASSERT_FALSE(with.empty());
    for (double y : with) ASSERT_TRUE(std::isfinite(y) && y >= 0.0);
    EXPECT_NE(with, without);
    const std::string res = testing::read_text(example.path() / "aus01.res");
    EXPECT_NE(res.find("MDEPTH was used based on file depth.set"), std::string::npos);
}

// The second program, switched on by "wdep": run in its own folder once per element, and the
// widths of the spectrum are the ones it returns. The stand-in is asked once for its usual
// spreads and once for ten times those (some 25 keV, wider than a channel of the compressed
// spectrum); the thin gold film's peak, whose width is the energy spread at its depth, must
// then be lower and wider while keeping its area.
TEST(DepthProgramRun, SecondProgramGivesTheWidthsOfTheSpectrum) {
    std::vector<double> counts[2];
    for (int wide = 0; wide < 2; ++wide) {
        const testing::ExampleFolder example("rbs");
        const fs::path home = testing::install_depth_program(example.path(), "wdepth", wide ? "widths 10" : "");
        std::ofstream(example.path() / "rbs160.geo", std::ios::app) << "wdep depth.set\n";
        const testing::RunResult r = example.run(kRbsArgs);
        ASSERT_EQ(r.status, 0) << r.output;
        expect_clean(r);
        EXPECT_EQ(testing::depth_program_runs(home), 3);  // Au, O and Si
        for (const char* made : {"ausf0101.dat", "aus01.res", "aus01.idf"})
            EXPECT_TRUE(fs::exists(example.path() / made)) << made;
        const std::string res = testing::read_text(example.path() / "aus01.res");
        EXPECT_NE(res.find("WDEPTH was used based on file depth.set"), std::string::npos);
        counts[wide] = testing::simulated_counts(example.path() / "ausf0101.dat");
        ASSERT_FALSE(counts[wide].empty());
        for (double y : counts[wide]) ASSERT_TRUE(std::isfinite(y) && y >= 0.0);
    }
    ASSERT_EQ(counts[0].size(), counts[1].size());
    // The gold peak is the highest-energy signal, well apart from the oxide and silicon
    // below it: the last channel above 1 % of the spectrum's highest and ten channels about it.
    const double highest = *std::max_element(counts[0].begin(), counts[0].end());
    std::size_t peak = counts[0].size() - 1;
    while (peak > 0 && !(counts[0][peak] > highest / 100)) --peak;
    const std::size_t a = peak > 10 ? peak - 10 : 0, b = std::min(peak + 10, counts[0].size() - 1);
    double area[2] = {0, 0}, height[2] = {0, 0};
    for (int k = 0; k < 2; ++k)
        for (std::size_t c = a; c <= b; ++c) {
            area[k] += counts[k][c];
            height[k] = std::max(height[k], counts[k][c]);
        }
    EXPECT_LT(height[1], 0.8 * height[0]) << "gold peak at " << peak;
    EXPECT_NEAR(area[1], area[0], 0.01 * area[0]) << "gold peak at " << peak;
}

}  // namespace
}  // namespace vlk
