// Whole runs on rough samples of an RBS lab's everyday work (2000 keV 4He, IBM 0/165 degrees,
// 15 keV FWHM, 2 keV per channel, window 150-900): a native oxide on NiSi on Si, and Au on a
// rough Si film on Si. The roughness of a layer lets the layers below it reach up towards the
// surface, which decides whether they are seen; the totals still count each layer's own
// material down to the probed depth, so that they add up to the depth they name.
#include <gtest/gtest.h>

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
namespace rough_totals_run {

namespace fs = std::filesystem;
using testing::error_line_numbers;
using testing::numbers_after;
using testing::read_lines;

struct RoughCase {
    const char* name;
    const char* molecules;  // the structure file's molecule lines, the substrate marked
    int model;              // the layer roughness model
    const char* profile;    // vlk.prf, each layer's roughness after its concentrations
};

class RoughTotalsRun : public ::testing::Test {
protected:
    // The batch "rough" of one spectrum of the case's sample; an empty measured spectrum of
    // layout 12 (channel 0 holds the real time).
    void write_batch(const RoughCase& c) {
        ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
        write("rough.spc", "synthetic.dat 5 ibm165 rough\n");
        write("rough.str", std::string("1 100000\n") + c.molecules + "rough\n" + std::to_string(c.model) +
                               " 0 0\n0 0\n0 0\n0 0\n");
        write("ibm165.geo",
              "12\n150 900\n4He 4He\n2000\n15\nIBM\n0 165\n3\n2 10\n"
              "flagvar_co off\nflagvar_of off\nflagvar_ch off\n");
        write("vlk.prf", c.profile);
        write("iseed", "1 2\n");
        write("synthetic.dat", testing::empty_layout12_data(1024));
    }

    testing::RunResult run(const std::vector<std::string>& args) const { return testing::run_vlk(dir(), args); }
    void write(const std::string& name, const std::string& text) const { std::ofstream(dir() / name) << text; }
    const fs::path& dir() const { return scratch_.path(); }

