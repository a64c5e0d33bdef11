// Whole runs of a sample and of the same sample cut at the depth its results file names: the
// simulated counts of the fitted channels must agree to 1e-4, as nothing below that depth
// reaches them. Two samples in which the material below the depth once moved the
// window: a rough interface above the substrate (roughness model 4, 300e15 at/cm2, whose
// spread faded across the whole substrate and carried particles from below the depth the
// straggling alone sees), and hydrogen recoils behind a Mylar foil that stops the deeper ones
// (the foil stretches their energies, and the counts of a channel followed where the grid's
// slab boundaries fell); and a film on a substrate with double scattering, whose background
// once made the result files count the whole sample: its twice-scattered particles reach the
// window from deeper than the once-scattered ones, and no deeper than the depth named. Behind a
// thick dead layer that brings the silicon of an oxide down to the window's first channel,
// the depth follows the silicon's own energy spread, not the far wider one the gold's
// particles would have were gold there at the depth they would come from (which put the
// depth at 881e15 at/cm2), and from the first channel the fit compares, which the low-energy
// shift of the window puts 14 channels (28 keV) above the window's first (from the window's
// first channel the depth was twice as deep, and cut at 0.7 of it the fitted channels lost
// 1e-6). With double scattering the depth is where the background's counts from below
// fall to 1e-5 of the fitted channels' counts (any count of it once put the depth under a
// gold film at 14,400 and behind the dead layer at 13,900, where cutting the sample at
// 0.5 of it changed nothing): cut at 0.7 of the depth the fitted channels lose more than
// 1e-5. The counts compared are those of the fitted channels: the window from its first
// channel moved up by the shift the results file names.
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
namespace cut_identity_run {

namespace fs = std::filesystem;

struct Sample {
    const char* what;
    const char* structure;  // the structure file
    const char* geometry;   // the geometry file
    // The profile with `@` for the thickness of the layer across the depth, whose top lies at
    // `top` (1e15 at/cm2).
    const char* profile;
    double whole;
    double top;
    int lo, hi;  // the fitting window
    // What the window loses at least when cut at `shallower` times the depth (0: not
    // checked).
    double shallower_loss = 2e-4;
    double deepest = 0.0;  // the depth named lies above it (0: not checked)
    double shallower = 0.9;
    double keeps = 1e-4;  // the window cut at the depth keeps its counts to this
};

const std::vector<Sample>& samples() {
    static const std::vector<Sample> s = {
        {"interfacial roughness above the substrate",
         "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\nrough\n4 0 0\n0 0\n0 0\n0 0\n",
         "12\n400 1024\n4He 4He\n2000\n10\nCornell\n0 165\n5\n2.0 0.0\n",
         "3\n100 1 0 0\n2000 0 1 300\n@ 0 1 0\n", 100000.0, 2100.0, 400, 1024},
        {"hydrogen recoils behind a foil that stops the deeper ones",
         "1 100000\n2\n1H\n0 0\n0 0\nSi\n0 0\nS\n",
         "12\n20 1024\n4He 1H\n2000\n18\nG\n75 30 75\n5\n2.0 0.0\nfoil 150000\nC 10 H 8 O 4\n",
         "2\n@ 0.1 0.9\n100000 0 1\n", 20000.0, 0.0, 20, 1024, 2e-4, 0.0, 0.8},
        {"double scattering under a gold film",
         "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n",
         "12\n200 1024\n4He 4He\n2000\n10\nIBM\n0 165\n5\n2.0 0.0\nds normal\n",
         "2\n100 1 0\n@ 0 1\n", 100000.0, 100.0, 200, 1024, 1e-5, 0.0, 0.7},
        {"double scattering behind a thick dead layer",
         "1 100000\n2\nAu\n0 0\n0 0\nSiO2\n0 0\n0 0\nS\n",
         "12\n251 1024\n4He 4He\n3035\n20\nCornell\n0 160\n70\n2.01 7.99\ndead 20000\nSi 1\nds normal\n",
         "2\n40 1 0\n@ 0 1\n", 6000.0, 40.0, 251, 1024, 1e-5, 0.0, 0.7},
        {"silicon of an oxide behind a thick dead layer",
         "1 100000\n2\nAu\n0 0\n0 0\nSiO2\n0 0\n0 0\nS\n",
         "12\n251 1024\n4He 4He\n3035\n20\nCornell\n0 160\n70\n2.01 7.99\ndead 20000\nSi 1\n",
         "2\n40 1 0\n@ 0 1\n", 6000.0, 40.0, 251, 1024, 1e-4, 450.0, 0.7, 1e-5},
    };
    return s;
}

// The profile with its cut layer's thickness (the '@') written out.
std::string with_thickness(std::string profile, double thick) {
    std::ostringstream t;
    t.precision(9);
    t << thick;
    profile.replace(profile.find('@'), 1, t.str());
    return profile;
}

class CutIdentityRun : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1); }

    // Runs the sample with the layer across the depth `thick` thick; the simulated counts of
    // the fitted channels (the fit file's third column from channel `first`, or from the
    // first channel the fit compares when `first` is 0), the depth the results file names (0
    // when none) and that first channel.
    struct Run {
        double counts = 0.0;
        double depth = 0.0;
        int first = 0;
    };
    Run run(const Sample& s, double thick, int first = 0) const {
        write("s.str", s.structure);
        write("s.geo", s.geometry);
        write("vlk.prf", with_thickness(s.profile, thick));
        write("s.dat", testing::empty_layout12_data(1024));
        write("c.spc", "s.dat 3.2 s s\n");
        const testing::RunResult r = testing::run_vlk(dir(), {"c", "0", "0", "1", "0", "0", "0"});
        EXPECT_EQ(r.status, 0) << r.output;
        const std::vector<std::string> res = testing::read_lines(dir() / "c01.res");
        Run out;
        out.first = first > 0 ? first : s.lo + window_shift(res);
        for (const std::string& line : testing::read_lines(dir() / "cf0101.dat")) {
            std::istringstream words(line);
            int channel = 0;
            double data_counts = 0, simulated = 0;
            if (words >> channel >> data_counts >> simulated && channel >= out.first && channel <= s.hi)
                out.counts += simulated;
        }
        const std::vector<double> depth = testing::numbers_after(res, testing::kReachLabel);
        out.depth = depth.empty() ? 0.0 : depth[0];
        return out;
    }

    // The low-energy shift of the window on the results file's "ROI= lo+shift:hi".
    static int window_shift(const std::vector<std::string>& res) {
        for (const std::string& l : res) {
            const std::size_t roi = l.find("ROI=");
            const std::size_t plus = l.find('+', roi);
            if (roi != std::string::npos && plus != std::string::npos) return std::stoi(l.substr(plus + 1));
        }
        ADD_FAILURE() << "no ROI line";
        return 0;
    }

    void write(const std::string& name, const std::string& text) const { std::ofstream(dir() / name) << text; }
    const fs::path& dir() const { return scratch_.path(); }

    testing::ScratchDir scratch_{"cut_identity"};
};

