// One set-up gives one double-scattering background, whatever form its geometry is written
// in: 300e15 at/cm2 of platinum on silicon, 2 MeV 4He, `ds normal`, IBM 60 165 and the
// general geometry 60 165 75 (the same coplanar set-up, exit 75 degrees), IBM 0 165 and
// general 0 165 15, Cornell 30 170 and the general geometry of its three angles. The general
// forms gave 3.9 to 4.4 times the IBM counts at 60 degrees and 5 % more at normal incidence
// (the detector's component in the plane of incidence was put across it); they now agree
// within 1e-4 in every range. The tilted set-up
// is also held to a direct two-event integration (straight paths, the program's stopping,
// Andersen-screened Rutherford cross sections on both events, both angles of at least 20
// degrees, steady within 3 % on a finer grid): 1636, 914, 529 and 200 counts over 100-200,
// 200-400, 400-800 and 800-1200 keV, where the background was 3.4 to 4.2 times too high (the
// directions about the surface plane each carried the path of the plane itself, the cells
// were counted whole across the 20-degree cones, and a path back to the surface from under
// the grazing exit ended at its first point whose particle stopped on the way out). Normal
// incidence and Cornell: 1090, 563, 301, 87 and 1224, 629, 336, 96.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "support/ds_counts.h"
#include "support/file_lines.h"
#include "support/run_vlk.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace {

using testing::counts_between;
using testing::ds_counts;

namespace fs = std::filesystem;

