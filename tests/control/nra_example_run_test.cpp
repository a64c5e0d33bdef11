// The reaction example of examples/nra run by vlk itself (simulation only, option 0) in a
// folder of its own: 2000 keV protons at 30 degrees incidence on a LiF film of 200e15
// at/cm2 (100e15 of 7Li) on Si, 7Li(p,a0)4He seen at 160 degrees with the measured cross
// section of the R33 file beside the batch. The alpha peak lies where two-body kinematics
// puts it, its area is the thin-film yield 6.2415097e-3 Q[uC] Omega[msr] sigma[mb/sr]
// Nt[1e15 at/cm2] / cos(alpha), and a second run writes the same files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "output/idf_support.h"
#include "support/li7_reaction.h"
#include "support/example_run.h"
#include "support/file_edit.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

constexpr double kTheta = 160.0;    // degrees
constexpr double kAlpha = 30.0;     // incidence angle, degrees
constexpr double kEp = 2000.0;      // keV
constexpr double kCharge = 10.0;    // uC
constexpr double kOmega = 10.0;     // msr
constexpr double kNt = 100.0;       // 7Li, 1e15 at/cm2
constexpr double kGain = 5.0;       // keV per channel, no offset

using testing::lines_without_times;

TEST(NraExample, VlkRunPutsTheAlphaPeakAtTheKinematicEnergyWithTheThinFilmYield) {
    const testing::ExampleFolder example("nra");
    const fs::path& dir = example.path();
    const std::vector<std::string> args = {"lif", "0", "0", "1", "0", "0", "0"};
    const auto r = testing::run_vlk(dir, args);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> names = {"lif01.res", "lif01.prf", "lifp01.dat", "liff0101.dat"};
    std::vector<std::vector<std::string>> first;
    for (const auto& n : names) {
        ASSERT_TRUE(fs::exists(dir / n)) << n << "\n" << r.output;
        first.push_back(lines_without_times(dir / n));
    }

    EXPECT_TRUE(testing::well_formed(dir / "lif01.idf"));

    // The fit file: channel, data, simulation.
    double sum = 0, moment = 0;
    std::ifstream fit(dir / "liff0101.dat");
    for (std::string l; std::getline(fit, l);) {
        std::istringstream row(l);
        int channel = 0;
        double data = 0, sim = 0;
        if (!(row >> channel >> data >> sim)) continue;
        sum += sim;
        moment += sim * channel * kGain;
    }
    ASSERT_GT(sum, 0.0);
    // 100e15 at/cm2 of LiF slows the alphas by a few keV only: within two channels.
    EXPECT_NEAR(moment / sum, testing::alpha_energy(kEp, kTheta), 2 * kGain);
    const double sigma = testing::sigma_at(testing::read_r33((dir / "li7pa0n.r33").string()), kEp);
    ASSERT_NEAR(sigma, 3.48, 0.01);
    const double expected = 6.2415097e-3 * kCharge * kOmega * sigma * kNt / std::cos(kAlpha * M_PI / 180.0);
    EXPECT_NEAR(sum, expected, 0.01 * expected);

    const auto again = testing::run_vlk(dir, args);
    ASSERT_EQ(again.status, 0) << again.output;
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(lines_without_times(dir / names[i]), first[i]) << names[i];
}

