// The figure of merit as a user meets it, on a spectrum whose truth is known: 30e15 Au/cm2
// on silicon, 2000 keV 4He, 15 keV FWHM, 2 keV per channel, 1024 channels, the "measured"
// spectrum a vlk simulation of the truth over all channels.
//
// A fit simulates its windows and, around them, the channels whose resolution tails reach
// into them, so that its fitted channels hold what a spectrum simulated over all channels
// holds. Its figure still starts a little above the first window's first channel (the
// shift of the "ROI=" line), where the detector resolution of the channels below falls off.
//
// The figure printed as "Partial chisquared" is that of the spectrum written beside it:
// recomputed from the fit file, sum over the windows (window 1 from its first channel plus
// the shift on the "ROI=" line) of (fit - data)^2 / max(data, 4), divided by the number of
// channels; the same whatever run wrote the state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/example_run.h"
#include "support/file_lines.h"
#include "support/run_vlk.h"
#include "support/scratch_dir.h"
#include "support/thickness_search_tcn.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;
using testing::read_lines;

const std::vector<std::string> kSimulate{"ausi", "0", "0", "1", "0", "0", "0"};

struct Row {
    double data = 0, fit = 0;
};

// Channel c at index c - 1: measured and simulated counts of a fit file.
std::vector<Row> fit_file(const fs::path& p) {
    std::vector<Row> rows;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        int c = 0;
        Row r;
        if (words >> c >> r.data >> r.fit) rows.push_back(r);
    }
    return rows;
}

struct Roi {
    int lo = 0, shift = 0, hi = 0;
};

Roi roi_line(const fs::path& res) {
    const std::regex roi(R"(ROI=\s*(\d+)\+\s*(\d+):\s*(\d+))");
    std::smatch m;
    for (const std::string& l : read_lines(res))
        if (std::regex_search(l, m, roi)) return {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3])};
    ADD_FAILURE() << "no ROI line in " << res;
    return {};
}

double printed(const fs::path& res, const std::string& label) {
    for (const std::string& l : read_lines(res))
        if (l.rfind(label, 0) == 0) return std::stod(l.substr(label.size()));
    ADD_FAILURE() << "no \"" << label << "\" in " << res;
    return -1;
}

double first_number(const std::string& line) {
    std::istringstream in(line);
    double x = 0;
    in >> x;
    return x;
}

