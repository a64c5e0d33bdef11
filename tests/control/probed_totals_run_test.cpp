// Whole runs on a synthetic measurement of HfO2 400e15 at/cm2 on SiO2 30 on Si (2000 keV
// 4He, IBM 0/165 degrees, window 200-960 at 2 keV per channel, calibration and charge held):
// the window sees some 7,900e15 at/cm2 deep (where the particles of the Si there fall below
// its lowest channel; the depth grid goes down to some 13,100), far less than the Si below.
// Whatever the fit and the chain do with the layers down there, every total of the result
// files and of the chain's layer file must hold only the material down to the depth the
// spectrum probes: the totals of all molecules add up to the depth they name, and a layer
// no recorded state sees keeps no deviations.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/example_run.h"
#include "support/file_lines.h"
#include "support/run_vlk.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace probed_totals_run {

namespace fs = std::filesystem;
using testing::error_line_numbers;
using testing::numbers_after;
using testing::read_lines;

constexpr const char* kStructure = "1 100000\n3\nHfO2\n0 0\n0 0\nSiO2\n0 0\n0 0\nSi\n0 0\n";
constexpr const char* kTruth = "3\n400 1 0 0\n30 0 1 0\n20000 0 0 1\n";

double sum(const std::vector<double>& x) {
    double s = 0;
    for (double a : x) s += a;
    return s;
}

// The depth (1e15 at/cm2) named under the totals of the results file; 0 when none is.
double results_reach(const std::vector<std::string>& res) {
    const std::vector<double> d = numbers_after(res, "     The totals reach the deepest probed depth ");
    return d.empty() ? 0.0 : d[0];
}

class ProbedTotalsRun : public ::testing::Test {
protected:
    // The measurement simulated with Poisson noise from the true profile, written as a data
    // file of layout 12 (channel 1 holds the real time); the structure file marks Si as the
    // substrate when asked.
    void make_measurement(bool substrate) {
        ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
        write("hfo2.spc", "synthetic.dat 0.6 ibm165 hfo2\n");
        write("hfo2.str", std::string(kStructure) + (substrate ? "S\n" : "0 0\n"));
        write("ibm165.geo",
              "12\n200 960\n4He 4He\n2000\n14\nIBM\n0 165\n5\n2 10\n"
              "flagvar_co off\nflagvar_of off\nflagvar_ch off\n");
        write("vlk.prf", kTruth);
        write("iseed", "1 2\n");
        write("synthetic.dat", testing::empty_layout12_data(1024));
        const testing::RunResult sim = run({"hfo2", "0p", "0", "1", "0", "0", "0"});
        ASSERT_EQ(sim.status, 0) << sim.output;
        // The true profile's own totals, by hand: the films whole, the Si down to the depth.
        const std::vector<std::string> res = read_lines(dir() / "hfo01.res");
        const double depth = results_reach(res);
        ASSERT_GT(depth, 7000.0);
        ASSERT_LT(depth, 9000.0);
        const std::vector<double> t = numbers_after(res, "     Total amount (1e15at/cm2):");
        ASSERT_EQ(t.size(), 3u);
        EXPECT_NEAR(t[0], 400.0, 0.05);
        EXPECT_NEAR(t[1], 30.0, 0.005);
        EXPECT_NEAR(t[2], depth - 430.0, 1.0);

        write("synthetic.dat", testing::simulated_counts_as_data(dir() / "hfof0101.dat", 1000));
        for (const auto& entry : fs::directory_iterator(dir()))
            if (entry.path().filename().string().rfind("hfo0", 0) == 0 ||
                entry.path().filename().string().rfind("hfof", 0) == 0)
                fs::remove(entry.path());
    }

    // The results file: a layer row that reaches below the depth says so, and the totals
    // of every molecule add up to the depth named under them.
    void expect_results_reach_the_probed_depth() {
        const std::vector<std::string> res = read_lines(dir() / "hfo01.res");
        const double depth = results_reach(res);
        ASSERT_GT(depth, 7000.0);
        int cut_rows = 0;
        for (const std::string& l : res) cut_rows += l.find("   probed to ") != std::string::npos ? 1 : 0;
        EXPECT_GE(cut_rows, 2);  // the layer across the depth, in both tables
        const std::vector<double> t = numbers_after(res, "     Total amount (1e15at/cm2):");
        ASSERT_EQ(t.size(), 3u);
        EXPECT_NEAR(sum(t), depth, 1e-3 * depth);
    }

