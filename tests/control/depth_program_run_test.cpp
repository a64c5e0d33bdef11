// A whole simulation run of the bundled RBS example whose energy spread comes from the
// first outside depth program, played by the project's stand-in installed in the example's
// folder: the program is run once per element before the final spectra, and the spectrum
// differs from the one simulated without it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/example_run.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

TEST(DepthProgramRun, SimulationRunsTheProgramAndUsesItsTables) {
    const std::vector<std::string> args{"ausio2si", "0", "3", "1", "0", "0", "0"};
    const testing::ExampleFolder plain("rbs");
    ASSERT_EQ(plain.run(args).status, 0);

    const testing::ExampleFolder example("rbs");
    const fs::path programs = example.path() / "programs";
    for (const char* sub : {"par", "lev", "spe", "res"}) fs::create_directories(programs / "mdepth" / sub);
    fs::copy_file(VLK_DEPTH_STANDIN, programs / "mdepth" / "mdepth.exe");
    // Folder, temperature, foil inhomogeneity, Q value, excitation level, beam spot (circle of
    // 1 mm), slit (circle of 2 mm), distance (100 mm), beam energy spread (15 keV), beam
    // angular spread (0.1 degree), Chu's straggling.
    std::ofstream(example.path() / "depth.set") << programs.string() << "\n293\n0\n0\n0\nC\n1\nC\n2\n100\n15\n0.1\nC\n";
    std::ofstream(example.path() / "rbs160.geo", std::ios::app) << "mdep depth.set\nf_as\n";

    const testing::RunResult r = example.run(args);
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* report : {"runtime error", "Sanitizer", "internal error"})
        EXPECT_EQ(r.output.find(report), std::string::npos) << r.output;
    std::ifstream log(programs / "mdepth" / "stand_in.log");
    int runs = 0;
    for (std::string l; std::getline(log, l);) ++runs;
    EXPECT_EQ(runs, 3);  // Au, O and Si

    const std::vector<double> with = testing::simulated_counts(example.path() / "ausf0101.dat");
    const std::vector<double> without = testing::simulated_counts(plain.path() / "ausf0101.dat");
    ASSERT_EQ(with.size(), without.size());
    ASSERT_FALSE(with.empty());
    for (double y : with) ASSERT_TRUE(std::isfinite(y) && y >= 0.0);
    EXPECT_NE(with, without);
    const std::string res = testing::read_text(example.path() / "aus01.res");
    EXPECT_NE(res.find("MDEPTH was used based on file depth.set"), std::string::npos);
}

}  // namespace
}  // namespace vlk