class FigureOfMerit : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
        write("ausi.spc", "ausi.dat 10 rbs160 ausi\n");
        write("ausi.str", "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n");
        write("vlk.prf", "2\n30 1 0\n50000 0 1\n");
        set_windows("1 1024");
        std::string empty = "0 1000\n";
        for (int c = 1; c < 1024; ++c) empty += std::to_string(c) + " 0\n";
        write("ausi.dat", empty);
    }
    void write(const std::string& name, const std::string& text) const { std::ofstream(dir() / name) << text; }
    void set_windows(const std::string& w) const {
        write("rbs160.geo", "12\n" + w + "\n4He 4He\n2000\n15\nIBM\n0 160\n5\n2 0\n");
    }
    testing::RunResult run(const std::vector<std::string>& args) const { return testing::run_vlk(dir(), args); }
    // The simulation of the truth over all channels, as the measured spectrum (with
    // Poisson noise when `noise`).
    void measure(bool noise) {
        const auto r = run({"ausi", noise ? "0p" : "0", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<Row> rows = fit_file(dir() / "ausf0101.dat");
        ASSERT_EQ(rows.size(), 1024u);
        std::ostringstream data;
        data.precision(9);
        for (std::size_t c = 0; c < rows.size(); ++c) data << c << ' ' << rows[c].fit << '\n';
        write("ausi.dat", data.str());
    }
    // The figure of the fit file by the documented formula, over the windows of the geometry
    // file (pairs of first and last channel), window 1 shifted as the results report says.
    double recomputed(const std::vector<int>& windows) const {
        const std::vector<Row> rows = fit_file(dir() / "ausf0101.dat");
        const Roi roi = roi_line(dir() / "aus01.res");
        const int first = windows[0] + roi.shift;
        double s = 0;
        int n = 0;
        for (std::size_t k = 0; k + 1 < windows.size(); k += 2) {
            for (int c = std::max(first, windows[k]); c <= windows[k + 1]; ++c) {
                const Row& r = rows[static_cast<std::size_t>(c - 1)];
                s += (r.fit - r.data) * (r.fit - r.data) / std::max(r.data, 4.0);
                ++n;
            }
        }
        return s / n;
    }
    double fitted_au() const { return first_number(read_lines(dir() / "aus01.prf").at(1)); }
    const fs::path& dir() const { return scratch_.path(); }

    testing::ScratchDir scratch_{"figure_of_merit"};
};

// Local search of the gold thickness alone, from the profile file (run mode 2).
using testing::kThicknessSearchTcn;

TEST_F(FigureOfMerit, APlateauWindowStartsTheFitAboveTheResolutionTailAndFitsTheTruth) {
    measure(false);
    set_windows("300 1000");
    // sqrt(2 ln 100) sigma of the 15 keV detector is 9.66 channels of 2 keV: the fit starts
    // at least 10 channels in (more where the energy spread at the window's start is wider).
    const auto sim = run(kSimulate);
    ASSERT_EQ(sim.status, 0) << sim.output;
    const Roi roi = roi_line(dir() / "aus01.res");
    EXPECT_EQ(roi.lo, 300);
    EXPECT_EQ(roi.hi, 1000);
    EXPECT_GE(roi.shift, 10);
    EXPECT_LT(roi.shift, 40);
    EXPECT_LT(printed(dir() / "aus01.res", "Partial chisquared "), 0.01);

    // The gold 10 % thick to start with; the search returns to the truth.
    write("vlk.prf", "2\n33 1 0\n50000 0 1\n");
    write("vlk.tcn", kThicknessSearchTcn);
    const auto fit = run({"ausi", "6"});
    ASSERT_EQ(fit.status, 0) << fit.output;
    EXPECT_NEAR(fitted_au(), 30.0, 0.03);
    EXPECT_EQ(roi_line(dir() / "aus01.res").shift, roi.shift);
    EXPECT_LT(printed(dir() / "aus01.res", "Partial chisquared "), 0.01);
}

// The counts that fall into a window from outside it: the resolution tails of the gold
// above a window's last channel and of the silicon below its first. The fit maps the yield
// within the reach of the spread above each window and starts its synthesis low enough that
// its first fitted channel is complete, so whatever channel a window ends on, the search
// from 33e15 Au/cm2 returns to the truth, and at the truth the fit's own figure is the
// written one, at any depth step. (Ending on the gold's peak, 880-922, gave 34.5 and stopped
// before the peak, 880-918, never moved the gold; a window ending on the silicon plateau gave
// 53; a depth step of 200 made the fit's figure at the truth four times the written one.)
TEST_F(FigureOfMerit, AWindowEndingOnCountsFitsTheTruthAndTheFitsFigureIsTheWrittenOne) {
    measure(false);
    struct Case {
        const char* windows;
        const char* start;
        int step;  // depth step xdminx, line 15 of "vlk.tcn"
        // The sweeps' relative tolerance (line 11 of "vlk.tcn"). On the silicon plateau the
        // gold shows only through the shift of the silicon edge: the figure falls to 4e-6 at
        // 29.93, where a sweep gains 0.4 %, and on to 4e-7 at the truth; at 0.005 the search
        // stopped at 29.93 or went on to 30.00 as the simulation's last digits went.
        const char* tolerance = "0.005";
    };
    const Case cases[] = {{"880 922", "33", 100},          {"880 918", "33", 100},  {"600 920", "33", 100},
                          {"300 500", "33", 100, "0.0005"}, {"300 1000", "30", 200}, {"600 922", "30", 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.windows) + " from " + c.start + ", depth step " + std::to_string(c.step));
        set_windows(c.windows);
        write("vlk.prf", std::string("2\n") + c.start + " 1 0\n50000 0 1\n");
        std::string tcn = kThicknessSearchTcn;
        const std::string step_line = "\n100\n20000\n";
        tcn.replace(tcn.find(step_line), step_line.size(), "\n" + std::to_string(c.step) + "\n20000\n");
        const std::string tolerance_line = "\n0.05 0.005\n";
        tcn.replace(tcn.find(tolerance_line), tolerance_line.size(), std::string("\n0.05 ") + c.tolerance + "\n");
        write("vlk.tcn", tcn);
        const auto fit = run({"ausi", "6"});
        ASSERT_EQ(fit.status, 0) << fit.output;
        EXPECT_NEAR(fitted_au(), 30.0, 0.03);
        const double written = printed(dir() / "aus01.res", "Partial chisquared ");
        const double own = printed(dir() / "aus01.res", "Figure of merit of the fit ");
        // Both are near zero here: the data hold nine digits of the simulated truth, and a
        // different depth step than the data's moves the figure a little from 0.
        EXPECT_NEAR(own, written, 1e-3 * written + 1e-6);
    }
}

