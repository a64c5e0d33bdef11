// Depth-dependent and detector-resolution convolutions: analytic properties of Gaussian
// folding (constant spectra stay constant, a delta gives the kernel, variances add).
#include "spread/depth_convolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "physics/detector_response.h"
#include "spread/conv_fixture.h"
#include "support/spread_tables.h"

namespace vlk {
namespace {

using namespace testing;

TEST(CONVFWHM, ConstantDeltaAndAddedVariances) {
    const float s1 = 4.0f;
    auto v = conv_state(s1 * 2.35482f);
    ICONV(*v, v->iong);
    float* c = counts(*v);
    // A constant spectrum stays constant away from the ends.
    for (int i = 1; i <= kCh; ++i) c[i] = 10.0f;
    CONVFWHM(*v, v->iong, 1);
    for (int i = 30; i <= kCh - 30; ++i) EXPECT_NEAR(c[i], 10.0f, 1e-3f) << i;
    // A delta gives the kernel.
    for (int i = 1; i <= kCh; ++i) c[i] = 0.0f;
    c[100] = 1.0f;
    CONVFWHM(*v, v->iong, 1);
    const float* w = &v->synthesis_memory(1).dsigmad(0);
    for (int k = 0; k <= v->synthesis_memory(1).kernel_half_width; ++k) {
        EXPECT_FLOAT_EQ(c[100 + k], w[k]);
        EXPECT_FLOAT_EQ(c[100 - k], w[k]);
    }
    // A Gaussian of sigma s2 folded with one of s1 has variance s1^2 + s2^2.
    const float s2 = 6.0f;
    for (int i = 1; i <= kCh; ++i) c[i] = std::exp(-(i - 100.0f) * (i - 100.0f) / (2 * s2 * s2));
    const Moments before = moments(c, 1, kCh);
    CONVFWHM(*v, v->iong, 1);
    const Moments after = moments(c, 1, kCh);
    EXPECT_NEAR(after.sum, before.sum, 1e-3f * before.sum);
    EXPECT_NEAR(after.mean, 100.0f, 1e-3f);
    EXPECT_NEAR(after.var, s1 * s1 + s2 * s2 + 1.0f / 12.0f, 0.05f);  // plus the bin term
    // Zero and negative channels are not spread and are lost.
    for (int i = 1; i <= kCh; ++i) c[i] = 0.0f;
    c[50] = -3.0f;
    CONVFWHM(*v, v->iong, 1);
    EXPECT_EQ(c[50], 0.0f);
    // Any other mode changes nothing.
    c[50] = 2.0f;
    CONVFWHM(*v, v->iong, 7);
    EXPECT_EQ(c[50], 2.0f);
}

// A deposit spread over its neighbours: every channel of the window within the kernel's
// reach takes value * w[|t - c|] once, and nothing else changes, whether the window cuts
// the low wing, the high wing, the centre, or leaves nothing of the kernel.
TEST(SpreadChannel, EachChannelOfTheWindowWithinReachTakesItsWeightOnce) {
    constexpr int kLen = 24;
    const float w[] = {8.0f, 4.0f, 2.0f, 1.0f};
    for (int hw : {0, 1, 3})
        for (int c = 1; c <= 12; ++c)
            for (auto [lo, hi] : {std::pair{1, 20}, {c + 1, 20}, {1, c - 1}, {c, c}, {std::max(c - 2, 1), c + 1}, {9, 5}}) {
                std::vector<float> counts(kLen, 0.5f);
                spread_channel(w, hw, 3.0f, c, counts.data(), lo, hi);
                for (int t = 0; t < kLen; ++t) {
                    const int k = t - c;
                    const bool reached = t >= lo && t <= hi && k >= -hw && k <= hw;
                    EXPECT_EQ(counts[static_cast<std::size_t>(t)], reached ? 0.5f + 3.0f * w[k < 0 ? -k : k] : 0.5f)
                        << "hw " << hw << " c " << c << " window " << lo << ".." << hi << " channel " << t;
                }
            }
}

TEST(CONVFWHM, TotalSpectrumStaysInsideTheWindows) {
    auto v = conv_state(10.0f);
    ICONV(*v, v->iong);
    v->geometry_setup.roi_lo(1, 1) = 50;
    v->geometry_setup.roi_hi(1, 1) = 120;
    float* t = &v->spectrum_set.totspc(1, 1) - 1;
    t[52] = 1.0f;
    t[30] = 5.0f;  // outside the windows: kept as it is
    CONVFWHM(*v, v->iong, 0);
    EXPECT_EQ(t[30], 5.0f);
    float inside = 0;
    for (int i = 50; i <= 120; ++i) inside += t[i];
    EXPECT_LT(inside, 1.0f);  // what spread below channel 50 is dropped
    EXPECT_GT(inside, 0.6f);
    for (int i = 31; i < 50; ++i) EXPECT_EQ(t[i], 0.0f);
}

TEST(CONVFWHM, EnergyDependentWidths) {
    auto v = conv_state(0.5f);  // below a channel: sigma 1 channel
    v->geo_params.exp_par(exp_slot::kFwhmSlope, 1) = 1e-9f;
    float* c = counts(*v);
    c[100] = 1.0f;
    CONVFWHM(*v, v->iong, 1);
    EXPECT_FLOAT_EQ(v->synthesis_memory(1).sigfwhm, 1.0f);
    EXPECT_NEAR(moments(c, 1, kCh).var, 1.0f, 0.02f);
    // Double scattering: the lowest channels three times wider than the highest.
    v->geo_params.exp_par(exp_slot::kFwhm, 1) = 2.35482f * 3.0f;
    v->geo_params.exp_par(exp_slot::kFwhmSlope, 1) = 0.0f;
    v->geometry_setup.roi_lo(1, 1) = 40;
    v->geometry_setup.roi_hi(1, 1) = 160;
    // Range 1..175 (sigma 9 at the low end reaches below channel 1; sigma 3 above 160).
    for (int i = 1; i <= kCh; ++i) c[i] = 0.0f;
    c[175] = 1.0f;
    c[195] = 1.0f;  // above the range: lost
    CONVFWHM(*v, v->iong, -1);
    EXPECT_EQ(c[195], 0.0f);
    EXPECT_FLOAT_EQ(v->synthesis_memory(1).sigfwhm, 3.0f);
    EXPECT_NEAR(moments(c, 1, kCh).var, 9.0f, 0.05f);
    for (int i = 1; i <= kCh; ++i) c[i] = 0.0f;
    c[1] = 1.0f;
    CONVFWHM(*v, v->iong, -1);
    EXPECT_FLOAT_EQ(v->synthesis_memory(1).sigfwhm, 9.0f);
}

// A table of three rows: beam energies 1000, 800, 600 keV with FWHMs 2.35482 x (2, 4, 6).
void fill_table(Vlkcom& v) {
    DepthTables& d = v.depth_tables;
    d.depth_mode(1, 1) = DepthMode::kComputed;
    d.depth_npts(1, 1) = 3;
    const float e[] = {1000, 800, 600}, s[] = {2, 4, 6};
    for (int r = 1; r <= 3; ++r) {
        d.depth(1, 1, 1, r) = e[r - 1];
        d.depth(1, 1, 2, r) = 2.35482f * s[r - 1];
    }
    testing::take_spread_tables(v);
}

TEST(CONVDEPT, WidthFromTheTableAndKernelReuse) {
    auto v = conv_state(1.0f);
    fill_table(*v);
    SimulationState& sim = v->simulation;
    float* c = counts(*v);
    auto deposit = [&](int ch, float energy) { CONVDEPT(*v, 1, {1.0f, ch, energy}, 1, 1, 2); };
    sim.npts_conv = 3;
    sim.flag_new_el = true;
    deposit(100, 700.0f);  // half-way between rows 2 and 3: sigma 5 channels
    EXPECT_FALSE(sim.flag_new_el);
    EXPECT_EQ(sim.npts_conv, 3);
    EXPECT_NEAR(v->synthesis_memory(1).sigfwhm, 5.0f, 1e-4f);
    const Moments m = moments(c, 1, kCh);
    EXPECT_NEAR(m.sum, 1.0f, 1e-4f);
    EXPECT_NEAR(m.var, 25.0f + 1.0f / 12.0f, 0.05f);
    // A width 0.1 % wider reuses the kernel; the cursor moves only with a new kernel.
    deposit(100, 699.6f);
    EXPECT_NEAR(v->synthesis_memory(1).sigfwhm, 5.0f, 1e-4f);
    deposit(100, 900.0f);  // rows 1 and 2: sigma 3, cursor to row 2
    EXPECT_NEAR(v->synthesis_memory(1).sigfwhm, 3.0f, 1e-4f);
    EXPECT_EQ(sim.npts_conv, 2);
    // Below the cursor row: its width; above the surface: the surface width.
    deposit(100, 100.0f);
    EXPECT_NEAR(v->synthesis_memory(1).sigfwhm, 4.0f, 1e-4f);
    deposit(100, 5000.0f);
    EXPECT_NEAR(v->synthesis_memory(1).sigfwhm, 2.0f, 1e-4f);
    // A tiny width still gives half-width 5 and a kernel summing to 1.
    v->depth_tables.depth(1, 1, 2, 1) = 1e-6f;
    testing::take_spread_tables(*v);
    sim.flag_new_el = true;
    deposit(100, 5000.0f);
    EXPECT_EQ(v->synthesis_memory(1).kernel_half_width, 5);
    EXPECT_FLOAT_EQ(v->synthesis_memory(1).dsigmad(0), 1.0f);
}

TEST(CONVDEPT, StaysInTheWindowsAndEqualRowEnergies) {
    auto v = conv_state(1.0f);
    fill_table(*v);
    v->depth_tables.depth(1, 1, 1, 2) = 1000.0f;  // rows 1 and 2 at one energy
    testing::take_spread_tables(*v);
    v->geometry_setup.roi_lo(1, 1) = 95;
    v->geometry_setup.roi_hi(1, 1) = 105;
    SimulationState& sim = v->simulation;
    sim.npts_conv = 2;
    sim.flag_new_el = true;
    CONVDEPT(*v, 1, {1.0f, 100, 1000.0f}, 1, 1, 2);
    EXPECT_NEAR(v->synthesis_memory(1).sigfwhm, 3.0f, 1e-4f);  // the mean of the two widths
    float* c = counts(*v);
    for (int i = 1; i <= kCh; ++i) {
        if (i < 95 || i > 105) {
            EXPECT_EQ(c[i], 0.0f) << i;
        }
    }
}

TEST(CONVDEPTNRA, SearchFromTheSurface) {
    auto v = conv_state(1.0f);
    fill_table(*v);
    CONVDEPTNRA(*v, 1, {1.0f, 100, 700.0f}, 1, 1);
    EXPECT_NEAR(v->synthesis_memory(1).sigfwhm, 5.0f, 1e-4f);
    CONVDEPTNRA(*v, 1, {1.0f, 100, 500.0f}, 1, 1);  // beyond the last row: the line through rows 2 and 3
    EXPECT_NEAR(v->synthesis_memory(1).sigfwhm, 7.0f, 1e-4f);
}

TEST(LowShift, TheKernelOfAChannelAsksForAShiftOnItsWidth) {
    auto v = conv_state(1.0f);
    v->geometry_setup.conv_kind(1) = 3;
    const SpectrumEvaluation ev = spectrum_evaluation(*v, 1);
    // t = 16: z = -2 ln(0.16/3) = 5.862, int(5 * 2.421) + 1 = 13; sigma 2.5: t = 8,
    // z = -2 ln(0.08/3) = 7.249, int(2.5 * 2.692) + 1 = 7.
    EXPECT_EQ(low_shift_for(ev, 5.0f, 3.034854f), 13);
    EXPECT_EQ(low_shift_for(ev, 2.5f, 3.034854f), 7);
    // A kernel whose tail point lies within the start value asks for nothing.
    EXPECT_EQ(low_shift_for(ev, 0.5f, 3.034854f), 0);
}

// The shift is the smallest one, from the start value up, that no kernel built for a
// deposit into a fitted channel asks to exceed: a wide kernel below the fitted channels (a
// deposit from deeper than the windows see) leaves it, one in them raises it, and while
// the chain runs nothing moves it.
TEST(LowShift, FollowsTheKernelsOfTheFittedChannelsOnly) {
    struct Kernel {
        float sigma;
        int channel;
    };
    struct Case {
        const char* what;
        std::vector<Kernel> kernels;
        int shift;
    };
    // Window 1 from channel 50, start value 3; sigma 5 asks for 13, sigma 2.5 for 7.
    const std::vector<Case> cases = {
        {"no kernel", {}, 3},
        {"a wide kernel high in the window", {{5.0f, 120}}, 13},
        {"a wide kernel below the window", {{5.0f, 40}, {2.5f, 120}}, 7},
        {"a wide kernel among the channels the narrower ones shift out", {{5.0f, 55}, {2.5f, 120}}, 7},
        {"a wide kernel at the first channel it leaves in the fit", {{5.0f, 63}, {2.5f, 120}}, 13},
        {"a wide kernel alone in the first channels, shifted just past", {{5.0f, 55}}, 6},
        {"kernels in any order", {{2.5f, 120}, {5.0f, 55}, {5.0f, 40}}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = conv_state(1.0f);
        v->geometry_setup.conv_kind(1) = 3;
        v->geometry_setup.roi_lo(1, 1) = 50;
        const SpectrumEvaluation ev = spectrum_evaluation(*v, 1);
        v->synthesis_memory(1).low_shift = 40;  // an earlier synthesis's
        start_low_shift(ev);
        EXPECT_EQ(v->synthesis_memory(1).low_shift, 3);
        for (const Kernel& k : c.kernels) ask_low_shift(ev, k.sigma, 3.034854f, k.channel);
        settle_low_shift(ev);
        EXPECT_EQ(v->synthesis_memory(1).low_shift, c.shift);
        // The chain keeps the shift: a new synthesis neither resets nor raises it.
        v->sample.mcmc_running = true;
        start_low_shift(ev);
        ask_low_shift(ev, 50.0f, 3.034854f, 150);
        settle_low_shift(ev);
        EXPECT_EQ(v->synthesis_memory(1).low_shift, c.shift);
    }
}

// A deposit whose kernel is reused within its tolerance (0.2 %) notes its own width all the
// same: which deposits rebuild the kernel follows where the slabs fall, and the shift must
// not. Deposits of sigma 5 (each asking for 13) into channels 55 to 70, the deepest first as
// the synthesis makes them: the kernel built at channel 55, below the channels the shift
// leaves in the fit, and reused above. The shift is 13, as if each deposit had built its
// kernel; with the width noted where the kernel was built alone it was 6.
TEST(LowShift, AReusedKernelNotesTheWidthOfEveryDeposit) {
    auto v = conv_state(1.0f);
    fill_table(*v);
    v->geometry_setup.conv_kind(1) = 3;
    v->geometry_setup.roi_lo(1, 1) = 50;
    const SpectrumEvaluation ev = spectrum_evaluation(*v, 1);
    start_low_shift(ev);
    SimulationState& sim = v->simulation;
    sim.npts_conv = 3;
    sim.flag_new_el = true;
    for (int ch = 55; ch <= 70; ++ch) {
        CONVDEPT(*v, 1, {1.0f, ch, 700.0f + 0.01f * static_cast<float>(ch - 55)}, 1, 1, 2);
        EXPECT_NEAR(v->synthesis_memory(1).sigfwhm, 5.0f, 1e-4f);  // built once, at 55
    }
    settle_low_shift(ev);
    EXPECT_EQ(v->synthesis_memory(1).low_shift, 13);
}

// The bracketing row of a table whose energies fall (with runs of equal energies) is found by
// a search from a nearby row; it must be the row the downward search from the cursor finds,
// for every energy, cursor and starting row (in the table or off it), and a table that
// rises somewhere keeps the downward search.
TEST(DepthWidth, BisectionFindsTheRowOfTheDownwardSearch) {
    std::vector<float> e{900, 850, 850, 800, 700, 700, 700, 500, 300, 299, 100, 100};
    std::vector<float> w(e.size());
    for (std::size_t i = 0; i < w.size(); ++i) w[i] = 1.0f + 0.5f * static_cast<float>(i);
    SpreadColumns t;
    t.energy = e.data();
    t.width = w.data();
    t.n = static_cast<int>(e.size());
    for (int cursor = 1; cursor <= t.n; ++cursor)
        for (float energy = 50; energy <= 950; energy += 0.5f) {
            t.falling = false;
            const SpreadWidth a = depth_width(t, energy, cursor);
            t.falling = true;
            for (int near = 0; near <= t.n + 1; ++near) {
                t.near = near;
                const SpreadWidth b = depth_width(t, energy, cursor);
                ASSERT_EQ(a.row, b.row) << energy << " " << cursor << " " << near;
                ASSERT_EQ(a.bracketed, b.bracketed) << energy << " " << cursor << " " << near;
                ASSERT_EQ(a.width, b.width) << energy << " " << cursor << " " << near;
            }
        }
}

}  // namespace
}  // namespace vlk
