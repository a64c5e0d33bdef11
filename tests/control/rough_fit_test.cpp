// The bundled RBS measurement fitted by the local grid search from its profile, once with
// smooth layers and once with gamma-distributed layer thicknesses whose widths are fitted
// too: the rough model describes the measured spectrum markedly better (the low-energy
// flanks of the Au peak and of the Si edge under the oxide are broader than resolution and
// straggling make them). Two whole local searches: a few seconds optimised, four minutes
// under the sanitizers, where the gamma-thickness synthesis and its fitted widths are
// covered by the simulation and fit tests.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/example_run.h"

namespace vlk {
namespace {

// The value of the last grid-search progress line " X2 = .1234E+05".
double last_figure_of_merit(const testing::RunResult& r) {
    double x2 = -1;
    for (const std::string& l : r.lines()) {
        if (l.rfind(" X2 = ", 0) == 0) x2 = std::stod(l.substr(6));
    }
    return x2;
}

TEST(RoughFit, GammaThicknessesFitTheMeasuredSpectrumBetterThanSmoothLayers) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (two whole fits: minutes under the sanitizers)";
#endif
    testing::ExampleFolder smooth{"rbs"};
    const auto s = smooth.run({"ausio2si", "x", "0", "1", "0", "0", "0"});
    ASSERT_EQ(s.status, 0) << s.output;

    testing::ExampleFolder rough{"rbs"};
    // Roughness model 1 for every layer; the profile gives each layer a start width and fits
    // it (Au 6, SiO2 600; the substrate's is fixed at 0).
    std::ofstream(rough.path() / "ausio2si.str", std::ios::app) << "rough\n1 0 0\n0 0\n0 0\n0 0\n";
    std::ofstream(rough.path() / "vlk.prf") << "3\n30 1 0 0 6 1\n6500 0 1 0 600 1\n20000 0 0 1 0 0\n";
    const auto r = rough.run({"ausio2si", "x", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;

    const double x2_smooth = last_figure_of_merit(s);
    const double x2_rough = last_figure_of_merit(r);
    ASSERT_GT(x2_smooth, 0) << s.output;
    ASSERT_GT(x2_rough, 0) << r.output;
    // Measured here: 12.98 smooth, 6.32 rough.
    EXPECT_LT(x2_rough, 0.7 * x2_smooth);
}

}  // namespace
}  // namespace vlk