// Poisson data, two windows (the second not starting before the first fitted channel):
// the local search of option x (which fits the calibration and charge too) prints the
// figure of the spectrum it writes; so does the thickness search of "vlk.tcn", and a
// simulation-only run of the profile it wrote (the only thing it fitted) prints the same
// figure for it.
TEST_F(FigureOfMerit, PrintedFigureIsThatOfTheWrittenSpectrumWhicheverRunWroteIt) {
    measure(true);
    const std::vector<int> windows{300, 600, 650, 1000};
    set_windows("300 600 650 1000");
    write("vlk.prf", "2\n33 1 0\n50000 0 1\n");
    const auto x = run({"ausi", "x", "0", "1", "0", "0", "0"});
    ASSERT_EQ(x.status, 0) << x.output;
    const double after_x = printed(dir() / "aus01.res", "Partial chisquared ");
    EXPECT_NEAR(after_x, recomputed(windows), 2e-4 * after_x);
    // The fit's own figure is named apart.
    EXPECT_GT(printed(dir() / "aus01.res", "Figure of merit of the fit "), 0.0);

    write("vlk.prf", "2\n33 1 0\n50000 0 1\n");
    write("vlk.tcn", kThicknessSearchTcn);
    const auto fit = run({"ausi", "6"});
    ASSERT_EQ(fit.status, 0) << fit.output;
    const double after_fit = printed(dir() / "aus01.res", "Partial chisquared ");
    EXPECT_NEAR(after_fit, recomputed(windows), 2e-4 * after_fit);

    fs::copy_file(dir() / "aus01.prf", dir() / "vlk.prf", fs::copy_options::overwrite_existing);
    const auto sim = run(kSimulate);
    ASSERT_EQ(sim.status, 0) << sim.output;
    const double after_sim = printed(dir() / "aus01.res", "Partial chisquared ");
    EXPECT_NEAR(after_sim, recomputed(windows), 2e-4 * after_sim);
    EXPECT_NEAR(after_sim, after_fit, 2e-4 * after_fit);
    // No "Figure of merit of the fit" in a simulation.
    for (const std::string& l : read_lines(dir() / "aus01.res")) EXPECT_EQ(l.rfind("Figure of merit", 0), std::string::npos);
}

// The annealing of option 1 (the preset's even guess of layers, thicknesses and
// compositions fitted) prints the figure of the spectrum it writes too. Optimised builds
// only (the annealing takes minutes under the sanitizers).
TEST_F(FigureOfMerit, AnnealingPrintsTheFigureOfTheWrittenSpectrum) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build";
#endif
    measure(true);
    set_windows("300 1000");
    const auto fit = run({"ausi", "1", "0", "1", "0", "0", "0"});
    ASSERT_EQ(fit.status, 0) << fit.output;
    const double figure = printed(dir() / "aus01.res", "Partial chisquared ");
    EXPECT_NEAR(figure, recomputed({300, 1000}), 2e-4 * figure);
}