TEST_F(CutIdentityRun, CutAtThePrintedDepthTheWindowKeepsItsCounts) {
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.what);
        const Run whole = run(s, s.whole);
        const double counts = whole.counts;
        const double depth = whole.depth;
        ASSERT_GT(counts, 1000.0);
        ASSERT_GT(depth, s.top + 100.0);
        ASSERT_LT(depth, s.top + s.whole);
        if (s.deepest > 0.0) {
            EXPECT_LT(depth, s.deepest);
        }
        const double cut = run(s, depth - s.top, whole.first).counts;
        EXPECT_NEAR(cut / counts, 1.0, s.keeps) << "cut at " << depth;
        // Shallower the fitted channels lose what lay there.
        if (s.shallower_loss > 0.0) {
            const double at = s.shallower * depth;
            const double above = run(s, at - s.top, whole.first).counts;
            EXPECT_LT(above / counts, 1.0 - s.shallower_loss) << "cut at " << at;
        }
    }
}

// A sample cut below the depth its results file names keeps the low-energy shift of its
// window, its figure and the counts of its fitted channels (to 1e-5): the shift follows the
// kernels of the fitted channels, not the wider ones of deposits from deeper that land
// below them. Hydrogen recoils behind a Mylar foil (zero data, 2 keV per channel from 0,
// window from channel 20) once had the shift 37 whole and 36 cut at 1.02 of the depth (the
// hydrogen between 1.02 and 1.09 of it set the shift), and the figure 8.970 against 8.984.
// The cut layer keeps the substrate under it: a sample of one layer is cut into slabs of
// the whole step, not the half its first layer takes among others, which moves the counts
// by 2e-5.
TEST_F(CutIdentityRun, CutBelowThePrintedDepthTheShiftAndTheFigureStay) {
    struct Case {
        const char* what;
        const char* structure;
        const char* geometry;
        const char* profile;  // `@`: the thickness of the layer cut
        double whole, top;
        double below;  // where the cut lies, as a share of the depth named below its top
    };
    const std::vector<Case> cases = {
        {"hydrogen recoils behind a foil", "1 100000\n2\nH\n0 0\n0 0\nSi\n0 0\nS\n",
         "6\n20 1024\n4He H\n2000\n15\nGeneral\n75 30 75\n1\n2.0 0.0\nfoil 100000\nH 8 C 10 O 4\n",
         "2\n@ 0.1 0.9\n100000 0 1\n", 20000.0, 0.0, 1.02},
        {"backscattering from a film on its substrate", "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n",
         "6\n300 1024\n4He 4He\n2000\n15\nIBM\n0 165\n1\n2.0 0.0\n", "2\n100 1 0\n@ 0 1\n", 100000.0, 100.0,
         1.1},
    };
    struct Seen {
        double counts = 0.0, depth = 0.0;
        int shift = -1;
        std::string figure;
    };
    auto run_case = [&](const Case& c, double thick) {
        write("s.str", c.structure);
        write("s.geo", c.geometry);
        write("vlk.prf", with_thickness(c.profile, thick));
        std::string zeros;
        for (int i = 0; i < 1024; ++i) zeros += "0\n";
        write("s.dat", zeros);
        write("c.spc", "s.dat 1.602177 s s\n");
        const testing::RunResult r = testing::run_vlk(dir(), {"c", "0", "0", "1", "0", "0", "0"});
        EXPECT_EQ(r.status, 0) << r.output;
        const std::vector<std::string> res = testing::read_lines(dir() / "c01.res");
        Seen seen;
        seen.shift = window_shift(res);
        for (const std::string& l : res)
            if (l.rfind("Partial chisquared", 0) == 0) seen.figure = l;
        const int lo = std::stoi(std::string(c.geometry).substr(2)) + seen.shift;
        for (const std::string& line : testing::read_lines(dir() / "cf0101.dat")) {
            std::istringstream words(line);
            int channel = 0;
            double data_counts = 0, simulated = 0;
            if (words >> channel >> data_counts >> simulated && channel >= lo) seen.counts += simulated;
        }
        const std::vector<double> depth = testing::numbers_after(res, testing::kReachLabel);
        seen.depth = depth.empty() ? 0.0 : depth[0];
        return seen;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Seen whole = run_case(c, c.whole);
        ASSERT_GT(whole.depth, c.top);
        ASSERT_GT(whole.counts, 100.0);
        const Seen cut = run_case(c, c.below * whole.depth - c.top);
        EXPECT_EQ(cut.shift, whole.shift);
        EXPECT_EQ(cut.figure, whole.figure);
        EXPECT_NEAR(cut.counts / whole.counts, 1.0, 1e-5);
        EXPECT_NEAR(cut.depth, whole.depth, 1e-4 * whole.depth);
    }
}

