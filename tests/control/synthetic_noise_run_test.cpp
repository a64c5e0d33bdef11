// Runs of the bundled RBS example with Poisson noise (run options "0p" and "pp") against the
// same runs without it: the noise is drawn once per channel on the spectrum as it is
// written, so its counts are whole and (noisy - expected)^2 / expected averages to 1, as
// for a measurement.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "support/example_run.h"
#include "support/file_edit.h"

namespace vlk {
namespace {

// Whole counts, and the mean of (noisy - expected)^2 / expected over the channels of more
// than 20 expected counts within four standard errors (sqrt(2 / n)) of 1.
void expect_poisson_noise(const std::vector<double>& expected, const std::vector<double>& noisy) {
    ASSERT_EQ(noisy.size(), expected.size());
    double sum = 0;
    int n = 0;
    for (std::size_t c = 0; c < noisy.size(); ++c) {
        ASSERT_EQ(noisy[c], std::floor(noisy[c])) << "channel " << c + 1;
        if (expected[c] > 20.0) {
            sum += (noisy[c] - expected[c]) * (noisy[c] - expected[c]) / expected[c];
            ++n;
        }
    }
    ASSERT_GT(n, 300);
    EXPECT_NEAR(sum / n, 1.0, 4.0 * std::sqrt(2.0 / n));
}

// The synthetic measurement of the recipes on a layer of gamma-distributed thickness (the
// oxide's width 3000 of 6500: 146 thickness points): the noisy spectrum of run option "0p"
// holds whole counts, and (noisy - expected)^2 / expected averages to 1 over the channels
// of more than 20 counts, as for a measurement (drawn on each point and averaged, 0.011).
TEST(SyntheticNoise, LayerOfGammaDistributedThicknessHasThePoissonVariance) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (two whole runs of 146 thickness points)";
#endif
    testing::ExampleFolder f{"rbs"};
    std::ofstream(f.path() / "ausio2si.str", std::ios::app) << "rough\n1 0 0\n0 0\n3000 0\n0 0\n";
    std::ofstream(f.path() / "vlk.prf") << "3\n30 1 0 0 0\n6500 0 1 0 3000\n20000 0 0 1 0\n";
    const auto clean_run = f.run({"ausio2si", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(clean_run.status, 0) << clean_run.output;
    const std::vector<double> expected = testing::simulated_counts(f.path() / "ausf0101.dat");
    const auto noisy_run = f.run({"ausio2si", "0p", "0", "1", "0", "0", "0"});
    ASSERT_EQ(noisy_run.status, 0) << noisy_run.output;
    const std::vector<double> noisy = testing::simulated_counts(f.path() / "ausf0101.dat");
    expect_poisson_noise(expected, noisy);
}

// A pure simulation adds the pile-up it computes from its own spectrum; the noise of "pp" is
// drawn on the spectrum with it (drawn before it, 3018 channels held fractions).
TEST(SyntheticNoise, PureSimulationDrawsItAfterItsOwnPileUp) {
    testing::ExampleFolder f{"rbs"};
    testing::replace_in(f.path() / "rbs160.geo", "\n\\ Keyword section", "\npile vk 2e-6 0\n\\ Keyword section");
    const auto clean_run = f.run({"ausio2si", "p", "0", "1", "0", "0", "0"});
    ASSERT_EQ(clean_run.status, 0) << clean_run.output;
    ASSERT_NE(clean_run.output.find("pile-up"), std::string::npos) << clean_run.output;
    const std::vector<double> expected = testing::simulated_counts(f.path() / "ausf0101.dat");
    const auto noisy_run = f.run({"ausio2si", "pp", "0", "1", "0", "0", "0"});
    ASSERT_EQ(noisy_run.status, 0) << noisy_run.output;
    expect_poisson_noise(expected, testing::simulated_counts(f.path() / "ausf0101.dat"));
}

}  // namespace
}  // namespace vlk