TEST(DoubleScatteringGeometry, OneSetUpGivesOneBackgroundInEveryForm) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (six double-scattering calculations)";
#endif
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    const testing::ScratchDir scratch("ds_geometry");
    const fs::path& dir = scratch.path();
    auto write = [&](const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; };
    write("s.str", "1 100000\n2\nPt\n0 0\n0 0\nSi\n0 0\nS\n");
    write("vlk.prf", "2\n300 1 0\n20000 0 1\n");
    // The Cornell set-up's exit angle, cos(beta) = -cos(theta) cos(alpha), as the general
    // geometry takes it.
    const double deg = std::numbers::pi / 180;
    std::ostringstream cornell_exit;
    cornell_exit.precision(9);
    cornell_exit << std::acos(-std::cos(170 * deg) * std::cos(30 * deg)) / deg;
    const struct {
        const char* geometry;
        std::string angles;
    } forms[] = {{"IBM", "60 165"},      {"General", "60 165 75"}, {"IBM", "0 165"},
                 {"General", "0 165 15"}, {"Cornell", "30 170"},   {"General", "30 170 " + cornell_exit.str()}};
    std::string zeros, batch;
    for (int c = 0; c < 1024; ++c) zeros += std::to_string(c) + " 0\n";
    write("a.dat", zeros);
    for (int k = 0; k < 6; ++k) {
        const std::string name = "g" + std::to_string(k + 1);
        write(name + ".geo", std::string("12\n100 1024\n4He 4He\n2000\n15\n") + forms[k].geometry + "\n" +
                                 forms[k].angles + "\n1\n2 0\nds normal\n");
        batch += "a.dat 1.602177 " + name + (k == 0 ? " s\n" : "\n");
    }
    write("s.spc", batch);
    const auto r = testing::run_vlk(dir, {"s", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;

    const double ranges[4][2] = {{100, 200}, {200, 400}, {400, 800}, {800, 1200}};
    double n[6][4] = {};
    for (int k = 0; k < 6; ++k) {
        const std::vector<double> counts = ds_counts(dir / ("sd010" + std::to_string(k + 1) + ".dat"));
        ASSERT_EQ(counts.size(), 1024u);
        for (int q = 0; q < 4; ++q) n[k][q] = counts_between(counts, 2.0, ranges[q][0], ranges[q][1]);
    }
    const double integration[3][4] = {{1636, 914, 529, 200}, {1090, 563, 301, 87}, {1224, 629, 336, 96}};
    for (int pair = 0; pair < 3; ++pair) {
        for (int q = 0; q < 4; ++q) {
            const double written = n[2 * pair][q], general = n[2 * pair + 1][q];
            EXPECT_NEAR(general / written, 1.0, 1e-4) << forms[2 * pair].geometry << " " << forms[2 * pair].angles
                                                      << ", " << ranges[q][0] << " keV";
            EXPECT_NEAR(written / integration[pair][q], 1.0, 0.2)
                << forms[2 * pair].geometry << " " << forms[2 * pair].angles << ", " << ranges[q][0] << " keV";
        }
    }
}

// Runs one spectrum of 100e15 at/cm2 of gold on silicon (2 MeV 4He, 1 msr, 1e13 ions, 15
// keV FWHM, 2 keV per channel, `ds normal`) for each geometry (the lines 6 and 7 of the
// geometry file, "IBM\n0 165"), all in one run; per spectrum its double scattering over
// each range of kRanges and the "Double scattering settings:" line of the results file.
struct FormRun {
    std::vector<std::vector<double>> counts;
    std::vector<std::string> settings;
};

constexpr double kRanges[5][2] = {{100, 200}, {200, 400}, {400, 800}, {800, 1200}, {1200, 2000}};

FormRun run_forms(const std::vector<std::string>& geometries) {
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    const testing::ScratchDir scratch("ds_forms");
    const fs::path& dir = scratch.path();
    auto write = [&](const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; };
    write("s.str", "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n");
    write("vlk.prf", "2\n100 1 0\n20000 0 1\n");
    std::string zeros, batch;
    for (int c = 0; c < 1050; ++c) zeros += std::to_string(c) + " 0\n";
    write("a.dat", zeros);
    const int n = static_cast<int>(geometries.size());
    for (int k = 1; k <= n; ++k) {
        const std::string name = "g" + std::to_string(k);
        write(name + ".geo", "12\n100 1050\n4He 4He\n2000\n15\n" + geometries[static_cast<std::size_t>(k - 1)] +
                                 "\n1\n2 0\nds normal\n");
        batch += "a.dat 1.602177 " + name + (k == 1 ? " s\n" : "\n");
    }
    write("s.spc", batch);
    const auto r = testing::run_vlk(dir, {"s", "0", "0", "1", "0", "0", "0"});
    FormRun out;
    EXPECT_EQ(r.status, 0) << r.output;
    if (r.status != 0) return out;
    for (int k = 1; k <= n; ++k) {
        const std::string code = (k < 10 ? "010" : "01") + std::to_string(k);
        const std::vector<double> counts = ds_counts(dir / ("sd" + code + ".dat"));
        std::vector<double> sums;
        for (const auto& range : kRanges) sums.push_back(counts_between(counts, 2.0, range[0], range[1]));
        out.counts.push_back(sums);
    }
    for (const std::string& line : testing::read_lines(dir / "s01.res"))
        if (line.find("Double scattering settings:") != std::string::npos) out.settings.push_back(line);
    EXPECT_EQ(out.settings.size(), geometries.size());
    return out;
}

// Each group holds the forms of one set-up: IBM, Cornell and general forms of the same
// directions and their mirror images (the signs of the angles), forward scattering
// included. Every form gives the background of the first within 1e-4 in every range of 10
// counts or more and prints its settings line. A forward general set-up had the background
// of the supplementary angle (General 75 30 75 under 100e15 at/cm2 of gold: 2,160 counts
// over 100-200 keV where IBM -75 30 has 97,390), an in-plane general one at a small tilt
// lay 0.3 % off its IBM twin, and mirror images took other depth grids (IBM -30 165 a
// coarseness of 1.21, its general twin 1.50: 3.3 % apart over every channel; IBM -80 165
// 1.03, IBM 80 -165 1.50: 14 %).
TEST(DoubleScatteringGeometry, EveryFormAndMirrorImageOfASetUpGivesOneBackgroundAndOneSetting) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (27 double-scattering calculations)";
#endif
    const double deg = std::numbers::pi / 180;
    auto cornell_exit = [&](double alpha, double theta) {
        std::ostringstream t;
        t.precision(9);
        t << std::acos(-std::cos(theta * deg) * std::cos(alpha * deg)) / deg;
        return t.str();
    };
    const std::vector<std::vector<std::string>> groups = {
        // forward
        {"IBM\n-75 30", "IBM\n75 -30", "General\n75 30 75", "General\n75 -30 -75"},
        {"IBM\n80 -20", "General\n80 20 80"},
        {"IBM\n60 -60", "General\n60 60 60"},
        {"IBM\n40 -100", "General\n40 100 40"},
        // backward, in the plane of incidence
        {"IBM\n-30 120", "General\n30 120 30"},
        {"IBM\n7.5 165", "General\n7.5 165 22.5"},
        {"IBM\n10 179", "General\n10 179 11"},
        {"IBM\n-30 165", "IBM\n30 -165", "General\n30 165 15"},
        {"IBM\n0 165", "IBM\n0 -165", "General\n0 165 15", "Cornell\n0 165"},
        {"IBM\n-80 165", "IBM\n80 -165", "General\n80 165 65"},
        // out of the plane of incidence
        {"Cornell\n30 170", "Cornell\n-30 170", "Cornell\n30 -170", "General\n30 170 " + cornell_exit(30, 170)},
        {"Cornell\n10 120", "General\n10 120 " + cornell_exit(10, 120)},
    };
    std::vector<std::string> all;
    for (const auto& group : groups) all.insert(all.end(), group.begin(), group.end());
    const FormRun run = run_forms(all);
    ASSERT_EQ(run.counts.size(), all.size());
    ASSERT_EQ(run.settings.size(), all.size());
    std::size_t first = 0;
    for (const auto& group : groups) {
        for (std::size_t k = first + 1; k < first + group.size(); ++k) {
            SCOPED_TRACE(all[first] + " against " + all[k]);
            EXPECT_EQ(run.settings[k], run.settings[first]);
            int compared = 0;
            for (int q = 0; q < 5; ++q) {
                const double a = run.counts[first][static_cast<std::size_t>(q)];
                const double b = run.counts[k][static_cast<std::size_t>(q)];
                if (a < 10) continue;
                ++compared;
                EXPECT_NEAR(b / a, 1.0, 1e-4) << kRanges[q][0] << "-" << kRanges[q][1] << " keV, " << a;
            }
            EXPECT_GE(compared, 3);
        }
        first += group.size();
    }
}

