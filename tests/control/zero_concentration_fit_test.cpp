// The local search from the profile file (option x) on a 10B implant in Si measured by NDP
// (the two alpha branches of examples/ndp), against a spectrum simulated with Poisson noise
// from a known profile: four layers of 400e15 at/cm2 with 0.3, 1.0, 0.6 and 0.2 % 10B on Si.
// The search starts from the true profile but for the first layer, written without boron:
// a layer of Si alone, whose boron the search must bring back.
#include <gtest/gtest.h>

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

constexpr const char* kImplantTruth =
    "5\n400 0.003 0.997\n400 0.010 0.990\n400 0.006 0.994\n400 0.002 0.998\n100000 0 1\n";
constexpr const char* kImplantStart = "5\n400 0 1\n400 0.010 0.990\n400 0.006 0.994\n400 0.002 0.998\n100000 0 1\n";

// The figures of merit of the search's progress lines " X2 = .1234E+01", in order.
std::vector<double> search_figures(const testing::RunResult& r) {
    std::vector<double> x2;
    for (const std::string& l : r.lines())
        if (l.rfind(" X2 = ", 0) == 0) x2.push_back(std::stod(l.substr(6)));
    return x2;
}

TEST(ZeroConcentrationFit, LocalSearchBringsBoronBackIntoALayerStartedWithout) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "three whole runs, one a fit: in the optimised build only";
#endif
    const testing::ExampleFolder example("ndp");
    const fs::path& dir = example.path();
    const std::vector<std::string> sim{"b10si", "0p", "0", "1", "0", "0", "0"};
    const std::vector<std::string> fit{"b10si", "x", "0", "1", "0", "0", "0"};
    std::ofstream(dir / "vlk.prf") << kImplantTruth;
    const auto truth = example.run(sim);
    ASSERT_EQ(truth.status, 0) << truth.output;
    // The noisy simulation as a data file of layout 12, the real time in channel 1
    // (docs/recipes.md, "A synthetic measurement").
    {
        std::ifstream in(dir / "b10f0101.dat");
        std::ofstream out(dir / "synthetic.dat");
        for (std::string line; std::getline(in, line);) {
            std::istringstream row(line);
            int c = 0;
            double data = 0, noisy = 0;
            if (!(row >> c >> data >> noisy)) continue;
            out << c - 1 << ' ' << (c == 1 ? 10800.0 : noisy) << '\n';
        }
        std::string batch;
        for (std::string l : testing::read_lines(dir / "b10si.spc")) {
            l.replace(0, l.find(' '), "synthetic.dat");
            batch += l + '\n';
        }
        std::ofstream(dir / "b10si.spc") << batch;
    }
    // The figure of the truth: where a search started from it begins.
    const auto from_truth = example.run(fit);
    ASSERT_EQ(from_truth.status, 0) << from_truth.output;
    const std::vector<double> truth_x2 = search_figures(from_truth);
    ASSERT_FALSE(truth_x2.empty()) << from_truth.output;

    std::ofstream(dir / "vlk.prf") << kImplantStart;
    const auto r = example.run(fit);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<double> x2 = search_figures(r);
    ASSERT_GE(x2.size(), 2u) << r.output;
    EXPECT_GT(x2.front(), 20 * truth_x2.front());
    // Held at 0, the first layer's boron left the search at about 40 times the truth's figure.
    EXPECT_LT(x2.back(), 1.1 * truth_x2.front()) << r.output;
    const std::vector<std::string> profile = testing::read_lines(dir / "b1001.prf");
    ASSERT_GE(profile.size(), 3u);
    std::istringstream layer1(profile[1]);
    double thick = 0, boron = 0;  // the profile written back gives per cent
    ASSERT_TRUE(layer1 >> thick >> boron) << profile[1];
    EXPECT_NEAR(boron, 0.3, 0.03) << profile[1];
    EXPECT_NEAR(thick, 400, 20) << profile[1];
}

}  // namespace
}  // namespace vlk
