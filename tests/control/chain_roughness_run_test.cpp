// Whole runs of the Markov chain on a fitted layer roughness: NiSi 900e15 at/cm2 under 20 of
// SiO2 on Si (2000 keV 4He, IBM 0/165 degrees, window 150-900 at 2 keV per channel,
// calibration and charge held), the NiSi's roughness fitted, measured on a synthetic
// spectrum with Poisson noise simulated from a roughness of 300 (model 4) or 150 (model 1).
// The chain samples the roughness with the layers: the results report and the chain's layer
// file give its mean and deviation under their headings, and they are those of a quantity
// that moved about the fitted value, not a mean of 0 with no deviation.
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
namespace {

namespace fs = std::filesystem;
using testing::error_line_numbers;
using testing::read_lines;

struct RoughCase {
    int model;
    double truth;
};

class ChainRoughnessRun : public ::testing::Test {
protected:
    void expect_sampled_roughness(const RoughCase& c);

    void write(const std::string& name, const std::string& text) const { std::ofstream(dir() / name) << text; }
    const fs::path& dir() const { return scratch_.path(); }
    testing::RunResult run(const std::vector<std::string>& args) const { return testing::run_vlk(dir(), args); }

    // The measurement: the true profile simulated with Poisson noise, as a data file of
    // layout 12 (channel 1 holds the real time).
    void make_measurement(const RoughCase& c) {
        ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
        write("nisi.spc", "synthetic.dat 5 ibm165 nisi\n");
        write("nisi.str", "1 100000\n3\nNi\n0 0\n0 0\nO\n0 0\n0 0\nSi\n0 0\nS\nrough\n" +
                              std::to_string(c.model) + " 0 0\n0 0\n0 0\n0 0\n");
        write("ibm165.geo",
              "12\n150 900\n4He 4He\n2000\n15\nIBM\n0 165\n3\n2 10\n"
              "flagvar_co off\nflagvar_of off\nflagvar_ch off\n");
        std::ostringstream truth;
        truth << "3\n20 0 0.6667 0.3333 0 0\n900 0.5 0 0.5 " << c.truth << " 0\n50000 0 0 1 0 0\n";
        write("vlk.prf", truth.str());
        write("iseed", "1 2\n");
        write("synthetic.dat", testing::empty_layout12_data(1024));
        const testing::RunResult sim = run({"nisi", "0p", "0", "1", "0", "0", "0"});
        ASSERT_EQ(sim.status, 0) << sim.output;
        write("synthetic.dat", testing::simulated_counts_as_data(dir() / "nisf0101.dat", 1000));
        for (const auto& entry : fs::directory_iterator(dir()))
            if (entry.path().filename().string().rfind("nis0", 0) == 0 ||
                entry.path().filename().string().rfind("nisf", 0) == 0)
                fs::remove(entry.path());
    }

    testing::ScratchDir scratch_{"chain_roughness"};
};

void ChainRoughnessRun::expect_sampled_roughness(const RoughCase& c) {
    make_measurement(c);
    if (HasFatalFailure()) return;
    // The fit starts 50 thinner, from the true roughness, which it fits.
    std::ostringstream start;
    start << "3\n20 0 0.6667 0.3333 0 0\n850 0.5 0 0.5 " << c.truth << " 1\n50000 0 0 1 0 0\n";
    write("vlk.prf", start.str());
    write("mcmc.bi", "400 2 0 1\n");
    const testing::RunResult r = run({"nisi", "x", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;

    // The report: the molecule table's heading names the chain's two columns; the NiSi row
    // holds the fitted roughness, then the chain's mean and deviation.
    const std::vector<std::string> res = read_lines(dir() / "nis01.res");
    std::size_t head = 0;
    while (head < res.size() && res[head].find("  roughnes") == std::string::npos) ++head;
    ASSERT_LT(head + 3, res.size());
    EXPECT_NE(res[head].find("roughnes      BI: mean      BI: dev"), std::string::npos) << res[head];
    std::vector<std::vector<double>> rows;
    for (int l = 1; l <= 3; ++l) rows.push_back(error_line_numbers(res[head + static_cast<std::size_t>(l)]));
    for (const auto& row : rows) ASSERT_GE(row.size(), 4u + 3u + 3u);
    const double fitted = rows[1][7], mean = rows[1][8], sd = rows[1][9];
    EXPECT_NEAR(fitted, c.truth, 0.1 * c.truth);
    EXPECT_GT(sd, 0.0);
    EXPECT_LT(sd, 0.1 * c.truth);
    EXPECT_NEAR(mean, fitted, 5.0 * sd + 0.02 * c.truth);
    // The rough-free layers, not fitted, stay at 0 with no deviation.
    for (int l : {0, 2}) {
        EXPECT_EQ(rows[static_cast<std::size_t>(l)][8], 0.0);
        EXPECT_EQ(rows[static_cast<std::size_t>(l)][9], 0.0);
    }

    // The chain's layer file: the heading names the roughness column, which holds the same
    // mean and deviation.
    const std::vector<std::string> lines = read_lines(dir() / "nismcmc01.dat");
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "t (1e15 /cm2), erro ;  elmto(at%), erro  ; etc ;  roughness (1e15 /cm2), erro");
    const std::vector<double> layer2 = error_line_numbers(lines[2]);
    ASSERT_EQ(layer2.size(), 2u + 2u * 3u + 2u);
    EXPECT_NEAR(layer2[8], mean, 1e-3 * mean);
    EXPECT_NEAR(layer2[9], sd, 1e-3 * sd);
    const std::vector<double> layer1 = error_line_numbers(lines[1]);
    ASSERT_EQ(layer1.size(), 10u);
    EXPECT_EQ(layer1[8], 0.0);
    EXPECT_EQ(layer1[9], 0.0);
}

// Each a whole simulation, fit and chain of 400 steps: about 1.7 s optimised.
TEST_F(ChainRoughnessRun, Model4RoughnessIsSampledAndReportedUnderHeadings) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (a whole fit and chain)";
#endif
    expect_sampled_roughness({4, 300.0});
}

TEST_F(ChainRoughnessRun, Model1RoughnessIsSampledAndReportedUnderHeadings) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (a whole fit and chain)";
#endif
    expect_sampled_roughness({1, 150.0});
}

}  // namespace
}  // namespace vlk
