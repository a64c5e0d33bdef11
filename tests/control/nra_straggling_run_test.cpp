// The reaction example of examples/nra run by vlk with a LiF film of 5000e15 at/cm2,
// without straggling and with Chu straggling ("chu 1"): the energy spread moves no counts
// out of the spectrum, leaves the mean where it was and widens the spectrum, most at its
// low-energy edge (the deepest alphas).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/example_run.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

struct Moments {
    double sum = 0, mean = 0, var = 0;
    int low_edge = 0;  // first channel above 1 % of the highest
};

// Runs the thick-film example in a folder of its own with the given straggling factor.
Moments run_thick(const std::string& factor) {
    const testing::ExampleFolder example("nra");
    const fs::path& dir = example.path();
    auto rewrite = [&](const char* name, const std::string& from, const std::string& to) {
        std::ifstream in(dir / name);
        std::stringstream s;
        s << in.rdbuf();
        std::string text = s.str();
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << name;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        in.close();
        std::ofstream(dir / name) << text;
    };
    rewrite("vlk.prf", "\n200 0.5 0.5 0\n", "\n5000 0.5 0.5 0\n");
    rewrite("nra160.geo", "\nchu 0\n", "\nchu " + factor + "\n");
    const auto r = testing::run_vlk(dir, {"lif", "0", "0", "1", "0", "0", "0"});
    EXPECT_EQ(r.status, 0) << r.output;

    std::vector<std::pair<int, double>> sim;
    std::ifstream fit(dir / "liff0101.dat");
    for (std::string l; std::getline(fit, l);) {
        std::istringstream row(l);
        int channel = 0;
        double data = 0, y = 0;
        if (row >> channel >> data >> y) sim.emplace_back(channel, y);
    }
    Moments m;
    double top = 0;
    for (const auto& [c, y] : sim) {
        m.sum += y;
        m.mean += y * c;
        top = std::max(top, y);
    }
    if (m.sum <= 0) return m;
    m.mean /= m.sum;
    for (const auto& [c, y] : sim) m.var += y * (c - m.mean) * (c - m.mean);
    m.var /= m.sum;
    for (const auto& [c, y] : sim) {
        if (y > 0.01 * top) {
            m.low_edge = c;
            break;
        }
    }
    return m;
}

TEST(NraExample, StragglingKeepsTheCountsAndWidensTheThickFilmSpectrum) {
    const Moments plain = run_thick("0");
    const Moments spread = run_thick("1");
    ASSERT_GT(plain.sum, 0.0);
    EXPECT_NEAR(spread.sum, plain.sum, 0.01 * plain.sum);
    EXPECT_NEAR(spread.mean, plain.mean, 0.1);
    EXPECT_GT(spread.var, plain.var + 0.3);
    EXPECT_LT(spread.low_edge, plain.low_edge);
}

}  // namespace
}  // namespace vlk
