// A whole run of the Markov chain on a resonance scan alone: hydrogen profiled by the
// 1H(15N,ag)12C resonance (a Breit-Wigner line of 1.8 keV at 6385 keV, 130 mb/sr) in SiNx:H,
// 13e15 at/cm2 with 35 % H on 400 with 20 % H on Si, 26 points from 6370 to 6520 keV, 1 uC
// each. The scan is the sample's only spectrum, so the latent spectra of the backscattering
// syntheses give the chain nothing to step the concentrations by: their steps come from
// simulations of the scan itself. Every concentration of both films moves, the thin one's
// too, and the hydrogen of the 400 layer by about what the counts of its plateau allow.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_lines.h"
#include "support/run_vlk.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;
using testing::error_line_numbers;
using testing::read_lines;

// The cross section as an R33 table: the line's centre finely, its wings coarsely.
std::string resonance_table() {
    std::ostringstream t;
    t << "Comment: a model Breit-Wigner line at 6385 keV, width 1.8 keV, peak 130 mb/sr\n\n"
         "Version: R33\nSource: vlk test (model cross section)\nName: vlk test\n";
    for (int i = 1; i <= 8; ++i) t << "Address" << i << ": \n";
    t << "Serial Number: 0\nReaction: 1H(15N,ag)12C\nDistribution: Energy\n"
         "Masses:   15.000,    1.000,    4.000,   12.000\nZeds: 7, 1, 2, 6\n"
         "Qvalue:  4965.00,      0.00,      0.00,      0.00,      0.00\nTheta:      0.00\n"
         "Sigfactors: 1.00, 0.00\nEnfactors: 1.00, 0.00, 0.00, 0.00\nUnits: mb\nData:\n";
    std::vector<double> e;
    for (int i = 0; i < 16; ++i) e.push_back(6200.0 + 10.0 * i);
    for (int i = 0; i < 200; ++i) e.push_back(6360.0 + 0.25 * i);
    for (int i = 0; i < 60; ++i) e.push_back(6410.0 + 10.0 * i);
    for (double x : e) {
        const double u = (x - 6385.0) / 0.9;
        t << x << ", 0.000, " << 130.0 / (1.0 + u * u) << ", 0.000\n";
    }
    t << "EndData:\n";
    return t.str();
}

class ChainScanComposition : public ::testing::Test {
protected:
    void write(const std::string& name, const std::string& text) const { std::ofstream(dir() / name) << text; }
    const fs::path& dir() const { return scratch_.path(); }
    testing::RunResult run(const std::vector<std::string>& args) const { return testing::run_vlk(dir(), args); }
    testing::ScratchDir scratch_{"chain_scan"};
};

TEST_F(ChainScanComposition, ScanAloneMovesEveryFilmConcentrationByItsCountingStatistics) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (a whole simulation, fit and chain)";
#endif
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    write("h15n.r33", resonance_table());
    write("sinx.str", "1 100000\n3\nN\n0 0\n0 0\n1H\n0 0\n0 0\nSi\n0 0\nS\n");
    write("scan.geo",
          "32\n1 1\n15N 1H\n6385\n3.0 1.8\nIBM\n0 135\n1257\n1 0\n1H h15n.r33\n"
          "flagvar_co off\nflagvar_of off\nflagvar_ch off\n");
    write("sinx.spc", "scan.dat 1.0 scan sinx\n");
    write("vlk.prf", "3\n13 0.40 0.35 0.25\n400 0.45 0.20 0.35\n50000 0 0 1\n");
    write("iseed", "1 2\n");
    std::ostringstream energies;
    for (int i = 0; i < 26; ++i) energies << 6370 + 6 * i << " 0\n";
    write("scan.dat", energies.str());
    const testing::RunResult sim = run({"sinx", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(sim.status, 0) << sim.output;

    // The measurement: the simulated yields rounded to counts. The 400 layer's plateau is
    // seen by the points from 6400 to 6448 keV.
    std::ostringstream data;
    double plateau = 0;
    for (const std::string& line : read_lines(dir() / "sinf0101.dat")) {
        std::istringstream words(line);
        double energy = 0, measured = 0, simulated = 0;
        if (!(words >> energy >> measured >> simulated) || energy < 6000.0) continue;
        const long counts = std::lround(simulated);
        data << energy << ' ' << counts << '\n';
        if (energy >= 6399.0 && energy <= 6449.0) plateau += static_cast<double>(counts);
    }
    ASSERT_GT(plateau, 20000.0);
    write("scan.dat", data.str());
    for (const auto& entry : fs::directory_iterator(dir()))
        if (entry.path().filename().string().rfind("sin0", 0) == 0 ||
            entry.path().filename().string().rfind("sinf", 0) == 0)
            fs::remove(entry.path());

    write("mcmc.bi", "12 2 0 1\n");
    const testing::RunResult r = run({"sinx", "x", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> lines = read_lines(dir() / "sinmcmc01.dat");
    ASSERT_GE(lines.size(), 4u);
    // thickness, then N, H, Si in at.%, each with its deviation
    const std::vector<double> thin = error_line_numbers(lines[1]);
    const std::vector<double> film = error_line_numbers(lines[2]);
    ASSERT_EQ(thin.size(), 8u) << lines[1];
    ASSERT_EQ(film.size(), 8u) << lines[2];
    for (int k : {3, 5, 7}) {
        EXPECT_GT(thin[static_cast<std::size_t>(k)], 0.0) << lines[1];
        EXPECT_GT(film[static_cast<std::size_t>(k)], 0.0) << lines[2];
    }
    EXPECT_NEAR(thin[4], 35.0, 5.0);
    EXPECT_LT(thin[5], 5.0);
    EXPECT_NEAR(film[4], 20.0, 0.5);
    // Counting statistics: the H fraction of the 400 layer is known to 1 / sqrt(N) of
    // itself from the N counts of its plateau (0.13 at.% here). A short chain's deviation
    // scatters about that (0.03 to 0.07 at.% over seeds with 12 steps, 0.07 against 0.064
    // with 100 steps on a thicker film); before, it was 0.
    const double counting = 20.0 / std::sqrt(plateau);
    EXPECT_GT(film[5], 0.2 * counting);
    EXPECT_LT(film[5], 2.5 * counting);
}

}  // namespace
}  // namespace vlk