    // The chain's layer file: each layer line has its deviations or is marked as not probed
    // (then as the chain started with it); the totals add up to the mean depth under them.
    // Returns the totals' numbers (means and deviations, molecule by molecule).
    std::vector<double> expect_chain_totals_reach_the_probed_depth() {
        const std::vector<std::string> lines = read_lines(dir() / "hfomcmc01.dat");
        std::vector<double> total, depth;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::string& l = lines[i];
            if (l.rfind("total (1e15 /cm2)    :", 0) == 0) {
                total = error_line_numbers(l.substr(22));
            } else if (l.rfind("total down to the probed depth (1e15 /cm2):", 0) == 0) {
                depth = error_line_numbers(l.substr(43));
            } else if (l.rfind("not probed, left out of the total: ", 0) != 0) {
                const bool unseen = l.find("not probed") != std::string::npos;
                EXPECT_EQ(l.find('(') == std::string::npos, unseen) << l;
            }
        }
        EXPECT_EQ(lines.back().rfind("total down to the probed depth", 0), 0u) << lines.back();
        EXPECT_EQ(total.size(), 6u);
        EXPECT_EQ(depth.size(), 2u);
        if (total.size() != 6u || depth.size() != 2u) return {};
        EXPECT_GT(depth[0], 7000.0);
        EXPECT_NEAR(total[0] + total[2] + total[4], depth[0], 2e-3 * depth[0]);
        return total;
    }

    testing::RunResult run(const std::vector<std::string>& args) const { return testing::run_vlk(dir(), args); }
    void write(const std::string& name, const std::string& text) const { std::ofstream(dir() / name) << text; }
    const fs::path& dir() const { return scratch_.path(); }

    testing::ScratchDir scratch_{"probed_totals"};
};

// The route the docs give for layer errors: a four-layer profile whose last layer, 5000 of
// SiO2 under 20000 of Si and no substrate mark, lies below the probed depth; the local
// search, then a short chain. The Si layer wanders deep in the chain; its thickness below
// the depth counts in no total.
TEST_F(ProbedTotalsRun, LocalSearchAndChainOnALayerBelowTheDepth) {
    make_measurement(false);
    write("vlk.prf", "4\n400 1 0 0\n30 0 1 0\n20000 0 0 1\n5000 0 1 0\n");
    write("mcmc.bi", "40 2 0 1\n");
    const testing::RunResult r = run({"hfo2", "x", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    expect_results_reach_the_probed_depth();
    const std::vector<std::string> res = read_lines(dir() / "hfo01.res");
    const std::vector<double> fitted = numbers_after(res, "     Total amount (1e15at/cm2):");
    const std::vector<double> total = expect_chain_totals_reach_the_probed_depth();
    ASSERT_EQ(total.size(), 6u);
    // The HfO2 of the chain is the fit's, within its counting spread.
    EXPECT_NEAR(total[0], fitted[0], 4 * total[1] + 1.0);
    EXPECT_NEAR(total[0], 400.0, 20.0);
    // The SiO2 below the depth is 5000: whatever of it the states saw stays far below.
    EXPECT_LT(total[2], 2000.0);
    // Layer 4 lines up as the fit left it or as the states saw it, never as 1.0.
    const std::vector<std::string> chain = read_lines(dir() / "hfomcmc01.dat");
    ASSERT_GE(chain.size(), 5u);
    const std::vector<double> l4 = error_line_numbers(chain[4]);
    ASSERT_FALSE(l4.empty());
    if (chain[4].find("not probed") != std::string::npos) {
        EXPECT_EQ(chain[4].substr(0, 10), "0.5000E+04");
    }
    EXPECT_GT(l4[0], 100.0) << chain[4];
}

// The preset annealing (option 3, twenty layers of an even guess held by "mcmc.bi" value 2)
// with a short chain: layers the fit cannot use lie deep, the substrate thickness drifts.
// Optimised builds only (some 4 s there: the annealing takes most of it).
TEST_F(ProbedTotalsRun, PresetAnnealingAndChainHoldingItsTwentyLayers) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (a whole annealing: minutes under the sanitizers)";
#endif
    make_measurement(true);
    fs::remove(dir() / "vlk.prf");
    write("mcmc.bi", "40 2 0 1\n");
    const testing::RunResult r = run({"hfo2", "3", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    expect_results_reach_the_probed_depth();
    const std::vector<double> total = expect_chain_totals_reach_the_probed_depth();
    ASSERT_EQ(total.size(), 6u);
    EXPECT_NEAR(total[0], 400.0, 20.0);
    // The substrate's Si counts down to the depth alone, however deep the chain let it go.
    EXPECT_LT(total[4], 9000.0);
}

}  // namespace probed_totals_run
}  // namespace vlk
