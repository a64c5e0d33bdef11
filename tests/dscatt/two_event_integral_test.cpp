// The two-event integration the double-scattering tests compare with, checked from outside:
// its single scattering against the surface yield of a thin film, the forms of one set-up
// against each other, and its own grid against a grid twice as fine.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dscatt/ds_oracles.h"
#include "dscatt/tei_stopping.h"
#include "dscatt/two_event_integral.h"

namespace vlk {
namespace {

using namespace testing;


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
    for (const auto& r : kDsRanges)
        std::printf("%5.0f-%-6.0f %14.2f %14.1f\n", r[0], r[1], s.twice_counts(r[0], r[1]),
                    s.single_counts(r[0], r[1]));
    if (std::getenv("VLK_TEI_SPECTRUM")) {
        for (std::size_t i = 0; i < s.twice.size(); i += 10)
            std::printf("%8.1f %12.4f %12.4f\n", (static_cast<double>(i) + 0.5) * s.bin, s.twice[i], s.single[i]);
    }
}

// A film of 10e15 at/cm2 of gold alone gives the surface yield: ions x solid angle x the
// laboratory Rutherford cross section x atoms along the beam's path (t / cos of the incidence
// angle), at K E0 less a few keV; with screening, the yield falls by L'Ecuyer's factor
// 1 - 0.049 Z1 Z2^(4/3) / Ecm (keV), within 0.1 % of Andersen's at these angles.
TEST(TwoEventIntegral, SingleScatteringOfAThinFilmIsTheSurfaceYield) {
    const struct {
        const char* geometry;
        double incidence, theta;
    } cases[] = {
        {"IBM 0 165", 0, 165},
        {"IBM 60 165", 60, 165},
        {"Cornell 30 170", 30, 170},
        {"General 60 120 60", 60, 120},
    };
    constexpr double kAuMass = 196.967, kHeMass = 4.0026, kDeg = 3.141592653589793 / 180;
    for (const auto& g : cases) {
        SCOPED_TRACE(g.geometry);
        TeiCase c = parse_tei_case(std::string("4He 2000 ") + g.geometry + " noscreen | 10 Au");
        c.twice = false;
        const TeiSpectrum bare = two_event_integral(c);
        double counts = 0, mean = 0;
        for (std::size_t i = 0; i < bare.single_raw.size(); ++i) {
            counts += bare.single_raw[i];
            mean += bare.single_raw[i] * (static_cast<double>(i) + 0.5) * bare.bin;
        }
        mean /= counts;
        const double surface = 1e13 * 1e-3 * rutherford_lab_cm2(2, 79, kHeMass, kAuMass, g.theta * kDeg, 2000) * 10e15 /
                               std::cos(g.incidence * kDeg);
        EXPECT_NEAR(counts / surface, 1.0, 3e-3);
        const double x = kHeMass / kAuMass, st = std::sin(g.theta * kDeg);
        const double k = std::pow((x * std::cos(g.theta * kDeg) + std::sqrt(1 - x * x * st * st)) / (1 + x), 2);
        EXPECT_LT(mean, k * 2000);
        EXPECT_GT(mean, k * 2000 - 6);
        c.screening = true;
        const TeiSpectrum screened = two_event_integral(c);
        double counts_screened = 0;
        for (double y : screened.single_raw) counts_screened += y;
        const double ecm = 2000 * kAuMass / (kAuMass + kHeMass);
        EXPECT_NEAR(counts_screened / counts, 1 - 0.049 * 2 * std::pow(79.0, 4.0 / 3.0) / ecm, 1e-3);
    }
}

// 100e15 at/cm2 of gold on silicon, 2 MeV 4He at 165 degrees, IBM 0 165, screened on both
// events: an integration written apart from this one for the same case gave 538, 282, 153
// and 38 counts over 100-200, 200-400, 400-800 and 800-1200 keV (steady within 3.4 % on a
// grid twice as fine); this one gives 550, 285, 155 and 38, and a grid twice as fine every
// way (directions, slabs, path steps) moves it by less than 1 %.
TEST(TwoEventIntegral, DoubleScatteringUnderAGoldFilmIsConverged) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (two integrations, the finer one of 14 s there)";
#endif
    const TeiCase c = parse_tei_case("4He 2000 IBM 0 165 | 100 Au | 20000 Si");
    TeiCase fine = c;
    fine.grid = c.grid.refined();
    const TeiSpectrum s = two_event_integral(c), f = two_event_integral(fine);
    const double other[] = {538, 282, 153, 38};
    for (int q = 0; q < 4; ++q) {
        const double n = s.twice_counts(kDsRanges[q][0], kDsRanges[q][1]);
        EXPECT_NEAR(n / other[q], 1.0, 0.04) << kDsRanges[q][0] << " keV";
        EXPECT_NEAR(f.twice_counts(kDsRanges[q][0], kDsRanges[q][1]) / n, 1.0, 0.015) << kDsRanges[q][0] << " keV";
    }
}

}  // namespace
}  // namespace vlk
