// A resonance scan fits what its geometry file asks for, end to end: hydrogen in SiNx:H
// (three layers, 35 / 20 / 10 % H, on Si) profiled by a model 1H(15N,ag)12C line at 6385 keV
// (Breit-Wigner, lab width 1.8 keV, 130 mb/sr). The "measured" scan is vlk's own simulation of
// the true sample, rounded to counts; the local search starts from the true profile with the
// sample held, so the experiment parameter the file asks for is all that can bring the figure
// down:
// - data energies 3 keV below the beam's, line 4 "6385 5": every point moves by one fitted
//   offset, reported in the results file, back to about 3 keV;
// - a truth of 3.0 keV beam spread, line 5 "4.5 1.8 2.0 0": the spread returns to 3.0.
// Without averaging (energy spread off) a fitted spread would move nothing: the run is refused
// naming line 5.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

namespace vlk::nrp_scan_fit_run {
namespace {

namespace fs = std::filesystem;

constexpr double kEr = 6385, kWidth = 1.8, kPeak = 130;
constexpr int kPoints = 36;  // 6370 to 6510 keV, 4 keV apart

void write_r33(const fs::path& p) {
    std::ofstream r(p);
    r << "Comment: model Breit-Wigner line, lab width 1.8 keV at 6385 keV, 130 mb/sr\n"
         "Version: R33\nSource: vlk test (model cross section)\nName: vlk test\n"
         "Reaction: 1H(15N,ag)12C\nDistribution: Energy\n"
         "Masses: 15.000, 1.000, 0.000, 16.000\nZeds: 7, 1, 0, 8\n"
         "Qvalue: 4965.00, 0.00, 0.00, 0.00, 0.00\nTheta: 0.00\nSigfactors: 1.00, 0.00\n"
         "Enfactors: 1.00, 0.00, 0.00, 0.00\nUnits: mb\nData:\n";
    std::vector<double> e;
    for (int k = 0; k <= 200; ++k) e.push_back(kEr - 1000 + 10 * k);
    for (int k = 0; k <= 200; ++k) e.push_back(kEr - 100 + k);
    for (int k = 0; k <= 200; ++k) e.push_back(kEr - 10 + 0.1 * k);
    std::sort(e.begin(), e.end());
    double last = -1;
    for (double x : e) {
        if (x - last < 0.05) continue;
        last = x;
        const double h = kWidth / 2;
        r << x << ", 0.0, " << kPeak * h * h / ((x - kEr) * (x - kEr) + h * h) << ", 0.0\n";
    }
    r << "EndData:\n";
}

// The values of the grid search's progress lines " X2 = .1234E+05", in order.
std::vector<double> progress_values(const testing::RunResult& r) {
    std::vector<double> x2;
    for (const std::string& l : r.lines()) {
        if (l.rfind(" X2 = ", 0) == 0) x2.push_back(std::stod(l.substr(6)));
    }
    return x2;
}

// The local search of the experiment parameters alone (no layer count, thickness or
// composition moves, calibration and charge held), energy spread on.
constexpr const char* kParametersOnlyTcn =
    "2\n0 0.05\n0 25\n0 0\n0 0.25\n0 0.5\n"
    "0.9\n0.2 0.5\n15 10\n50000\n0.05 0.005\n10\n0.1\n1.0\n"
    "100\n20000\n20\n0\n"
    "1\n0\n0\n0\n"
    "2000\n0\n0\n"
    "0\n0\n0\n";

class NrpScanFit : public ::testing::Test {
protected:
    NrpScanFit() { ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1); }

    void SetUp() override {
        write_r33(dir() / "h15n.r33");
        std::ofstream(dir() / "scan.spc") << "h15n.dat 1.0 h15n sinx\n";
        std::ofstream(dir() / "sinx.str") << "1 100000\n3\nN\n0 0\n0 0\n1H\n0 0\n0 0\nSi\n0 0\nS\n";
        std::ofstream(dir() / "vlk.prf")
            << "4\n60 0.40 0.35 0.25\n700 0.45 0.20 0.35\n800 0.50 0.10 0.40\n50000 0 0 1\n";
    }

    const fs::path& dir() const { return scratch_.path(); }

    void write_geometry(const std::string& beam_line, const std::string& resolution_line) const {
        std::ofstream(dir() / "h15n.geo") << "32\n1 1\n15N 1H\n" << beam_line << '\n' << resolution_line
                                          << "\nIBM\n0 135\n1257\n1 0\n1H h15n.r33\n"
                                             "flagvar_co off\nflagvar_of off\nflagvar_ch off\n";
    }