// The shift does not follow where the slabs of a layer below the printed depth fall, nor do
// the figures. 650e15 at/cm2 HfO2 on 10 SiO2 on Si (2000 keV 4He at 165 degrees, window
// 50-980, 2 keV per channel) against a measurement simulated with double scattering and
// Poisson noise: the Si cut so that the sample ends at 1.00 to 1.30 of the depth named.
// Every deposit into the windows now notes its own kernel's width; the shift was worked out
// from the widths of the kernels built alone, and which deposits rebuilt theirs (a width
// 0.2 % away from the last) followed the cut layer's slabs: at IBM 60 165 without double
// scattering in the fit the shift went from 18 to 17 at 1.01, 1.02, 1.18, 1.19 and 1.21 of
// the depth, and the partial chi-squared up by 2.2 %. With double scattering in the fit too,
// cut at 1.0 and 1.3 of its deeper depth, the shift went to 17 as well.
// The double-scattering background of the part the cut keeps stays: its first-event slabs
// are steps from each layer's top, not the layer cut into equal slabs, which moved every
// slab of the Si with its bottom; at IBM 7 165 the background then moved by up to 7.6e-3 of
// the counts of a channel of 10 counts or more (1.7 % of those of channels 576-579, which
// hold fewer) and by 6.8e-3 in sum, and the partial chi-squared by up to +9.5e-3. What still moves the partial chi-squared is the depth
// grid of the single scattering (without double scattering as well): the cut layer's slabs
// are cut anew, and some channels of the Si continuum above the depth (68-83) move by up to
// 5e-3, which at near-normal incidence moves the partial by up to 7.5e-3.
TEST_F(CutIdentityRun, CutAnywhereBelowThePrintedDepthTheShiftAndThePartialStay) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "whole runs of the optimised build";
#endif
    write("hfo.spc", "hfo.dat 10 ibm hfo\n");
    write("hfo.str", "1 100000\n3\nHf\n0 0\n0 0\nO\n0 0\n0 0\nSi\n0 0\nS\n");
    auto geometry = [&](const std::string& tilt, const std::string& ds) {
        write("ibm.geo", "12\n50 980\n4He 4He\n2000\n15\nIBM\n" + tilt + " 165\n3\n2 0\n" + ds +
                             "flagvar_co off\nflagvar_of off\nflagvar_ch off\n");
    };
    auto profile = [&](double si) { write("vlk.prf", with_thickness("3\n650 1 2 0\n10 0 2 1\n@ 0 0 1\n", si)); };
    struct Seen {
        int shift = -1;
        double partial = 0.0, depth = 0.0, fitted = 0.0;
        std::vector<double> counts, background;  // by channel from 1: the simulation, its ds part
    };
    auto run_si = [&](double si) {
        profile(si);
        const testing::RunResult r = testing::run_vlk(dir(), {"hfo", "0", "0", "1", "0", "0", "0"});
        EXPECT_EQ(r.status, 0) << r.output;
        const std::vector<std::string> res = testing::read_lines(dir() / "hfo01.res");
        Seen seen;
        seen.shift = window_shift(res);
        const std::vector<double> partial = testing::numbers_after(res, "Partial chisquared ");
        seen.partial = partial.empty() ? 0.0 : partial[0];
        const std::vector<double> depth = testing::numbers_after(res, testing::kReachLabel);
        seen.depth = depth.empty() ? 0.0 : depth[0];
        for (const std::string& line : testing::read_lines(dir() / "hfof0101.dat")) {
            std::istringstream words(line);
            int channel = 0;
            double data_counts = 0, simulated = 0;
            if (!(words >> channel >> data_counts >> simulated)) continue;
            seen.counts.push_back(simulated);
            if (channel >= 50 + seen.shift && channel <= 980) seen.fitted += simulated;
        }
        // The partial spectra: channel, the three elements, then the double-scattering
        // background (no column without it).
        for (const std::string& line : testing::read_lines(dir() / "hfox0101.dat")) {
            std::istringstream words(line);
            int channel = 0;
            double hf = 0, o = 0, si_counts = 0, ds = 0;
            if (words >> channel >> hf >> o >> si_counts) {
                if (!(words >> ds)) ds = 0.0;
                seen.background.push_back(ds);
            }
        }
        return seen;
    };

    constexpr double kAbove = 660.0;  // the HfO2 and SiO2 above the Si
    struct Series {
        const char* what;
        const char* tilt;
        const char* ds;
        std::vector<double> ends;  // where the cut sample ends, as shares of the depth named
        double partial;            // the partial chi-squared stays within this share
    };
    const std::vector<Series> series = {
        {"tilted, no double scattering", "60", "", {1.0, 1.01, 1.02, 1.05, 1.18, 1.19, 1.21, 1.3}, 3e-3},
        {"tilted, double scattering in the fit", "60", "ds normal\n", {1.0, 1.3}, 3e-3},
        {"near normal incidence, no double scattering", "7", "", {1.0, 1.01, 1.3}, 6e-3},
        {"near normal incidence, double scattering in the fit", "7", "ds normal\n", {1.0, 1.01, 1.02, 1.3}, 1e-2},
    };
    std::string measured_tilt;
    for (const Series& s : series) {
        SCOPED_TRACE(s.what);
        if (measured_tilt != s.tilt) {
            // The measurement: the truth with double scattering and Poisson noise.
            write("hfo.dat", testing::empty_layout12_data(1024));
            geometry(s.tilt, "ds normal\n");
            profile(20000.0);
            const testing::RunResult truth = testing::run_vlk(dir(), {"hfo", "0p", "0", "1", "0", "0", "0"});
            ASSERT_EQ(truth.status, 0) << truth.output;
            write("hfo.dat", testing::simulated_counts_as_data(dir() / "hfof0101.dat", 1000));
            measured_tilt = s.tilt;
        }
        geometry(s.tilt, s.ds);
        const Seen whole = run_si(20000.0);
        ASSERT_GT(whole.shift, 3);
        ASSERT_GT(whole.partial, 0.5);
        ASSERT_GT(whole.depth, kAbove + 1000.0);
        ASSERT_GT(whole.fitted, 1e5);
        for (const double end : s.ends) {
            SCOPED_TRACE("ends at " + std::to_string(end) + " of the depth");
            const Seen cut = run_si(end * whole.depth - kAbove);
            EXPECT_EQ(cut.shift, whole.shift);
            EXPECT_NEAR(cut.partial / whole.partial, 1.0, s.partial);
            EXPECT_NEAR(cut.fitted / whole.fitted, 1.0, 1e-4);
            // The background of the fitted channels: each within 1e-3 of the channel's counts
            // (a channel of 10 counts or more), and in sum within 1e-5 of the fitted channels'
            // counts, what the depth named lets the material below it bring.
            ASSERT_EQ(cut.background.size(), whole.background.size());
            ASSERT_EQ(cut.counts.size(), whole.counts.size());
            double before = 0.0, after = 0.0;
            for (std::size_t c = 50 + static_cast<std::size_t>(whole.shift) - 1;
                 c < std::min<std::size_t>(980, whole.counts.size()); ++c) {
                before += whole.background[c];
                after += cut.background[c];
                if (whole.counts[c] >= 10.0) {
                    EXPECT_NEAR(cut.background[c], whole.background[c], 1e-3 * whole.counts[c]) << "channel " << c + 1;
                }
            }
            EXPECT_NEAR(after, before, 1e-5 * whole.fitted);
        }
    }
}

}  // namespace cut_identity_run
}  // namespace vlk
