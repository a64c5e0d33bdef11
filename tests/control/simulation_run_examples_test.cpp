// The simulation-only run of the bundled examples, end to end in a folder of their own:
// every result file is written, and a second run over the same inputs writes the same
// files (apart from the time of writing in their header lines).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "output/idf_support.h"
#include "support/example_run.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

using testing::lines_without_times;

class BundledExample : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        example_ = std::make_unique<testing::ExampleFolder>(GetParam());
        dir_ = example_->path();
    }
    std::unique_ptr<testing::ExampleFolder> example_;
    fs::path dir_;
};

TEST_P(BundledExample, SimulationOnlyRunWritesEveryResultFileTwiceAlike) {
    const auto r = testing::run_vlk(dir_, {"ausio2si", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> names = {"aus01.res", "aus01.prf", "ausp01.dat",
                                            "auspe01.dat", "ausf0101.dat", "ausx0101.dat"};
    std::vector<std::vector<std::string>> first;
    for (const auto& n : names) {
        ASSERT_TRUE(fs::exists(dir_ / n)) << n << "\n" << r.output;
        first.push_back(lines_without_times(dir_ / n));
    }
    // The fit file: five header lines, the column line and one line per channel.
    const auto fit = first[4];
    ASSERT_GT(fit.size(), 10u);
    EXPECT_EQ(fit[4], " channel data fit");
    EXPECT_EQ(fit[5].substr(0, 5), "    1");
    EXPECT_EQ(fit[5].size(), 29u);
    // The simulated spectrum is not empty.
    double total = 0;
    for (std::size_t i = 5; i < fit.size(); ++i) total += std::stod(fit[i].substr(18));
    EXPECT_GT(total, 0.0);
    // The partial spectra of the final simulation: the elements and the background add up
    // to the simulated spectrum.
    const auto partial = first[5];
    double parts = 0;
    for (const auto& l : partial) {
        std::istringstream row(l);
        int channel = 0;
        if (!(row >> channel)) continue;
        for (double x; row >> x;) parts += x;
    }
    EXPECT_NEAR(parts, total, 1e-3 * total);
    // The sample's IDF document.
    EXPECT_TRUE(testing::well_formed(dir_ / "aus01.idf"));

    const auto again = testing::run_vlk(dir_, {"ausio2si", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(again.status, 0) << again.output;
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(lines_without_times(dir_ / names[i]), first[i]) << names[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, BundledExample, ::testing::Values("rbs", "ebs"));

}  // namespace
}  // namespace vlk
