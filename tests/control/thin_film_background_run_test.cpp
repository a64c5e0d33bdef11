// The plural-scattering background of a thin film, asked for in the geometry file's keyword
// section, reaches the simulated spectrum of a simulation-only run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/example_run.h"

namespace vlk {
namespace {

TEST(ThinFilmBackgroundRun, AddsTheQuadraticTermBelowTheFilmsLastChannel) {
    testing::ExampleFolder rbs("rbs");
    const std::vector<std::string> args = {"ausio2si", "0", "0", "1", "0", "0", "0"};
    auto r = rbs.run(args);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<double> plain = testing::simulated_counts(rbs.path() / "ausf0101.dat");

    // Au film term: factor 1e-3 from channel 1200 to 1300, above the Au edge. The batch's
    // charge is 3.2 (no live time given), so the channels up to 1200 gain
    // 1e-3 * 3.2 * 100^2 = 32 counts and channel 1250 gains 1e-3 * 3.2 * 50^2 = 8.
    std::ofstream(rbs.path() / "rbs160.geo", std::ios::app) << "Au 1e-3 1200 1300\n";
    r = rbs.run(args);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<double> film = testing::simulated_counts(rbs.path() / "ausf0101.dat");
    ASSERT_EQ(film.size(), plain.size());
    ASSERT_GT(film.size(), 1400u);
    struct Gain {
        int channel;
        double added;
    };
    for (const Gain g : {Gain{1, 32}, Gain{1200, 32}, Gain{1250, 8}, Gain{1290, 0.32}, Gain{1300, 0},
                         Gain{1400, 0}}) {
        const auto k = static_cast<std::size_t>(g.channel - 1);
        EXPECT_NEAR(film[k] - plain[k], g.added, 1e-4 * (plain[k] + film[k]) + 1e-5) << g.channel;
    }
}

}  // namespace
}  // namespace vlk
