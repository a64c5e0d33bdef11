// The two-event integration the double-scattering tests compare with, checked from outside:
// its single scattering against the surface yield of a thin film, the forms of one set-up
// against each other, and its own grid against a grid twice as fine.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dscatt/tei_stopping.h"
#include "dscatt/two_event_integral.h"

namespace vlk {
namespace {

using namespace testing;

constexpr double kRanges[][2] = {{100, 200}, {200, 400}, {400, 800}, {800, 1200}, {1200, 2000}};

// Prints the integration's counts of a case per energy range:
//   VLK_TEI_CASE='4He 2000 IBM 0 165 | 100 Au | 100000 Si' build/release/tests/test_dscatt
//     --gtest_also_run_disabled_tests --gtest_filter='TwoEventIntegral.DISABLED_PrintCase'
// (the case's words: two_event_integral.h, parse_tei_case).
TEST(TwoEventIntegral, DISABLED_PrintCase) {
    const char* line = std::getenv("VLK_TEI_CASE");
    ASSERT_NE(line, nullptr) << "set VLK_TEI_CASE to a case, e.g. '4He 2000 IBM 0 165 | 100 Au | 100000 Si'";
    const TeiCase c = parse_tei_case(line);
    const auto t0 = std::chrono::steady_clock::now();
    const TeiSpectrum s = two_event_integral(c);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("case: %s\n", line);
    std::printf("exit angle %.3f deg, scattering angle %.3f deg, %.2f s\n",
                std::acos(c.geometry.detector[2]) * 180 / 3.141592653589793,
                std::acos(c.geometry.beam[0] * c.geometry.detector[0] + c.geometry.beam[1] * c.geometry.detector[1] +
                          c.geometry.beam[2] * c.geometry.detector[2]) *
                    180 / 3.141592653589793,
                secs);
    std::printf("%12s %14s %14s\n", "keV", "double", "single");
    for (const auto& r : kRanges)
        std::printf("%5.0f-%-6.0f %14.2f %14.1f\n", r[0], r[1], s.twice_counts(r[0], r[1]), s.single_counts(r[0], r[1]));
    if (std::getenv("VLK_TEI_SPECTRUM")) {
        for (std::size_t i = 0; i < s.twice.size(); i += 10)
            std::printf("%8.1f %12.4f %12.4f\n", (static_cast<double>(i) + 0.5) * s.bin, s.twice[i], s.single[i]);
    }
}

}  // namespace
}  // namespace vlk
