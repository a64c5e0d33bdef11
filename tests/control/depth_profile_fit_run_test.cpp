// A measured depth profile cannot be fitted by moving the profile off its data. 53 points of
// Au from 0 to 1300 nm, written in per cent where the simulated signal (concentration times
// a sensitivity of 1) stays below 1: a unit slip that no layer model explains. Five layers
// of Au in Si, 450 nm in all, on Si; the local search fits the depth offset among the rest.
// On the logarithmic layout the points beyond the profile's reach have no simulated
// logarithm: counted as adding nothing, they let the search move the offset by 600 nm, put
// every point into the Au-free substrate and print the figure 0 with no simulated point
// left. They now weigh as misfits. On the linear layout a point without signal is a misfit
// of its own (0 against the data), as it always was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_lines.h"
#include "support/run_vlk.h"
#include "support/scratch_dir.h"

namespace vlk::depth_profile_fit_run {
namespace {

namespace fs = std::filesystem;

void write_sample(const fs::path& dir, int layout) {
    std::ofstream(dir / "ausi.spc") << "au.dat 1.0 sims ausi\n";
    std::ofstream(dir / "sims.geo") << layout << "\n1 53\nCs Au\n1000\n10 0\nIBM\n0 165\n1\n1 0\n";
    std::ofstream(dir / "ausi.str") << "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n";
    std::ofstream(dir / "vlk.prf") << "6\n500 0.9 0.1\n500 0.7 0.3\n500 0.5 0.5\n500 0.3 0.7\n500 0.1 0.9\n"
                                      "50000 0 1\n";
    // Au in per cent: 90, 70, 50, 30 and 10 % in steps of about 260 nm, 0.05 % below.
    std::ofstream d(dir / "au.dat");
    const double bottoms[] = {258, 525, 800, 1085, 1380};
    const double percent[] = {90, 70, 50, 30, 10};
    for (int k = 0; k < 53; ++k) {
        double v = 0.05;
        for (int i = 4; i >= 0; --i)
            if (25 * k < bottoms[i]) v = percent[i];
        d << 25 * k << ' ' << v << '\n';
    }
}

// The figure printed on the "Partial chisquared" line; -1 when there is none.
double partial_chisquared(const fs::path& res) {
    for (const std::string& l : testing::read_lines(res)) {
        if (l.rfind("Partial chisquared ", 0) == 0) return std::stod(l.substr(19));
    }
    return -1;
}

// Points of the fit file with a simulated value (three columns).
int simulated_points(const fs::path& fit) {
    int n = 0;
    for (const std::string& l : testing::read_lines(fit)) {
        std::istringstream w(l);
        double x = 0, d = 0, s = 0;
        if (w >> x >> d >> s) ++n;
    }
    return n;
}

TEST(DepthProfileFit, SearchDoesNotEmptyThePointsToReachAFigureOfZero) {
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    struct Case {
        int layout;
        double least_figure;  // the figure never falls below it
    };
    // Logarithmic: 31 points beyond 450 nm of Au weigh (ln d + 103.3)^2 / (ln 2)^2 each, some
    // 1.5e4 a point. Linear: (0.9 - 90)^2 / 90 and the like, about 50 a point.
    for (const Case& c : {Case{33, 1e3}, Case{34, 10}}) {
        SCOPED_TRACE(c.layout);
        testing::ScratchDir dir("depth_profile_fit");
        write_sample(dir.path(), c.layout);
        const auto r = testing::run_vlk(dir.path(), {"ausi", "x", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_GT(partial_chisquared(dir.path() / "aus01.res"), c.least_figure);
        EXPECT_GE(simulated_points(dir.path() / "ausf0101.dat"), 15);
    }
}

// A window narrower than the shift at its start (the RBS example's window 201-210, shift 18
// channels) compares nothing: the results file says so instead of printing 0, and the local
// search, which has no figure to lower, ends after one sweep instead of running its 100.
TEST(FigureOverNoPoint, IsNotPrintedAsAFitAndEndsTheSearch) {
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    testing::ScratchDir dir("no_point");
    fs::copy(fs::path(VLK_SOURCE_DIR) / "examples" / "rbs", dir.path(), fs::copy_options::recursive);
    std::vector<std::string> geo = testing::read_lines(dir.path() / "rbs160.geo");
    geo[1] = "201 210";
    {
        std::ofstream out(dir.path() / "rbs160.geo");
        for (const std::string& l : geo) out << l << '\n';
    }
    const auto r = testing::run_vlk(dir.path(), {"ausio2si", "x", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> res = testing::read_lines(dir.path() / "aus01.res");
    const auto has = [&](const std::string& l) { return std::find(res.begin(), res.end(), l) != res.end(); };
    EXPECT_TRUE(has("Partial chisquared: none, no point of the fitting windows compared"));
    EXPECT_TRUE(has("Figure of merit of the fit: none, no point compared"));
    int sweeps = 0;
    for (const std::string& l : r.lines()) sweeps += l.rfind(" X2 = ", 0) == 0;
    EXPECT_LE(sweeps, 2) << r.output;
}

// The figure over no point compared is shown as " Infinity" on the console and in the log,
// as the results file says "none", at the start of the fit and at its end, never as the 0 of
// a perfect fit: a logarithmic depth profile whose every measured value is 0 (no logarithm,
// no point) searched locally and annealed, and the RBS example without windows and with a
// window narrower than its shift (whose figure was already none: the shift empties it).
TEST(FigureOverNoPoint, IsShownAsInfinityOnTheConsoleAndInTheLog) {
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    struct Case {
        const char* what;
        const char* windows;  // of the RBS example; none: the depth profile
        const char* option;
    };
    const Case cases[] = {
        {"depth profile of zeros, local search", nullptr, "x"},
        {"depth profile of zeros, annealing", nullptr, "1"},
        {"RBS example without windows", "", "x"},
        {"RBS example, window below its shift", "201 210", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScratchDir dir("no_point_shown");
        std::string batch = "ausi";
        const std::string prefix = "aus";
        if (c.windows == nullptr) {
            write_sample(dir.path(), 33);
            std::ofstream d(dir.path() / "au.dat");
            for (int k = 0; k < 53; ++k) d << 25 * k << " 0\n";
        } else {
            fs::copy(fs::path(VLK_SOURCE_DIR) / "examples" / "rbs", dir.path(), fs::copy_options::recursive);
            std::vector<std::string> geo = testing::read_lines(dir.path() / "rbs160.geo");
            geo[1] = c.windows;
            std::ofstream out(dir.path() / "rbs160.geo");
            for (const std::string& l : geo) out << l << '\n';
            batch = "ausio2si";
        }
        const auto r = testing::run_vlk(dir.path(), {batch, c.option, "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<std::string> res = testing::read_lines(dir.path() / (prefix + "01.res"));
        EXPECT_NE(std::find(res.begin(), res.end(), "Figure of merit of the fit: none, no point compared"), res.end());
        const auto figure_lines = [](const std::vector<std::string>& lines) {
            std::vector<std::string> out;
            for (const std::string& l : lines)
                if (l.rfind(" X2 = ", 0) == 0 || l.rfind(" T=", 0) == 0) out.push_back(l);
            return out;
        };
        const std::vector<std::string> console = figure_lines(r.lines());
        EXPECT_EQ(console, figure_lines(testing::read_lines(dir.path() / (prefix + "01.log"))));
        // The grid search's start and end at least (and the annealing's temperatures).
        EXPECT_GE(console.size(), 2u) << r.output;
        for (const std::string& l : console) {
            if (l.rfind(" X2 = ", 0) == 0) EXPECT_EQ(l, " X2 =  Infinity");
            else EXPECT_NE(l.find("  X2= Infinity  Best= Infinity"), std::string::npos) << l;
        }
    }
}

}  // namespace
}  // namespace vlk::depth_profile_fit_run
