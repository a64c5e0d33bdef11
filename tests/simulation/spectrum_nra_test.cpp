// The nuclear reaction spectrum of a thin film against the thin-film yield
//   counts = 1e-21 / e x Q[uC] x Omega[msr] x sigma[mb/sr] x Nt[1e15 at/cm2] / cos(alpha),
// with a made-up reaction of fixed product energy and a flat tabulated cross section.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/xsec_tables.h"
#include "simulation/simulation_driver.h"
#include "sample_fixture.h"

namespace vlk {
namespace {

using namespace testing;

constexpr float kSigma = 250.0f;  // mb/sr

// A silicon film of nt 1e15 at/cm2 seen through a reaction whose product leaves with
// about bnra MeV (anra = cnra = 0), a 1 MeV 4He beam at incidence alpha.
struct NraFilm {
    SimSample s;
    explicit NraFilm(float nt, float alpha, float bnra = 3.0f)
        : s({kSiliconDef}, {{nt, {1.0f}}}, {.e0 = 1000.0f, .alpha = alpha, .gain = 5.0f, .step = 0.5f}) {
        set_reaction(s, 0.0f, bnra, 0.0f, kSigma);
    }
    double total() const {
        double sum = 0;
        for (int c = 1; c <= s.v.geometry_setup.nch(1); ++c) sum += s.counts(c);
        return sum;
    }
};

TEST(NuclearReactionSpectrum, ThinFilmYield) {
    for (float alpha : {0.0f, 40.0f}) {
        for (float nt : {4.0f, 20.0f}) {
            NraFilm f(nt, alpha);
            CALC_FUNCTION_IONG(f.s.v);
            const double expected = 1e-21 / 1.6021765e-19 * kMicroCoulombPer1e13 * kSigma * nt /
                                    std::cos(alpha * 3.14159265358979 / 180.0);
            SCOPED_TRACE(::testing::Message() << "alpha=" << alpha << " nt=" << nt);
            EXPECT_NEAR(f.total(), expected, 2e-3 * expected);
            // All of it near the product energy, 3000 keV at 5 keV per channel.
            EXPECT_GT(f.s.counts(600) + f.s.counts(599) + f.s.counts(598), 0.99 * expected);
        }
    }
}

TEST(NuclearReactionSpectrum, BelowThresholdGivesNothingFinite) {
    NraFilm f(10.0f, 0.0f, -2.0f);  // endothermic: no product at this beam energy
    CALC_FUNCTION_IONG(f.s.v);
    for (int c = 1; c <= f.s.v.geometry_setup.nch(1); ++c) {
        ASSERT_TRUE(std::isfinite(f.s.counts(c)));
        ASSERT_EQ(f.s.counts(c), 0.0f);
    }
}

TEST(NuclearReactionSpectrum, ChannelsOfAnEarlierSpectrumAreNotCarriedOver) {
    NraFilm f(10.0f, 0.0f);
    for (int c = 1; c <= f.s.v.geometry_setup.nch(1); ++c) f.s.v.channel_work.counts(c) = 7.0f;
    f.s.v.geometry_setup.roi_lo(1, 1) = 590;
    f.s.v.geometry_setup.roi_hi(1, 1) = 610;
    CALC_FUNCTION_IONG(f.s.v);
    EXPECT_EQ(f.s.v.channel_work.counts(100), 0.0f);
}

}  // namespace
}  // namespace vlk
