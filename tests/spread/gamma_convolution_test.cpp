// The gamma-shaped depth convolution and its Romberg integrator. Oracles: exact integrals
// of polynomials, the gamma distribution function (regularised incomplete gamma ratio),
// and the moments of the gamma distribution (mean, variance, skewness) seen in the kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "spread/conv_fixture.h"
#include "spread/depth_convolution.h"
#include "toolbox/incomplete_gamma.h"
#include "toolbox/random.h"
#include "support/spread_tables.h"

namespace vlk {
namespace {

using namespace testing;

struct Romberg {
    float result = 0, err = 0, h = 0;
    int levels = 0, flag = -1;
};
template <class F>
Romberg integrate(float a, float b, float h, const F& f, float p1 = 0, float p2 = 0, int nmax = 500,
                  float eps = 1e-7f) {
    std::vector<float> work(500);
    Romberg r;
    r.levels = nmax;
    r.h = h;
    QUAROM_PGAMMA(a, b, eps, r.levels, r.h, f, p1, p2, work.data(), r.result, r.err, r.flag);
    return r;
}

TEST(QUAROM_PGAMMA, PolynomialsAndRequests) {
    const auto cubic = [](float x, float, float) { return 4 * x * x * x - 3 * x * x + 1; };
    // Simpson's level is exact for a cubic: the next level confirms it.
    Romberg r = integrate(0.0f, 2.0f, 0.0f, cubic);
    EXPECT_EQ(r.flag, 0);
    EXPECT_FLOAT_EQ(r.result, 16.0f - 8.0f + 2.0f);
    EXPECT_EQ(r.levels, 3);
    EXPECT_EQ(r.h, 2.0f);  // a step below 1 starts from the whole interval
    // Reversed limits give the negative integral; parameters reach the integrand.
    const auto line = [](float x, float p1, float p2) { return p1 * x + p2; };
    r = integrate(3.0f, 1.0f, 0.0f, line, 2.0f, 1.0f);
    EXPECT_EQ(r.flag, 0);
    EXPECT_FLOAT_EQ(r.result, -10.0f);
    // A whole step that does not divide the interval still integrates over all of it.
    const auto square = [](float x, float, float) { return x * x; };
    r = integrate(0.0f, 10.5f, 2.0f, square);
    EXPECT_EQ(r.flag, 0);
    EXPECT_NEAR(r.result, 10.5f * 10.5f * 10.5f / 3.0f, 1e-3f);
    EXPECT_NEAR(r.h * 5.0f, 10.5f, 1e-5f);
    // Empty interval, bad requests, no convergence within 128 intervals.
    r = integrate(1.0f, 1.0f, 0.5f, square);
    EXPECT_EQ(r.flag, 0);
    EXPECT_EQ(r.result, 0.0f);
    EXPECT_EQ(r.levels, 0);
    EXPECT_EQ(r.h, 0.0f);
    EXPECT_EQ(integrate(0.0f, 1.0f, 0.0f, square, 0, 0, 1).flag, 1);
    EXPECT_EQ(integrate(0.0f, 1.0f, 0.0f, square, 0, 0, 500, 0.0f).flag, 1);
    const auto step = [](float x, float, float) { return x < 1.0f / 3.0f ? 0.0f : 1.0f; };
    r = integrate(0.0f, 1.0f, 0.0f, step, 0, 0, 500, 1e-9f);
    EXPECT_EQ(r.flag, 2);
    EXPECT_EQ(r.levels, 9);  // 256 intervals
    EXPECT_NEAR(r.result, 2.0f / 3.0f, 0.01f);
}

TEST(QUAROM_PGAMMA, GammaDensityAgainstTheDistributionFunction) {
    const auto density = [](float x, float k, float rate) { return PGAMMA(x, k, rate); };
    struct Case {
        float k, rate, a, b;
    } cases[] = {{2.0f, 1.0f, 0.5f, 1.5f}, {9.0f, 0.75f, 10.0f, 11.0f}, {225.0f, 3.75f, 59.5f, 60.5f},
                 {30.0f, 2.0f, 8.0f, 20.0f}};
    for (const Case& c : cases) {
        const Romberg r = integrate(c.a, c.b, 0.0f, density, c.k, c.rate);
        float pa = 0, pb = 0, q = 0;
        GRATIO(c.k, c.rate * c.a, pa, q, 0);
        GRATIO(c.k, c.rate * c.b, pb, q, 0);
        EXPECT_NE(r.flag, 1);
        EXPECT_NEAR(r.result, pb - pa, 2e-3f * (pb - pa) + 1e-6f) << c.k << " " << c.a;
    }
}

// A deposit of 1 in channel c0 whose mean loss below the surface signal is delta channels
// and whose spread (detector resolution taken out) is sigma channels.
void gamma_deposit(Vlkcom& v, int c0, float delta, float sigma, float detector = 0.0f) {
    DepthTables& d = v.depth_tables;
    d.depth_mode(1, 1) = DepthMode::kComputed;
    d.depth_npts(1, 1) = 2;
    const float w = std::sqrt(std::pow(2.35482f * sigma, 2.0f) + detector * detector);
    for (int r = 1; r <= 2; ++r) d.depth(1, 1, 2, r) = w;
    d.depth(1, 1, 1, 1) = 1000.0f;
    d.depth(1, 1, 1, 2) = 500.0f;
    v.geo_params.exp_par(exp_slot::kFwhm, 1) = detector;
    v.geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 2000.0f;
    v.detector_setup.e0_beamfoil(1) = 2000.0f;
    v.geometry_setup.is_rbs(1) = true;
    testing::take_spread_tables(v);
    v.depth_slab.eout_iso(2) = static_cast<float>(c0) + delta;  // gain 1 keV, no offset
    SimulationState& sim = v.simulation;
    sim.npts_conv = 2;
    sim.flag_new_el = true;
    CONVDEPT_GAMMA(v, 1, {1.0f, c0, 700.0f}, 1, 1, 2);
}

TEST(CONVDEPT_GAMMA, KernelHasTheMomentsOfTheGammaDistribution) {
    // Channel = c0 + delta - loss: mean c0, variance sigma^2 (+ 1/12 of the binning),
    // third central moment -2 sigma^4 / delta (the gamma's 2 k / rate^3, mirrored).
    struct Case {
        float delta, sigma;
    } cases[] = {{60.0f, 4.0f}, {12.0f, 4.0f}, {6.0f, 3.0f}, {500.0f, 5.0f}, {2000.0f, 3.0f}, {3000.0f, 10.0f}};
    for (const Case& c : cases) {
        auto v = conv_state(0.0f);
        const int c0 = 120;
        gamma_deposit(*v, c0, c.delta, c.sigma, 5.0f);
        const float* n = counts(*v);
        const Moments m = moments(n, 1, kCh);
        const float s2 = c.sigma * c.sigma;
        EXPECT_NEAR(m.sum, 1.0f, 1e-4f) << c.delta;
        EXPECT_NEAR(m.mean, c0, 0.01f) << c.delta;
        EXPECT_NEAR(m.var, s2 + 1.0f / 12.0f, 0.02f * s2) << c.delta;
        EXPECT_NEAR(m.m3, -2.0f * s2 * s2 / c.delta, 0.05f * 2.0f * s2 * s2 / c.delta) << c.delta;
        EXPECT_NEAR(v->synthesis_memory(1).sigfwhm, c.sigma, 1e-4f);
        // No particle is detected above the surface signal.
        for (int i = c0 + static_cast<int>(c.delta + 0.5f) + 1; i <= kCh; ++i) EXPECT_EQ(n[i], 0.0f) << i;
        const float x_lo = std::max(c.delta - 4.798526f * c.sigma, 0.0f);
        EXPECT_EQ(v->simulation.conv_right, static_cast<int>(c.delta + 0.5f - x_lo));
        EXPECT_GE(v->simulation.conv_left, static_cast<int>(4.798526f * c.sigma));
        EXPECT_FALSE(v->simulation.flag_new_el);
    }
}

TEST(CONVDEPT_GAMMA, NearTheSurfaceTheMissingPartGoesToTheSurfaceChannel) {
    // Shape below 1: the density diverges at zero loss and is clamped there; what the
    // weights miss goes to the channel of the smallest losses, and the sum is 1.
    auto v = conv_state(0.0f);
    gamma_deposit(*v, 100, 2.0f, 4.0f);
    const float* n = counts(*v);
    EXPECT_NEAR(moments(n, 1, kCh).sum, 1.0f, 1e-5f);
    EXPECT_EQ(v->simulation.conv_right, 2);
    EXPECT_GT(n[102], n[101]);
    EXPECT_EQ(n[103], 0.0f);
    // A mean loss below a quarter channel is taken as a quarter channel.
    auto a = conv_state(0.0f), b = conv_state(0.0f);
    gamma_deposit(*a, 100, 0.05f, 2.0f);
    gamma_deposit(*b, 100, 0.25f, 2.0f);
    // The deposit channel's energy differs by 0.2 channel: compare the kernels.
    for (int i = 1; i <= kCh; ++i) EXPECT_FLOAT_EQ(counts(*a)[i], counts(*b)[i]) << i;
}

// The deposit of gamma_deposit again after a change of the state.
void deposit_again(Vlkcom& v, int c0) {
    for (int i = 1; i <= kCh; ++i) counts(v)[i] = 0.0f;
    CONVDEPT_GAMMA(v, 1, {1.0f, c0, 700.0f}, 1, 1, 2);
}

TEST(CONVDEPT_GAMMA, BeamFoilLossCountsOnlyBehindAFoil) {
    auto plain = conv_state(0.0f), deeper = conv_state(0.0f), v = conv_state(0.0f);
    gamma_deposit(*plain, 120, 20.0f, 3.0f);
    gamma_deposit(*deeper, 120, 30.0f, 3.0f);
    gamma_deposit(*v, 120, 20.0f, 3.0f);
    // A beam energy moved away from the one read, without a foil: the same kernel.
    v->geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 2100.0f;
    deposit_again(*v, 120);
    for (int i = 1; i <= kCh; ++i) EXPECT_EQ(counts(*v)[i], counts(*plain)[i]) << i;
    // Behind a foil that took 20 keV of the beam, with K = 0.5: 10 channels more loss. The
    // loss is the state's (2000 keV in front of the foil, as the derived tables have it), not
    // the start's (read at 2100 keV in front).
    v->detector_setup.beamfoil_on(1) = true;
    v->detector_setup.e0_beamfoil(1) = 2100.0f;
    v->derived_tables.beamfoil_state_front(1) = 2000.0f;
    v->geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 1980.0f;
    v->derived_tables.recoi(1, 1) = 0.5f;
    deposit_again(*v, 120);
    for (int i = 1; i <= kCh; ++i) EXPECT_NEAR(counts(*v)[i], counts(*deeper)[i], 1e-6f) << i;
}

TEST(CONVDEPT_GAMMA, UnspreadDepositsAndTheirPartialSpectra) {
    struct Case {
        const char* what;
        float delta, sigma, detector;
    } cases[] = {{"table width below the detector's", 30.0f, 0.0f, 8.0f},
                 {"no loss below the surface", -1.0f, 3.0f, 0.0f}};
    for (const Case& c : cases) {
        auto v = conv_state(0.0f, true);
        v->simulation.flag_newb = true;
        PartialSpectra& p = v->partial_spectra;
        p.b_ijk_lim(1, 1, 1, 1) = kCh;
        p.b_ijk_lim(1, 1, 1, 2) = 0;
        gamma_deposit(*v, 50, c.delta, c.sigma, c.detector);
        if (c.sigma == 0.0f) {  // the table holds the detector width less a little
            v->depth_tables.depth(1, 1, 2, 1) = v->depth_tables.depth(1, 1, 2, 2) = c.detector - 0.5f;
            counts(*v)[50] = 0.0f;
            p.b_ijk(1, 1, 1, 50) = 0.0f;
            CONVDEPT_GAMMA(*v, 1, {1.0f, 50, 700.0f}, 1, 1, 2);
        }
        const float* n = counts(*v);
        for (int i = 1; i <= kCh; ++i) {
            ASSERT_TRUE(std::isfinite(n[i])) << c.what;
            EXPECT_EQ(n[i], i == 50 ? 1.0f : 0.0f) << c.what << " " << i;
        }
        EXPECT_EQ(p.b_ijk(1, 1, 1, 50), 1.0f) << c.what;
        EXPECT_EQ(p.b_ijk_lim(1, 1, 1, 1), 50) << c.what;
        EXPECT_EQ(p.b_ijk_lim(1, 1, 1, 2), 50) << c.what;
    }
}

TEST(CONVDEPT_GAMMA, WritesOutsideTheWindowsAndKeepsThePartialSpectrum) {
    auto v = conv_state(0.0f, true);
    v->geometry_setup.roi_lo(1, 1) = 95;
    v->geometry_setup.roi_hi(1, 1) = 105;
    v->simulation.flag_newb = true;
    PartialSpectra& p = v->partial_spectra;
    p.b_ijk_lim(1, 1, 1, 1) = kCh;
    p.b_ijk_lim(1, 1, 1, 2) = 0;
    gamma_deposit(*v, 100, 40.0f, 5.0f);
    const float* n = counts(*v);
    EXPECT_GT(n[90], 0.01f);
    float partial = 0;
    for (int i = 1; i <= kCh; ++i) {
        EXPECT_EQ(p.b_ijk(1, 1, 1, i), n[i]) << i;
        partial += p.b_ijk(1, 1, 1, i);
    }
    EXPECT_NEAR(partial, 1.0f, 1e-4f);
    EXPECT_EQ(p.b_ijk_lim(1, 1, 1, 1), 100 - v->simulation.conv_left);
    EXPECT_EQ(p.b_ijk_lim(1, 1, 1, 2), 100 + v->simulation.conv_right);
}

}  // namespace
}  // namespace vlk
