// Fits of the detector resolution in whole runs: a resolution with a term proportional to
// the detected energy, its constant term fitted (or both), gives a fitted state whose run
// scores the fit's figure, and a state that fits the data as the truth does. 100e15 at/cm2
// Au on Si, 2000 keV 4He, 4 keV per channel, window 100-500, data simulated with noise at a
// FWHM of 15 keV and no energy term.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/example_run.h"
#include "support/file_lines.h"
#include "support/run_vlk.h"
#include "support/scratch_dir.h"

namespace vlk::resolution_fit_run {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

// The sample's files in `dir` with line 5 as given and the data `data` (layout 12).
void sample(const fs::path& dir, const std::string& line5, const std::string& data) {
    fs::create_directories(dir);
    write(dir / "au.spc", "au.dat 10 g au\n");
    write(dir / "au.str", "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n");
    write(dir / "vlk.prf", "2\n100 1 0\n20000 0 1\n");
    write(dir / "au.dat", data);
    write(dir / "g.geo", "12\n100 500\n4He 4He\n2000\n" + line5 +
                             "\nIBM\n10 165\n3\n4 0\nflagvar_co off\nflagvar_of off\nflagvar_ch off\n");
}

// Local search from the profile, only the experiment parameters the geometry file marks.
constexpr const char* kMarkedOnlyTcn =
    "2\n0 0.05\n0 25\n0 0\n0 0.25\n0 0.5\n"
    "0.9\n0.2 0.5\n15 10\n50000\n0.05 0.005\n10\n0.1\n1.0\n"
    "100\n20000\n20\n0\n1\n0\n0\n0\n2000\n0\n0\n0\n0\n0\n";

std::string res_line(const fs::path& res, const std::string& label) {
    for (const std::string& l : testing::read_lines(res))
        if (l.rfind(label, 0) == 0) return l.substr(label.size());
    ADD_FAILURE() << "no \"" << label << "\" in " << res;
    return "0";
}

double figure(const fs::path& res) { return std::stod(res_line(res, "Partial chisquared ")); }

// The resolution the results file prints, "Detector FWHM <f>[<+/-a> E_det] keV, ...", as
// line 5 reads it.
std::string printed_resolution(const fs::path& res) {
    const std::string text = res_line(res, "Detector FWHM ");
    std::size_t used = 0;
    const double f = std::stod(text, &used);
    double a = 0;
    if (text.find("E_det") != std::string::npos) a = std::stod(text.substr(used));
    char line[64];
    std::snprintf(line, sizeof line, "%.5g %.5g", f, a);
    return line;
}

// Before, a move of the constant term beside an energy term changed every row of the spread
// tables by f^2 - f0^2: from `15 0.002 5 0` the fit ran into its limit, 10 + 0.002 E, on
// tables as wide as the data's, and a run of that state scored four times the truth's figure.
// (The fit's figure and a run's differ by up to 0.8 % here: the cross-section and stopping
// grids reach 2 FWHM above the beam energy, at line 5's FWHM, the start's in the fit.)
TEST(ResolutionFitRun, ConstantTermBesideAnEnergyTermFitsAndARunOfItsStateGivesItsFigure) {
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    testing::ScratchDir scratch("resolution_fit");
    const fs::path truth = scratch.path() / "truth";
    sample(truth, "15", testing::empty_layout12_data(600));
    auto r = testing::run_vlk(truth, {"au", "0p", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string data = testing::simulated_counts_as_data(truth / "auf0101.dat", 1000);

    // The truth's figure on these data.
    const fs::path at_truth = scratch.path() / "at_truth";
    sample(at_truth, "15", data);
    r = testing::run_vlk(at_truth, {"au", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    const double truth_figure = figure(at_truth / "au01.res");

    // Each fitted state scores within `within` times the truth's figure (before: 4.08, 1.12 and
    // 1.15 times; a resolution of 10 + 0.002 E and more cannot follow one of 15 keV as well).
    const struct {
        const char* line5;
        double within;
    } cases[] = {{"15 0.002 5 0", 1.2}, {"15 -0.001 5 0", 1.08}, {"15 0.001 5 0.002", 1.08}};
    for (const auto& c : cases) {
        const char* line5 = c.line5;
        SCOPED_TRACE(line5);
        const fs::path fit = scratch.path() / "fit", run = scratch.path() / "run";
        fs::remove_all(fit);
        fs::remove_all(run);
        sample(fit, line5, data);
        write(fit / "vlk.tcn", kMarkedOnlyTcn);
        r = testing::run_vlk(fit, {"au", "6", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        const std::string state = printed_resolution(fit / "au01.res");
        sample(run, state, data);
        fs::copy_file(fit / "au01.prf", run / "vlk.prf", fs::copy_options::overwrite_existing);
        r = testing::run_vlk(run, {"au", "0", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << state << "\n" << r.output;
        const double fitted = figure(fit / "au01.res"), run_figure = figure(run / "au01.res");
        EXPECT_NEAR(fitted / run_figure, 1, 0.015) << state << ": the fit " << fitted << ", a run " << run_figure;
        EXPECT_LT(run_figure, c.within * truth_figure) << state << ": the truth scores " << truth_figure;
    }
}

}  // namespace
}  // namespace vlk::resolution_fit_run