    testing::ScratchDir scratch_{"rough_totals"};
};

double sum(const std::vector<double>& x) {
    double s = 0;
    for (double a : x) s += a;
    return s;
}

const RoughCase kCases[] = {
    // SiO2 20 / NiSi 900 / Si 50000; the NiSi's interface roughness (model 4) 400: the Si
    // totals were 9,485 against a depth of some 8,730 (3.03 x 400 too many).
    {"NiSiModel4", "3\nNi\n0 0\n0 0\nO\n0 0\n0 0\nSi\n0 0\nS\n", 4,
     "3\n20 0 0.6667 0.3333 0\n900 0.5 0 0.5 400\n50000 0 0 1 0\n"},
    // The same with model 1 and 100 (below a fifth of the layer: a Gaussian spread).
    {"NiSiModel1", "3\nNi\n0 0\n0 0\nO\n0 0\n0 0\nSi\n0 0\nS\n", 1,
     "3\n20 0 0.6667 0.3333 0\n900 0.5 0 0.5 100\n50000 0 0 1 0\n"},
    // Au 100 / Si 2000 of model-4 roughness 300 / Si: 4,969 against 4,058.
    {"AuOnRoughSi", "2\nAu\n0 0\n0 0\nSi\n0 0\nS\n", 4, "3\n100 1 0 0\n2000 0 1 300\n50000 0 1 0\n"},
};

// The simulated sample's totals, in both tables of the results file, add up to the depth
// named under them.
void expect_totals_add_up_to_the_depth(const std::vector<std::string>& res) {
    const std::vector<double> depth = numbers_after(res, "     The totals reach the deepest probed depth ");
    ASSERT_FALSE(depth.empty());
    ASSERT_GT(depth[0], 3000.0);
    ASSERT_LT(depth[0], 20000.0);
    int tables = 0;
    for (const std::string& line : res) {
        if (line.rfind("     Total amount (1e15at/cm2):", 0) != 0) continue;
        ++tables;
        std::istringstream words(line.substr(31));
        std::vector<double> t;
        for (double x = 0; words >> x;) t.push_back(x);
        EXPECT_NEAR(sum(t), depth[0], 1e-3 * depth[0]) << line;
    }
    EXPECT_EQ(tables, 2);
}

TEST_F(RoughTotalsRun, SimulatedTotalsAddUpToTheProbedDepthWithInterfaceRoughness) {
    write_batch(kCases[0]);
    const testing::RunResult r = run({"rough", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    expect_totals_add_up_to_the_depth(read_lines(dir() / "rou01.res"));
}

// The same path as the case above with model 1 and on another sample: optimised builds only.
TEST_F(RoughTotalsRun, SimulatedTotalsAddUpToTheProbedDepthWithModel1AndUnderAu) {
    for (const RoughCase& c : {kCases[1], kCases[2]}) {
        SCOPED_TRACE(c.name);
        write_batch(c);
        const testing::RunResult r = run({"rough", "0", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        expect_totals_add_up_to_the_depth(read_lines(dir() / "rou01.res"));
    }
}

// Model 1 with a roughness above a fifth of the layer: the NiSi's thickness is taken as
// gamma-distributed, and such a sample is not cut at a probed depth. The results file says
// that its totals hold every layer whole (the substrate's 50,000 of Si too) instead of
// naming a depth they do not keep to.
TEST_F(RoughTotalsRun, GammaDistributedLayerTotalsSayTheyHoldEveryLayerWhole) {
    write_batch({"NiSiGamma", kCases[0].molecules, 1, "3\n20 0 0.6667 0.3333 0\n900 0.5 0 0.5 400\n50000 0 0 1 0\n"});
    const testing::RunResult r = run({"rough", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> res = read_lines(dir() / "rou01.res");
    int notes = 0, marks = 0;
    for (const std::string& l : res) {
        notes += l == "     Layers of gamma-distributed thickness: the totals hold every layer whole, not cut at a "
                      "probed depth";
        marks += l.find("probed") != std::string::npos && l.find("gamma") == std::string::npos;
    }
    EXPECT_EQ(notes, 2);  // under the totals of both tables
    EXPECT_EQ(marks, 0);
    const std::vector<double> t = numbers_after(res, "     Total amount (1e15at/cm2):");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_NEAR(sum(t), 20.0 + 900.0 + 50000.0, 10.0);  // four digits each
}

// A short chain after the local search on the noisy simulation of the oxidised NiSi, with
// the NiSi's roughness fitted: the chain file's totals add up to the mean depth under them.
TEST_F(RoughTotalsRun, ChainWithAFittedRoughnessTotalsAddUpToTheProbedDepth) {
    write_batch(kCases[0]);
    const testing::RunResult sim = run({"rough", "0p", "0", "1", "0", "0", "0"});
    ASSERT_EQ(sim.status, 0) << sim.output;
    write("synthetic.dat", testing::simulated_counts_as_data(dir() / "rouf0101.dat", 1000));
    write("vlk.prf", "3\n20 0 0.6667 0.3333 0 0\n900 0.5 0 0.5 400 1\n50000 0 0 1 0 0\n");
    write("mcmc.bi", "20 2 0 1\n");
    const testing::RunResult r = run({"rough", "x", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> lines = read_lines(dir() / "roumcmc01.dat");
    std::vector<double> total, depth;
    for (const std::string& l : lines) {
        if (l.rfind("total (1e15 /cm2)    :", 0) == 0) total = error_line_numbers(l.substr(22));
        if (l.rfind("total down to the probed depth (1e15 /cm2):", 0) == 0) depth = error_line_numbers(l.substr(43));
    }
    ASSERT_EQ(total.size(), 6u);
    ASSERT_EQ(depth.size(), 2u);
    EXPECT_GT(depth[0], 8000.0);
    EXPECT_NEAR(total[0] + total[2] + total[4], depth[0], 2e-3 * depth[0]);
}

}  // namespace rough_totals_run
}  // namespace vlk