// Two spectra with a figure each: the steel film of examples/pixe measured by RBS and by
// PIXE (the RBS spectrum with Poisson noise), fitted together by the local search from a
// film 6 % thin. Each spectrum's block
// prints the fit's figure as that one spectrum's, which at the fit's end is its written
// figure: a normalised figure multiplied back by the number of spectra, the plain sum of
// the PIXE lines, which nothing divides, as it is (it was printed doubled), and the
// log-damped PIXE figure, which is normalised like a spectrum's. Optimised builds only
// (three joint fits with the X-ray yield engine take half a minute under the sanitizers).
TEST(FigureOfMeritJoint, EachSpectrumOfAJointFitPrintsTheFitsFigureAsItsOwn) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build";
#endif
    const testing::ExampleFolder f("pixe");
    std::ofstream(f.path() / "ibm165.geo")
        << "12\n1 1024\n4He 4He\n2000\n15\nIBM\n0 165\n5\n2 10\nflagvar_co off\nflagvar_of off\nflagvar_ch off\n";
    std::ofstream(f.path() / "rbs.dat") << testing::empty_layout12_data(1024);
    std::ofstream(f.path() / "rbs.spc") << "rbs.dat 5 ibm165 steel\n";
    std::ofstream(f.path() / "vlk.prf") << "2\n850 0.6509 0.1849 0.1156 0.0145 0.0182 0.0158 0\n50000 0 0 0 0 0 0 1\n";
    const auto truth = f.run({"rbs", "0p", "0", "1", "0", "0", "0"});
    ASSERT_EQ(truth.status, 0) << truth.output;
    {
        const std::vector<double> counts = testing::simulated_counts(f.path() / "rbsf0101.dat");
        ASSERT_EQ(counts.size(), 1024u);
        std::ofstream data(f.path() / "rbs.dat");
        data.precision(9);
        for (std::size_t c = 0; c < counts.size(); ++c) data << c << ' ' << (c == 0 ? 1000.0 : counts[c]) << '\n';
    }
    std::ofstream(f.path() / "both.spc") << "rbs.dat 5 ibm165 steel\nsteel.gup 1.0 pixe45\n";
    const std::vector<std::vector<std::string>> forms{{}, {"n", "1", "3"}, {"n", "0"}};
    for (const std::vector<std::string>& form : forms) {
        SCOPED_TRACE(form.empty() ? std::string("plain, normalised") : form.size() == 3 ? "log-damped" : "not normalised");
        std::ofstream(f.path() / "vlk.prf") << "2\n800 0.6509 0.1849 0.1156 0.0145 0.0182 0.0158 0\n50000 0 0 0 0 0 0 1\n";
        std::vector<std::string> args{"both", "x", "0", "1", "0", "0", "0"};
        args.insert(args.end(), form.begin(), form.end());
        const auto fit = f.run(args);
        ASSERT_EQ(fit.status, 0) << fit.output;
        std::vector<double> written, own;
        for (const std::string& l : read_lines(f.path() / "bot01.res")) {
            if (l.rfind("Partial chisquared ", 0) == 0) written.push_back(std::stod(l.substr(19)));
            if (l.rfind("Figure of merit of the fit ", 0) == 0) own.push_back(std::stod(l.substr(27)));
        }
        ASSERT_EQ(written.size(), 2u);
        ASSERT_EQ(own.size(), 2u);
        EXPECT_GT(written[1], 0.0);  // the PIXE lines are off: the film is not quite 850
        for (std::size_t g = 0; g < 2; ++g) EXPECT_NEAR(own[g], written[g], 2e-3 * written[g]) << "spectrum " << g + 1;
    }
}

}  // namespace
}  // namespace vlk
