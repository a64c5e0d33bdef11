// One set-up gives one double-scattering background, whatever form its geometry is written
// in: 300e15 at/cm2 of platinum on silicon, 2 MeV 4He, `ds normal`, IBM 60 165 and the
// general geometry 60 165 75 (the same coplanar set-up, exit 75 degrees), IBM 0 165 and
// general 0 165 15, Cornell 30 170 and the general geometry of its three angles. The general
// forms gave 3.9 to 4.4 times the IBM counts at 60 degrees and 5 % more at normal incidence
// (the detector's component in the plane of incidence was put across it). The tilted set-up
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
            EXPECT_NEAR(general / written, 1.0, 0.02) << forms[2 * pair].geometry << " " << forms[2 * pair].angles
                                                      << ", " << ranges[q][0] << " keV";
            EXPECT_NEAR(written / integration[pair][q], 1.0, 0.2)
                << forms[2 * pair].geometry << " " << forms[2 * pair].angles << ", " << ranges[q][0] << " keV";
        }
    }
}

}  // namespace
}  // namespace vlk
