// The RBS example run with a detector resolution or an energy calibration that no detector
// has: the channel arithmetic of the simulation, the resolution folding and the peak search
// reach values far outside the int range. The run either refuses the value naming the
// geometry file, or ends normally with finite, non-negative counts; it never overflows (the
// checked build stops on any undefined behaviour).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_edit.h"
#include "support/example_run.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

using testing::replace_in;

TEST(AbsurdCalibration, RefusedOrSimulatedWithoutOverflow) {
    const struct {
        const char* what;
        const char* from;
        const char* to;
    } cases[] = {
        {"FWHM 1e38 keV", "\n10\nCornell", "\n1e38\nCornell"},
        {"gain 1e-30 keV per channel", "\n1.72 8.28", "\n1e-30 8.28"},
        {"gain -1e-30 keV per channel", "\n1.72 8.28", "\n-1e-30 8.28"},
        {"both", "\n10\nCornell\n0 160\n5\n1.72 8.28", "\n1e38\nCornell\n0 160\n5\n1e-30 8.28"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const testing::ExampleFolder example("rbs");
        replace_in(example.path() / "rbs160.geo", c.from, c.to);
        // Option 0 (not "p") and 512 channels (compression 3): the peak and edge search
        // runs on the measured spectrum.
        const auto r = example.run({"ausio2si", "0", "3", "1", "0", "0", "0"});
        for (const char* report : {"runtime error", "Sanitizer", "internal error"})
            EXPECT_EQ(r.output.find(report), std::string::npos) << r.output;
        if (r.status == 1) {
            EXPECT_NE(r.output.find("rbs160.geo"), std::string::npos) << r.output;
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.output;
        std::ifstream fit(example.path() / "ausf0101.dat");
        ASSERT_TRUE(fit) << r.output;
        int rows = 0;
        for (std::string l; std::getline(fit, l);) {
            // Channel, data, simulation; strtod reads "NaN" and "Infinity" as well.
            std::istringstream row(l);
            std::string channel, data, sim;
            if (!(row >> channel >> data >> sim) || !std::isdigit(static_cast<unsigned char>(channel[0]))) continue;
            ++rows;
            const double y = std::strtod(sim.c_str(), nullptr);
            EXPECT_TRUE(std::isfinite(y) && y >= 0.0) << l;
        }
        EXPECT_GT(rows, 0);
    }
}

}  // namespace
}  // namespace vlk