// An absorber foil in front of a reaction spectrum's detector is checked, as a recoil
// spectrum's is, against the fastest beam the sample scatters towards it: the protons
// scattered at 160 degrees off the heaviest element, the Si of the substrate, as if at the
// surface, K = ((x cos + sqrt(1 - x^2 sin^2)) / (1 + x))^2 with x = m1 / m2. 20000e15 at/cm2
// of Mylar (about 2 um) lets them through; the set-up says so, with the thickness that would
// stop them.
TEST(NraExample, AFoilThatLetsTheScatteredBeamThroughIsSaid) {
    const testing::ExampleFolder example("nra");
    const fs::path& dir = example.path();
    std::ofstream(dir / "nra160.geo", std::ios::app) << "foil 20000\nC 10 H 8 O 4\n";
    const auto r = testing::run_vlk(dir, {"lif", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::size_t at = r.output.find(" Warning: geometry nra160.geo: the absorber foil (file nra160.geo, line 14, "
                                         "20000 1e15 at/cm2) does not stop the beam that the sample scatters towards "
                                         "the detector: 1H of 2000 keV scattered at 160 degrees off Si at the surface");
    ASSERT_NE(at, std::string::npos) << r.output;
    const std::string line = r.output.substr(at, r.output.find('\n', at) - at);
    const double x = 1.00782503 / 28.0855, c = std::cos(kTheta * M_PI / 180.0), s = std::sin(kTheta * M_PI / 180.0);
    const double k = std::pow((x * c + std::sqrt(1 - x * x * s * s)) / (1 + x), 2);
    const std::size_t has = line.find(" at the surface has ");
    ASSERT_NE(has, std::string::npos) << line;
    EXPECT_NEAR(std::stod(line.substr(has + 20)), kEp * k, 0.05) << line;
    const std::size_t from = line.find("stops it from about ");
    ASSERT_NE(from, std::string::npos) << line;
    EXPECT_GT(std::stod(line.substr(from + 20)), 20000);
    EXPECT_NE(line.find("The simulation counts the reaction's products only"), std::string::npos) << line;
}

// Smoothing replaces the measured counts by a smoothing spline, which rings beside a step:
// the example's first line keeps the real time (1000 s) as the count of channel 1 before
// a spectrum of zeros. The counts that replace the data are never negative.
TEST(NraExample, SmoothedDataHaveNoNegativeCount) {
    const testing::ExampleFolder example("nra");
    const fs::path& dir = example.path();
    const auto r = testing::run_vlk(dir, {"lif", "0", "0", "1", "0", "1", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_NE(r.output.find("Smoothing the data"), std::string::npos) << r.output;
    std::ifstream fit(dir / "liff0101.dat");
    int rows = 0, raised = 0;
    for (std::string l; std::getline(fit, l);) {
        std::istringstream row(l);
        int channel = 0;
        double data = 0, sim = 0;
        if (!(row >> channel >> data >> sim)) continue;
        ++rows;
        EXPECT_GE(data, 0.0) << "channel " << channel;
        if (channel > 1 && channel < 10 && data > 0.0) ++raised;
    }
    EXPECT_EQ(rows, 2048);
    EXPECT_GT(raised, 0);  // the spline spreads the step: the data were smoothed
}

// Output level 1 reads the depth profile of 7Li off the spectrum into li010101.dat. The
// film's alpha particles leave it within 3 keV, less than a channel of 5 keV: at 2000 keV a
// channel boundary happens to fall inside them and the file gets rows, at 1900 keV none
// does, and the file must then not keep the rows of the earlier run (a REPEAT session
// re-simulates the same way): it holds its headers alone, and the console says why.
TEST(NraExample, DepthProfileOfAFilmWithinOneChannelIsNotLeftFromAnEarlierRun) {
    const testing::ExampleFolder example("nra");
    const fs::path& dir = example.path();
    testing::replace_in(dir / "lif.spc", " nra160 lif\n", " nra160 lif 1\n");
    const std::vector<std::string> args = {"lif", "0", "0", "1", "0", "0", "0"};
    auto lines = [&] {
        std::vector<std::string> out;
        std::ifstream in(dir / "li010101.dat");
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    };
    const auto at2000 = testing::run_vlk(dir, args);
    ASSERT_EQ(at2000.status, 0) << at2000.output;
    const std::size_t headers = 7;  // five identification lines, the element, the heading
    EXPECT_GT(lines().size(), headers);
    testing::replace_in(dir / "nra160.geo", "\n2000\n", "\n1900\n");
    const auto at1900 = testing::run_vlk(dir, args);
    ASSERT_EQ(at1900.status, 0) << at1900.output;
    EXPECT_NE(at1900.output.find("li010101.dat: no depth profile of 7Li is read off spectrum 1: its detected "
                                 "energies, 7591.8 to 7593.2 keV, hold no channel boundary (the nearest is "
                                 "7590.0 keV); the file holds its headers only"),
              std::string::npos)
        << at1900.output;
    const auto now = lines();
    ASSERT_EQ(now.size(), headers);
    EXPECT_EQ(now.back(), " depth(at/cm2) element depth(nm)");
}

}  // namespace
}  // namespace vlk