    // The scan of the true sample at beam energies 6370 + shift + 4k, beam spread `spread`
    // (FWHM), written as the data at energies 6370 + 4k, rounded to counts.
    void write_data(double shift, const std::string& spread) const {
        write_geometry("6385", spread + " 1.8");
        {
            std::ofstream d(dir() / "h15n.dat");
            for (int k = 0; k < kPoints; ++k) d << 6370 + shift + 4 * k << " 0\n";
        }
        const auto r = testing::run_vlk(dir(), {"scan", "0", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        std::ifstream fit(dir() / "scaf0101.dat");
        std::vector<double> counts;
        for (std::string l; std::getline(fit, l);) {
            std::istringstream w(l);
            double e = 0, data = 0, y = 0;
            if (w >> e >> data >> y) counts.push_back(y);
        }
        ASSERT_EQ(counts.size(), static_cast<std::size_t>(kPoints));
        std::ofstream d(dir() / "h15n.dat");
        for (int k = 0; k < kPoints; ++k) d << 6370 + 4 * k << ' ' << std::lround(counts[static_cast<std::size_t>(k)]) << '\n';
        std::ofstream(dir() / "vlk.tcn") << kParametersOnlyTcn;
    }

    // The first number after `key` on the results file's line that holds it.
    double result_after(const std::string& key) const {
        for (const std::string& l : testing::read_lines(dir() / "sca01.res")) {
            const auto at = l.find(key);
            if (at != std::string::npos) return std::stod(l.substr(at + key.size()));
        }
        ADD_FAILURE() << "no line with " << key;
        return NAN;
    }

    testing::ScratchDir scratch_{"nrp_scan_fit"};
};

TEST_F(NrpScanFit, BeamEnergyOffsetOfTheWholeScanIsFitted) {
    write_data(3.0, "3.0");
    write_geometry("6385 5", "3.0 1.8");
    const auto r = testing::run_vlk(dir(), {"scan", "6"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NEAR(result_after("NRP beam energies fitted: data file + "), 3.0, 0.3);
    EXPECT_NEAR(result_after("(highest "), 6370 + 4 * (kPoints - 1) + 3.0, 0.3);
    // From the figure of the unmoved scan to a twentieth of it.
    const std::vector<double> x2 = progress_values(r);
    ASSERT_GE(x2.size(), 2u) << r.output;
    EXPECT_LT(result_after("Figure of merit of the fit "), x2.front() / 20);
}

// The local search of the whole sample (layers, charge and offset) on the scan averaged by
// 2 (18 points 8 keV apart), from the true profile, 3 keV off. Searched after the layers, the
// offset found the top layer bent to it and crawled back along that valley for many sweeps,
// ending near 2.98 keV with the figure 0.055; placed before the layers, it ends at 3.00 keV
// with the figure of the noise-free counts (0.001).
TEST_F(NrpScanFit, OffsetOfAnAveragedScanIsFoundBeforeTheLayersBendToIt) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a whole local search of a resonance scan: runs in the optimised build";
#endif
    write_data(3.0, "3.0");
    std::ofstream(dir() / "h15n.geo") << "32 32\n1 1\n15N 1H\n6385 5\n3.0 1.8\nIBM\n0 135\n1257\n1 0\n1H h15n.r33\n";
    const auto r = testing::run_vlk(dir(), {"scan", "x", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NEAR(result_after("NRP beam energies fitted: data file + "), 3.0, 0.05);
    EXPECT_LT(result_after("Partial chisquared "), 0.01);
}

TEST_F(NrpScanFit, BeamSpreadIsFitted) {
    write_data(0.0, "3.0");
    write_geometry("6385", "4.5 1.8 2.0 0");
    const auto r = testing::run_vlk(dir(), {"scan", "6"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NEAR(result_after("Beam energy spread FWHM "), 3.0, 0.1);
    const std::vector<double> x2 = progress_values(r);
    ASSERT_GE(x2.size(), 2u) << r.output;
    EXPECT_LT(result_after("Figure of merit of the fit "), x2.front() / 20);
}

TEST_F(NrpScanFit, SpreadFitWithoutAveragingIsRefusedNamingLine5) {
    {
        std::ofstream d(dir() / "h15n.dat");
        for (int k = 0; k < kPoints; ++k) d << 6370 + 4 * k << " 10\n";
    }
    write_geometry("6385", "4.5 1.8 2.0 0");
    std::string tcn = kParametersOnlyTcn;
    // Line 19: no resolution convolution, so no energy spread and no averaging.
    std::vector<std::string> lines;
    std::istringstream in(tcn);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    lines[18] = "0";
    std::ofstream out(dir() / "vlk.tcn");
    for (const std::string& l : lines) out << l << '\n';
    out.close();
    const auto r = testing::run_vlk(dir(), {"scan", "6"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("beam spread of the resonance scan is fitted"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("h15n.geo, line 5"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace vlk::nrp_scan_fit_run