// The ERDA example (2.6 MeV 4He recoiling hydrogen at 30 degrees, both tilts 75 degrees,
// through a Mylar foil) with `ds normal`, its set-up written as the general geometry (as the
// example has it) and as the two IBM forms of the same directions, each of three spectra of
// one run: one background, of 13.77 counts (13.87 while the layers' first-event slabs were
// of equal thickness rather than steps from the layer's top). The general form gave 0.47
// (the detector of a 150-degree backscattering set-up).
TEST(DoubleScatteringGeometry, AnErdaSetUpWrittenInEitherFormGivesOneBackground) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (three recoil double-scattering calculations)";
#endif
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    const testing::ScratchDir scratch("ds_erda_forms");
    const fs::path& dir = scratch.path();
    fs::copy(fs::path(VLK_SOURCE_DIR) / "examples" / "erda", dir, fs::copy_options::recursive);
    std::vector<std::string> lines = testing::read_lines(dir / "erda30.geo");
    ASSERT_GT(lines.size(), 12u);
    ASSERT_EQ(lines[5], "G");
    ASSERT_EQ(lines[6], "75 30 75");
    lines.insert(lines.begin() + 9, "ds normal");
    const char* forms[3][2] = {{"G", "75 30 75"}, {"IBM", "-75 30"}, {"IBM", "75 -30"}};
    std::string batch;
    for (int k = 0; k < 3; ++k) {
        lines[5] = forms[k][0];
        lines[6] = forms[k][1];
        std::ofstream out(dir / ("g" + std::to_string(k + 1) + ".geo"));
        for (const std::string& line : lines) out << line << "\n";
        batch += "ps_erda.dat 0.5 g" + std::to_string(k + 1) + (k == 0 ? " ps_on_si\n" : "\n");
    }
    std::ofstream(dir / "e.spc") << batch;
    const auto r = testing::run_vlk(dir, {"e", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<double> counts[3];
    double total[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        counts[k] = ds_counts(dir / ("ed010" + std::to_string(k + 1) + ".dat"));
        ASSERT_EQ(counts[k].size(), counts[0].size());
        ASSERT_FALSE(counts[k].empty());
        for (double c : counts[k]) total[k] += c;
    }
    EXPECT_NEAR(total[0], 13.77, 0.5);
    for (int k = 1; k < 3; ++k) {
        EXPECT_NEAR(total[k] / total[0], 1.0, 1e-4) << forms[k][0] << " " << forms[k][1];
        double largest = 0;
        for (std::size_t c = 0; c < counts[0].size(); ++c) {
            largest = std::max(largest, std::fabs(counts[k][c] - counts[0][c]));
        }
        EXPECT_LE(largest, 1e-4 * total[0]) << forms[k][0] << " " << forms[k][1];
    }
}

}  // namespace
}  // namespace vlk
