// Pulse shapes and pile-up time windows, checked against a brute-force scan of two pulses
// and against the worked numbers of the pulse shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "conditioning/molodtsov_table.h"
#include "conditioning/pulse_windows.h"
#include "spectrum_fixture.h"

namespace vlk {
namespace {

using testing::SpectrumState;

// Height of the sum of two parabolic pulses (peak time tp, heights a then b, the second
// starting d later) at its highest point, found by scanning the time axis and refining.
double summed_peak(double a, double b, double tp, double d) {
    auto pulse = [tp](double h, double t) {
        if (t <= 0 || t >= 2 * tp) return 0.0;
        const double u = t / tp - 1;
        return h * (1 - u * u);
    };
    auto sum = [&](double t) { return pulse(a, t) + pulse(b, t - d); };
    const double end = d + 2 * tp;
    const int steps = 400;
    double best_t = 0, best = 0;
    for (int s = 0; s <= steps; ++s) {
        const double t = end * s / steps;
        if (sum(t) > best) {
            best = sum(t);
            best_t = t;
        }
    }
    // Golden-section refinement around the best grid point.
    double lo = std::max(0.0, best_t - end / steps), hi = std::min(end, best_t + end / steps);
    for (int it = 0; it < 60; ++it) {
        const double m1 = lo + (hi - lo) * 0.382, m2 = lo + (hi - lo) * 0.618;
        if (sum(m1) < sum(m2)) lo = m1; else hi = m2;
    }
    return std::max(best, sum((lo + hi) / 2));
}

TEST(PulseWindows, ParabolicWindowsMatchABruteForceScanOfTwoPulses) {
    SpectrumState s(256);
    Vlkcom& v = s.v;
    v.geo_params.exp_par(exp_slot::kGain, 1) = 2.0f;   // keV per channel, h = 1 keV
    v.geo_params.exp_par(exp_slot::kOffset, 1) = 10.0f;  // offset
    s.energy_table();
    const double tp = 1.9e-6;
    struct Pair { int i, j; };
    for (const Pair p : {Pair{40, 40}, Pair{60, 25}, Pair{25, 60}, Pair{90, 70}}) {
        SCOPED_TRACE(::testing::Message() << p.i << " " << p.j);
        const double ei = v.scratch_buffers.pileup_energy(p.i);
        const double ej = v.scratch_buffers.pileup_energy(p.j);
        // While the peak of the sum lies where both pulses are up, the separations that put
        // it into channel k form the window; scan separations up to that limit.
        const double limit = tp * (ei + ej) / std::max(ei, ej) * 0.999;
        const int scans = 20000;
        std::vector<double> width(2 * 256 + 1, 0.0);
        for (int s2 = 0; s2 < scans; ++s2) {
            const double d = limit * (s2 + 0.5) / scans;
            const double peak = summed_peak(ei, ej, tp, d);
            const int k = static_cast<int>(std::floor((peak - 10.0 + 1.0) / 2.0));  // E(k) +- 1
            if (k >= 1 && k <= 512) width[static_cast<std::size_t>(k)] += limit / scans;
        }
        const double lowest_peak = summed_peak(ei, ej, tp, limit);
        for (int k = std::max(p.i, p.j); k <= p.i + p.j + 1; ++k) {
            const double ek = v.scratch_buffers.pileup_energy(k);
            if (ek - 1.0 < lowest_peak + 2.0) continue;  // window reaches past the scan
            const double window = DTIJK(v, static_cast<float>(tp), 0.0f, p.i, p.j, k, false);
            EXPECT_NEAR(window, width[static_cast<std::size_t>(k)], 2e-3 * tp + 2 * limit / scans)
                << "channel " << k;
        }
    }
}

TEST(PulseWindows, ParabolicWindowEdgeCases) {
    SpectrumState s(64);
    Vlkcom& v = s.v;
    v.geo_params.exp_par(exp_slot::kGain, 1) = 2.0f;
    v.geo_params.exp_par(exp_slot::kOffset, 1) = 1.0f;
    s.energy_table();
    const float tp = 1.9e-6f;
    // Equal pulses, channel whose upper edge is 2E: t1 = 0, t2 = tp sqrt(4h/E).
    const float E = v.scratch_buffers.pileup_energy(20);  // 41 keV; channel 40 is 81 keV
    EXPECT_NEAR(DTIJK(v, tp, 0, 20, 20, 40, false), tp * std::sqrt(4.0f * 1.0f / E), 1e-12);
    // Above the sum the window is empty.
    EXPECT_EQ(DTIJK(v, tp, 0, 20, 20, 41, false), 0.0f);
    // Rejector, gain mode: only separations below tpur count.
    float full = DTIJK(v, tp, 0, 20, 20, 38, true);
    ASSERT_GT(full, 0.0f);
    EXPECT_EQ(DTIJK(v, tp, 1e-9f, 20, 20, 38, true), 0.0f);      // t1 > tpur
    EXPECT_FLOAT_EQ(DTIJK(v, tp, 1e-3f, 20, 20, 38, true), full);  // t2 < tpur
    EXPECT_FLOAT_EQ(DTIJK(v, tp, 1e-9f, 20, 20, 38, false), full); // losses: no cut
    // A channel with an energy <= 0 gives no window.
    v.geo_params.exp_par(exp_slot::kOffset, 1) = -20.0f;
    s.energy_table();
    EXPECT_EQ(DTIJK(v, tp, 0, 5, 20, 20, false), 0.0f);
    EXPECT_EQ(DTIJK(v, tp, 0, 20, 10, 20, false), 0.0f);
}

TEST(PulseWindows, BaselineRestorerDropsWindowsOfPulsesThatHaveDecayed) {
    SpectrumState s(64);
    Vlkcom& v = s.v;
    s.energy_table();
    v.pileup_setup.pileup_t1t2(1) = true;
    v.pileup_setup.pulse_type(1) = 1;
    const float tau = v.pileup_setup.pilupfct(1);
    // Pulse of channel 50: 50 keV above a zero offset.
    EXPECT_FLOAT_EQ(PULSE_AMPLITUDE_AT_T(v, 50, tau), 50.0f);        // up to the peak: full
    EXPECT_NEAR(PULSE_AMPLITUDE_AT_T(v, 50, 4 * tau), 50 * 0.1945f, 0.01f);
    v.pileup_setup.blr(1) = 20.0f;
    EXPECT_EQ(DTIJK_T1T2(v, 4 * tau, 5 * tau, 0, 50, false), 0.0f);  // 9.7 keV < 20 keV
    EXPECT_FLOAT_EQ(DTIJK_T1T2(v, 0.5f * tau, tau, 0, 50, false), 0.5f * tau);
}

TEST(PulseWindows, PulseTailPolynomials) {
    EXPECT_NEAR(pulse_decay(1, 1.0001f), 1.03f, 0.01f);
    EXPECT_NEAR(pulse_decay(2, 1.0001f), 1.03f, 0.01f);
    EXPECT_NEAR(pulse_decay(1, 4.0f), 0.1945f, 5e-4f);
    EXPECT_NEAR(pulse_decay(2, 4.0f), 0.0432f, 5e-4f);
    EXPECT_EQ(pulse_decay(1, 18.5f), 0.0f);
    EXPECT_EQ(pulse_decay(2, 9.0f), 0.0f);
    EXPECT_EQ(pulse_decay(1, 1.0f), 0.0f);
}

TEST(PulseWindows, PulseShapeTimes) {
    SpectrumState s(16);
    Vlkcom& v = s.v;
    PileupWork w;
    v.pileup_setup.pileup_model(1) = 3;
    set_pulse_shape(v, w);
    EXPECT_EQ(w.pulse_shape, "par");
    EXPECT_FLOAT_EQ(w.t_peak, 1.9e-6f);
    EXPECT_NEAR(w.t_resolve, 2.687e-6f, 1e-9f);
    EXPECT_FLOAT_EQ(w.t_pulse, 3.8e-6f);
    v.pileup_setup.pileup_model(1) = 4;
    v.pileup_setup.r_molodtsov(1) = 1.0f;
    for (const auto& [type, factor] : {std::pair{1, 1.760023f}, std::pair{2, 1.55465f}}) {
        v.pileup_setup.pulse_type(1) = type;
        set_pulse_shape(v, w);
        EXPECT_EQ(w.pulse_shape, "mol");
        EXPECT_FLOAT_EQ(w.t_pulse, factor * 1e-6f);
        EXPECT_FLOAT_EQ(w.t_resolve, factor * 1e-6f);
    }
}

// The tables of the Molodtsov-Gurbich windows give the windows of TIJK_MOLODTSOV.
TEST(PulseWindows, MolodtsovTableAgreesWithTheWindowFunction) {
    SpectrumState s(80);
    Vlkcom& v = s.v;
    v.geo_params.exp_par(exp_slot::kGain, 1) = 3.0f;
    v.geo_params.exp_par(exp_slot::kOffset, 1) = -17.0f;  // channel 6 at 1 keV: its lower edge below 0
    s.energy_table();
    const float T = 6.2e-6f;
    MolodtsovTable table(v, 80, T);
    int nonzero = 0;
    for (int i = 2; i <= 80; i += 3) {
        for (int j = 2; j <= 80; j += 4) {
            for (int k = 1; k <= i + j + 2; ++k) {
                float a1, a2, b1, b2;
                TIJK_MOLODTSOV(v, i, j, k, T, a1, a2);
                table.window(i, j, k, b1, b2);
                ASSERT_NEAR(b1, a1, 1e-4f * T) << i << " " << j << " " << k;
                ASSERT_NEAR(b2, a2, 1e-4f * T) << i << " " << j << " " << k;
                ASSERT_LE(a1, a2 + 1e-12f);
                if (a2 > a1) ++nonzero;
            }
        }
    }
    EXPECT_GT(nonzero, 100);
    // Channel sums above the two pulses: empty window from 0; below the second pulse: empty;
    // a lower edge below 0: the window reaches tmax.
    float t1, t2;
    TIJK_MOLODTSOV(v, 20, 20, 60, T, t1, t2);
    EXPECT_EQ(t1, 0.0f);
    EXPECT_EQ(t2, 0.0f);
    TIJK_MOLODTSOV(v, 20, 30, 10, T, t1, t2);
    EXPECT_EQ(t1, T);
    EXPECT_EQ(t2, T);
    TIJK_MOLODTSOV(v, 10, 6, 6, T, t1, t2);
    EXPECT_LT(t1, T);
    EXPECT_EQ(t2, T);
}

// The exponential of the vectorised loops against the double-precision one: the margin of
// the two-peak test below rests on its error staying under 1e-6.
TEST(PulseWindows, FastExponentialStaysWithinItsError) {
    double worst = 0;
    for (int i = 0; i <= 400000; ++i) {
        const float y = -87.0f + 175.0f * static_cast<float>(i) / 400000.0f;
        const double exact = std::exp(static_cast<double>(y));
        worst = std::max(worst, std::abs(exp_of(y) - exact) / exact);
    }
    EXPECT_LT(worst, 1e-6);
}

// The two-peak test of the CR-2RC sum without the library's exponential either gives the
// answer of the test with it or says it cannot tell; it cannot tell only next to the
// threshold (or where the threshold has no sign to trust), never up to one shaping time.
TEST(PulseWindows, TwoPeakTestAgreesWithTheLibraryExponential) {
    int checked = 0, open = 0;
    for (int i = 0; i <= 4000; ++i) {
        const float sr = 0.5f + 44.0f * static_cast<float>(i) / 4000.0f;
        const float g = 2.0f * sr * (sr - std::sqrt(sr * sr - 1.0f)) - 1.0f;
        const float threshold = g * std::exp(2.0f * sr);
        std::vector<float> ratios = {1.0f, 2.0f, 2.9f, 10.0f, 1000.0f};
        if (std::isfinite(threshold) && threshold > 0.0f) {
            for (float f : {0.5f, 0.9999f, 0.999999f, 1.0f, 1.000001f, 1.0001f, 2.0f})
                ratios.push_back(threshold * f);
            ratios.push_back(std::nextafter(threshold, 0.0f));
            ratios.push_back(std::nextafter(threshold, 1e38f));
        }
        for (float ratio : ratios) {
            const PeakTest p = cr2rc_peaks(ratio, sr);
            if (!(sr > 1.0f)) {
                EXPECT_EQ(p.two + p.open, 0) << sr;
                continue;
            }
            ++checked;
            if (p.open) {
                ++open;
                const bool near = std::abs(ratio - threshold) <= 2e-5f * threshold;
                EXPECT_TRUE(near || !(g > 0.0f) || 2.0f * sr >= 80.0f) << sr << " " << ratio;
                continue;
            }
            EXPECT_EQ(p.two == 1, two_peaked_cr2rc(ratio, sr)) << sr << " " << ratio;
        }
    }
    EXPECT_GT(checked, 40000);
    EXPECT_GT(open, 0);  // the grid reaches the threshold
}

}  // namespace
}  // namespace vlk
