// Whole runs with a quadratic term in the energy calibration of line 9: 100e15 at/cm2 Au on
// Si, 2000 keV 4He, IBM 10 165, 4 keV per channel, fitting window 100-500. A term too small
// to move a channel's energy by a fraction of a keV moves nothing; a fit of the term ends
// on the figure of a run of the state it prints.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/example_run.h"
#include "support/file_lines.h"
#include "support/run_vlk.h"
#include "support/scratch_dir.h"

namespace vlk::quadratic_calibration_run {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

constexpr int kChannels = 600;

// The geometry file with calibration line `calibration` and `keywords` after the fit
// switches that hold gain, offset and charge.
std::string geometry(const std::string& calibration, const std::string& keywords = "") {
    return "12\n100 500\n4He 4He\n2000\n15\nIBM\n10 165\n3\n" + calibration +
           "\nflagvar_co off\nflagvar_of off\nflagvar_ch off\n" + keywords;
}

// The sample's files in `dir` with `data` (empty: no counts) and one geometry file g.geo.
void sample(const fs::path& dir, const std::string& calibration, const std::string& data) {
    fs::create_directories(dir);
    write(dir / "au.spc", "au.dat 10 g au\n");
    write(dir / "au.str", "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n");
    write(dir / "vlk.prf", "2\n100 1 0\n20000 0 1\n");
    write(dir / "au.dat", data.empty() ? testing::empty_layout12_data(kChannels) : data);
    write(dir / "g.geo", geometry(calibration));
}

// Channel and simulated counts of a fit file.
std::vector<double> simulated(const fs::path& fit_file) {
    std::vector<double> counts(kChannels + 1, 0.0);
    for (const std::string& l : testing::read_lines(fit_file)) {
        std::istringstream row(l);
        int channel = 0;
        double data = 0, sim = 0;
        if (row >> channel >> data >> sim && channel >= 1 && channel <= kChannels) counts[channel] = sim;
    }
    return counts;
}

double window_counts(const std::vector<double>& counts) {
    double sum = 0;
    for (int c = 100; c <= 500; ++c) sum += counts[c];
    return sum;
}

// The numbers after every line of the results file that starts with `label`.
std::vector<double> printed_values(const fs::path& res, const std::string& label) {
    std::vector<double> values;
    for (const std::string& l : testing::read_lines(res))
        if (l.rfind(label, 0) == 0) values.push_back(std::stod(l.substr(label.size())));
    return values;
}

// Noisy data simulated at the truth (no quadratic term), as a layout-12 data file.
std::string truth_data(const fs::path& dir) {
    sample(dir, "4 0", "");
    const auto r = testing::run_vlk(dir, {"au", "0p", "0", "1", "0", "0", "0"});
    EXPECT_EQ(r.status, 0) << r.output;
    return testing::simulated_counts_as_data(dir / "auf0101.dat", 1000);
}

// One run of seven spectra of the same data, alike but for the calibration line. Before,
// 1e-12 (either sign) put every energy in channel 0 and left the window empty (figure 1392
// against 0.4962), 1e-9 lost 15 % of the window's counts, 1e-8 28 % and 1e-7 2.9 % (12.98).
// Now every term up to 1e-7 gives the counts of the spectrum without it. The last spectrum
// turns down at channel 667 (1333 keV), beyond its 600 channels: the Au signal at 1850 keV
// lies above every channel, and with automatic sublayers it came back at channel 460.
TEST(QuadraticCalibrationRun, SmallTermsMoveNoCountsAndNoEnergyAboveTheTopComesBack) {
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    testing::ScratchDir scratch("quadratic_calibration");
    const std::string data = truth_data(scratch.path() / "truth");
    const fs::path dir = scratch.path() / "terms";
    sample(dir, "4 0", data);
    const char* const terms[] = {"0", "1e-12", "-1e-12", "1e-9", "1e-8", "1e-7"};
    std::string batch;
    for (int k = 1; k <= 7; ++k) {
        const std::string name = "g" + std::to_string(k);
        const std::string geo = k <= 6 ? geometry(std::string(terms[k - 1]) + " 4 0") : geometry("-3e-3 4 0", "autol\n");
        write(dir / (name + ".geo"), geo);
        batch += "au.dat 10 " + name + (k == 1 ? " au\n" : "\n");
    }
    write(dir / "au.spc", batch);
    const auto r = testing::run_vlk(dir, {"au", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<double> figures = printed_values(dir / "au01.res", "Partial chisquared ");
    ASSERT_EQ(figures.size(), 7u) << r.output;
    const std::vector<double> plain = simulated(dir / "auf0101.dat");
    ASSERT_GT(window_counts(plain), 5e5);
    for (int k = 2; k <= 6; ++k) {
        SCOPED_TRACE(terms[k - 1]);
        char name[16];
        std::snprintf(name, sizeof name, "auf01%02d.dat", k);
        const std::vector<double> counts = simulated(dir / name);
        EXPECT_NEAR(window_counts(counts) / window_counts(plain), 1.0, 1e-4);
        EXPECT_NEAR(figures[k - 1] / figures[0], 1.0, 0.03) << figures[k - 1] << " against " << figures[0];
        if (k <= 4) {  // a shift of a thousandth of a channel at most
            int moved = 0;
            for (int c = 1; c <= kChannels; ++c) moved += std::fabs(counts[c] - plain[c]) > 2e-3 * plain[c] + 1e-3;
            EXPECT_EQ(moved, 0);
        }
    }
    const std::vector<double> turned = simulated(dir / "auf0107.dat");
    double si = 0, above = 0;
    for (int c = 1; c <= kChannels; ++c) (c < 420 ? si : above) += turned[c];
    EXPECT_GT(si, 1e5);
    EXPECT_EQ(above, 0.0);
}

// Local search from the profile, only the quadratic term fitted (amplitude 0.5).
constexpr const char* kQuadraticTcn =
    "2\n0 0.05\n0 25\n1 0.5\n0 0.25\n0 0.5\n"
    "0.9\n0.2 0.5\n15 10\n50000\n0.05 0.005\n10\n0.1\n1.0\n"
    "100\n20000\n20\n0\n1\n0\n0\n0\n2000\n0\n0\n0\n0\n0\n";

// A fit of the quadratic term from 1e-7 on data of none: it moves within 5e-8 to 1.5e-7. It
// stayed at 1e-7 with a figure of 12.98 against 0.4962 at the truth; now it ends within its
// range on the truth's figure, and a run of the state it prints gives that figure.
TEST(QuadraticCalibrationRun, FitOfTheTermEndsOnTheFigureOfARunOfItsState) {
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    testing::ScratchDir scratch("quadratic_calibration_fit");
    const fs::path truth = scratch.path() / "truth", fit = scratch.path() / "fit", run = scratch.path() / "run";
    const std::string data = truth_data(truth);
    sample(truth, "4 0", data);
    auto r = testing::run_vlk(truth, {"au", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    const double at_truth = printed_values(truth / "au01.res", "Partial chisquared ").at(0);

    sample(fit, "1e-7 4 0", data);
    write(fit / "vlk.tcn", kQuadraticTcn);
    r = testing::run_vlk(fit, {"au", "6", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    const double figure = printed_values(fit / "au01.res", "Partial chisquared ").at(0);
    EXPECT_LT(figure, 1.02 * at_truth) << "the truth gives " << at_truth;
    // "E =<q> ch^2 <+/-gain> ch <+/-offset> keV, ...": the terms as line 9 takes them.
    std::string calibration;
    for (const std::string& l : testing::read_lines(fit / "au01.res")) {
        if (l.rfind("E =", 0) != 0) continue;
        std::istringstream words(l.substr(3, l.find(" keV,") - 3));
        for (std::string w; words >> w;)
            if (w != "ch" && w != "ch^2") calibration += (calibration.empty() ? "" : " ") + w;
    }
    std::istringstream terms(calibration);
    double q = 0;
    ASSERT_TRUE(terms >> q) << calibration;
    EXPECT_GE(q, 4.99e-8);
    EXPECT_LE(q, 1.501e-7);

    sample(run, calibration, data);
    fs::copy_file(fit / "au01.prf", run / "vlk.prf", fs::copy_options::overwrite_existing);
    r = testing::run_vlk(run, {"au", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    const double partial = printed_values(run / "au01.res", "Partial chisquared ").at(0);
    EXPECT_NEAR(partial / figure, 1, 0.01) << calibration << ": a run gives " << partial << ", the fit " << figure;
}

}  // namespace
}  // namespace vlk::quadratic_calibration_run
