// Whole runs on a synthetic measurement of HfO2 650e15 at/cm2 on SiO2 10 on Si 20,000 (the
// substrate), 2000 keV 4He, IBM 7/165 degrees, 15 keV FWHM, 3 msr, 10 uC, 2 keV per channel
// from 10 keV, window 50-980, calibration and charge held. The window sees some 10,300e15
// at/cm2 deep: the depth grid goes down further, to where the Si particles fall below the
// window's lowest channels. At the smallest thickness step (vlk.tcn line 15 at 3) the 2000
// slabs of line 23 at the step would end near 6,000: the grid must still reach the depth,
// and the simulation of the truth must be that of the default step.
#include <gtest/gtest.h>

#include <cstddef>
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
namespace thickness_step_grid_run {

namespace fs = std::filesystem;
using testing::numbers_after;
using testing::read_lines;

constexpr const char* kStructure = "1 100000\n3\nHfO2\n0 0\n0 0\nSiO2\n0 0\n0 0\nSi\n0 0\nS\n";
constexpr const char* kTruth = "3\n650 1 0 0\n10 0 1 0\n20000 0 0 1\n";
constexpr const char* kGeometry =
    "12\n50 980\n4He 4He\n2000\n15\nIBM\n7 165\n3\n2 10\nflagvar_co off\nflagvar_of off\nflagvar_ch off\n";

// vlk.tcn as running.md shows it, simulating only, with the smallest thickness step `step`.
std::string tcn(int step) {
    std::ostringstream t;
    t << "-1\n1 0.05\n1 25\n0 0.5\n1 0.25\n1 0.5\n0.9\n0.28 0.52\n75 200\n100000\n0.05 0.005\n0.1\n0.125\n1.0\n"
      << step << "\n20000\n20\n0\n1\n0\n0\n0\n";
    return t.str();
}

// The Si column (the fourth) of a partial-spectra file, channel by channel from channel 1.
std::vector<double> si_counts(const fs::path& file) {
    std::vector<double> si;
    for (const std::string& l : read_lines(file)) {
        std::istringstream w(l);
        int channel = 0;
        double hf = 0, o = 0, s = 0;
        if (w >> channel >> hf >> o >> s && channel == static_cast<int>(si.size()) + 1) si.push_back(s);
    }
    return si;
}

// The double-scattering background (keV -> counts) of a background file, summed over the
// channels whose upper edge (2 keV per channel from 10 keV) lies in [lo, hi).
double background_between(const fs::path& file, double lo, double hi) {
    double sum = 0;
    for (const std::string& l : read_lines(file)) {
        std::istringstream w(l);
        int channel = 0;
        double counts = 0;
        if (!(w >> channel >> counts)) continue;
        const double e = 2.0 * channel + 10.0;
        if (e >= lo && e < hi) sum += counts;
    }
    return sum;
}

struct Simulated {
    double figure = 0;
    std::vector<double> si;
    std::vector<double> background;  // over the energy bands of kBands
    std::string output;
};

// Bands of detected energy (keV) of the background, and how far apart two steps may put it.
struct Band {
    double lo, hi, tolerance;
};
constexpr Band kBands[] = {{50, 100, 0.05}, {100, 200, 0.05}, {200, 400, 0.05}, {400, 800, 0.05}, {800, 1200, 0.08}};

class ThicknessStepGridRun : public ::testing::Test {
protected:
    // The measurement: the truth simulated with Poisson noise at the default step, written as
    // a data file of layout 12; `keywords` go on the geometry's keyword lines.
    void measure(const std::string& keywords) {
        ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
        write("f.spc", "data.dat 10 ibm f\n");
        write("f.str", kStructure);
        write("ibm.geo", std::string(kGeometry) + keywords);
        write("vlk.prf", kTruth);
        write("iseed", "1 2\n");
        write("data.dat", testing::empty_layout12_data(1024));
        fs::remove(dir() / "vlk.tcn");
        const testing::RunResult sim = testing::run_vlk(dir(), {"f", "0p", "0", "1", "0", "0", "0"});
        ASSERT_EQ(sim.status, 0) << sim.output;
        write("data.dat", testing::simulated_counts_as_data(dir() / "ff0101.dat", 1000));
    }

    // The truth simulated against the measurement with line 15 at `step`.
    Simulated simulate(int step) {
        write("vlk.tcn", tcn(step));
        for (const char* f : {"f01.res", "fx0101.dat", "fd0101.dat"}) fs::remove(dir() / f);
        const testing::RunResult r = testing::run_vlk(dir(), {"f", "6", "0", "1", "0", "0", "0"});
        Simulated s;
        s.output = r.output;
        EXPECT_EQ(r.status, 0) << r.output;
        const std::vector<double> x = numbers_after(read_lines(dir() / "f01.res"), "Partial chisquared ");
        if (!x.empty()) s.figure = x[0];
        s.si = si_counts(dir() / "fx0101.dat");
        if (fs::exists(dir() / "fd0101.dat"))
            for (const Band& b : kBands) s.background.push_back(background_between(dir() / "fd0101.dat", b.lo, b.hi));
        return s;
    }

    // Line 15 at 3 and 10 scores the truth as line 15 at 100 does, its Si signal reaches down
    // into the window's first channel as at 100, no grid says it ends short, and the
    // background (when there is one) agrees band by band.
    void expect_steps_agree() {
        const Simulated ref = simulate(100);
        ASSERT_GT(ref.figure, 0.0);
        ASSERT_GE(ref.si.size(), 50u);
        ASSERT_GT(ref.si[49], 0.0);
        for (const int step : {3, 10}) {
            SCOPED_TRACE("line 15 at " + std::to_string(step));
            const Simulated s = simulate(step);
            EXPECT_NEAR(s.figure, ref.figure, 0.1 * ref.figure);
            ASSERT_GE(s.si.size(), 50u);
            EXPECT_NEAR(s.si[49], ref.si[49], 0.05 * ref.si[49]);
            EXPECT_EQ(s.output.find("grid ends"), std::string::npos) << s.output;
            ASSERT_EQ(s.background.size(), ref.background.size());
            for (std::size_t i = 0; i < s.background.size(); ++i) {
                SCOPED_TRACE("background from " + std::to_string(static_cast<int>(kBands[i].lo)) + " keV");
                ASSERT_GT(ref.background[i], 0.0);
                EXPECT_NEAR(s.background[i], ref.background[i], kBands[i].tolerance * ref.background[i]);
            }
        }
    }

    void write(const std::string& name, const std::string& text) const { std::ofstream(dir() / name) << text; }
    const fs::path& dir() const { return scratch_.path(); }

    testing::ScratchDir scratch_{"thickness_step_grid"};
};

TEST_F(ThicknessStepGridRun, SmallestStepSimulatesAsTheDefaultStep) {
    measure("");
    expect_steps_agree();
}

// The double-scattering background too ("ds normal" in the measurement and the runs): its
// first-event grid, its paths and the exit energies of its second events converge with the
// step rather than losing the deep paths as the slabs get thinner.
TEST_F(ThicknessStepGridRun, SmallestStepSimulatesTheDoubleScatteringAsTheDefaultStep) {
    measure("ds normal\n");
    expect_steps_agree();
}

}  // namespace thickness_step_grid_run
}  // namespace vlk
