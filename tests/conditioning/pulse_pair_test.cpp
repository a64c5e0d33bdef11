// The pulse-pair models against a plain transcription of their loops over the window
// functions (which pile-up_pair.cpp reorganises around tables of windows), and the
// behaviour of the models' switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "conditioning/lld.h"
#include "conditioning/pileup.h"
#include "conditioning/pileup_models.h"
#include "conditioning/pulse_windows.h"
#include "spectrum_fixture.h"

namespace vlk {
namespace {

using testing::SpectrumState;

// All three are indexed by channel from 1, with entry 0 unused, and are in counts over the real
// time: losses negative, gains positive. pup also contains the triple term, which the other two do
// not.
struct Result {
    std::vector<double> pup, gains, losses;
};

// The models' loops as they are written down, window by window.
Result reference(Vlkcom& v, PileupWork& w) {
    const int g = v.iong;
    const int n = v.geometry_setup.nch(g);
    const int code = v.pileup_setup.pileup_model(g);
    const double Tr = v.pileup_setup.realtime(g);
    const float pur = v.pileup_setup.pur(g);
    const float T2 = w.t_pulse;
    const float tau = v.pileup_setup.pilupfct(g);
    const FArray<float, 1>& E = v.scratch_buffers.pileup_energy;
    std::vector<double> pup(n + 1), gains(n + 1), losses(n + 1), D(2 * n + 1), P(n + 1),
        Q(n + 1), c(2 * n + 1);
    // Takes the current pile-up off the measured counts, cuts negative results to 0 and normalises
    // the rest to the probabilities P, returning their sum. P is all zero if nothing is left. The
    // extension below the discriminator works on the shared float arrays, so pup and c are copied
    // there and c is copied back.
    auto estimate = [&](bool extend) {
        for (int i = 1; i <= n; ++i) c[i] = std::max<double>(v.spectrum_set.data(i, g) - pup[i], 0.0);
        if (extend && v.pileup_setup.lld_set(g)) {
            for (int i = 1; i <= n; ++i) v.channel_work.pup(i) = static_cast<float>(pup[i]);
            for (int i = 1; i <= n; ++i) v.scratch_buffers.pileup_free(i) = static_cast<float>(c[i]);
            EXTEND_LLD_AUX2_1024(v);
            for (int i = 1; i <= n; ++i) c[i] = v.scratch_buffers.pileup_free(i);
        }
        double sum = 0;
        for (int i = w.ch_first; i <= n; ++i) sum += c[i];
        for (int i = 1; i <= n; ++i) P[i] = i >= w.ch_first && sum != 0 ? c[i] / sum : 0.0;
        return sum;
    };
    // The huge start value makes the first relative change about 1, so the first pass is never
    // taken as converged.
    double R = 1e23;
    const int M = v.run_options.pure_simulation ? 1 : 5;
    for (int t = 1; t <= M; ++t) {
        const double R_prev = R;
        R = estimate(true) / Tr;
        // Leaving here keeps pup, losses and D of the previous pass, since they are cleared only
        // further down. A rate going from 1000 to 1005 (0.5 %) ends the loop.
        if (std::abs(R - R_prev) / R_prev <= 0.01) break;
        // The rate of pulse pairs, R^2, times the Poisson probability that no further pulse
        // arrives within T2. P[i] and P[j] later pick the channels of the pair.
        const double gr = R * R * std::exp(-T2 * R);
        std::fill(pup.begin(), pup.end(), 0.0);
        for (int i = w.ch_first; i <= n; ++i) {
            if (!(P[i] > 0)) continue;
            for (int j = w.ch_first; j <= n; ++j) {
                if (!(P[j] > 0)) continue;
                if (code == 3) {
                    for (int k = std::max(i, j); k <= i + j; ++k)
                        pup[i] -= (DTIJK(v, w.t_peak, pur, i, j, k, false) +
                                   DTIJK(v, w.t_peak, pur, j, i, k, false)) * P[i] * P[j] * gr;
                    continue;
                }
                float t1, t2;
                // Here i is the first pulse and j the second. The test on t1 is written so that a
                // NaN is skipped like a window that starts after T2.
                for (int k = j; k <= i + j; ++k) {
                    TIJK_MOLODTSOV(v, i, j, k, T2, t1, t2);
                    if (!(t1 <= T2)) continue;
                    const double s = t1 / tau;
                    const int type = v.pileup_setup.pulse_type(g);
                    // Decides whether the pair still shows as two pulses; the first is then lost
                    // only if first_pulse_lost says so. For type 2 the limit on the energy ratio
                    // falls with the delay: at s = 1 it is e^2 = 7.39, at s = 2 it is (4 * 0.268 -
                    // 1) * e^4 = 3.92.
                    const bool two = s > 1 && (type == 1 ||
                        (type == 2 && E(k) / E(j) < (2 * s * (s - std::sqrt(s * s - 1)) - 1) * std::exp(2 * s)));
                    if (!two || v.pileup_setup.first_pulse_lost(g))
                        pup[i] -= DTIJK_T1T2(v, t1, t2, pur, i, false) * P[i] * P[j] * gr;
                }
                // The same pair with the roles exchanged: i is now the second pulse, and its loss
                // is counted without the test for two separate pulses.
                for (int k = i; k <= i + j; ++k) {
                    TIJK_MOLODTSOV(v, j, i, k, T2, t1, t2);
                    if (t1 <= T2) pup[i] -= DTIJK_T1T2(v, t1, t2, pur, j, false) * P[i] * P[j] * gr;
                }
            }
        }
        // pup holds only losses, as a rate, at this point. This copy must be taken before the
        // gains are added, because gains are found below as the difference.
        for (int i = 1; i <= n; ++i) losses[i] = pup[i] * Tr;
        std::fill(D.begin(), D.end(), 0.0);
        for (int k = w.ch_first; k <= n; ++k) {
            for (int i = w.ch_first; i <= (code == 3 ? k - 1 : n); ++i) {
                if (!(P[i] > 0)) continue;
                const int j0 = code == 3 ? k - i : 1;
                // For model 3, j starts one channel below the one whose sum with i reaches k. With
                // ch_shift = 2, k = 20 and i = 8 it starts at 20 - 8 - 2 - 1 = 9. The other model
                // tries every j from ch_first and leaves the choice to the time window.
                for (int j = std::max(w.ch_first, j0 - w.ch_shift - 1); j <= k - 1; ++j) {
                    if (!(P[j] > 0)) continue;
                    double x = 0;
                    if (code == 3) {
                        x = DTIJK(v, w.t_peak, pur, i, j, k, true);
                    } else {
                        float t1, t2;
                        TIJK_MOLODTSOV(v, i, j, k, T2, t1, t2);
                        if (!(t1 <= T2)) continue;
                        x = DTIJK_T1T2(v, t1, t2, pur, i, true);
                    }
                    pup[k] += x * P[i] * gr * P[j];
                    D[k] += x * P[i] * gr * P[j];
                }
            }
        }
        for (int i = 1; i <= n; ++i) {
            pup[i] *= Tr;
            gains[i] = pup[i] - losses[i];
        }
        for (double& d : D) d *= Tr;
    }
    // The final estimate goes without the extension and also renews P, which the triple term uses.
    const double sigma = estimate(false);
    R = sigma / Tr;
    double S3 = 0;
    for (int i = w.ch_first; i <= n; ++i) {
        Q[i] = sigma != 0 ? D[i] / sigma : 0;
        S3 += D[i];
    }
    const double R3 = S3 / Tr;
    // Triple pile-up treats an event that is already a pair, with spectrum Q from the gains D, as
    // one partner of a further pulse. It is added for model 3 if pairs make up at least 1 % of the
    // rate, or in a pure simulation.
    if (code == 3 && (R3 / R >= 0.01 || v.run_options.pure_simulation)) {
        std::vector<double> X(n + 1);
        const double hh = R * R * std::exp(-T2 * R3);
        for (int i = w.ch_first; i <= n; ++i) {
            const double a = 2 * hh * P[i];
            if (!(a > 0)) continue;
            for (int j = w.ch_first; j <= n; ++j) {
                const double b = a * Q[j];
                if (!(b > 0)) continue;
                // The sum may lie above the spectrum and the pulse is lost all the same, so k runs
                // past n, but not past 2n, where the energy table ends.
                for (int k = std::max(i, j); k <= std::min(i + j + w.ch_shift, 2 * n); ++k)
                    X[i] -= DTIJK(v, w.t_peak, 0, i, j, k, true) * b;
            }
        }
        for (int k = w.ch_first; k <= n; ++k)
            for (int i = w.ch_first; i <= k - 1; ++i) {
                const double a = hh * P[i];
                if (!(a > 0)) continue;
                for (int j = std::max(w.ch_first, k - w.ch_shift - i); j <= k - 1; ++j)
                    X[k] += DTIJK(v, w.t_peak, pur, i, j, k, true) * a * Q[j];
            }
        // Only pup receives the triple term; gains and losses remain those of pairs.
        for (int i = 1; i <= n; ++i) pup[i] += X[i] * Tr;
    }
    return {pup, gains, losses};
}

// Sets up the work data that both the reference and the tested code read. Call it after the
// calibration and the pulse settings are in place, since the energies and the pulse times are
// derived from them.
void prepare(Vlkcom& v, PileupWork& w) {
    const int n = v.geometry_setup.nch(1);
    w.ch_first = 2;
    const FArray<float, 2>& e = v.geo_params.exp_par;
    // The channels by which a sum is shifted, as both pulses carry the offset: 12 keV at 5 keV per
    // channel gives int(0.5 + 2.4) = 2.
    w.ch_shift = static_cast<int>(0.5f + e(exp_slot::kOffset, 1) / e(exp_slot::kGain, 1));
    // Twice the length of the spectrum, because sums of two channels are looked up here.
    for (int i = 1; i <= 2 * n; ++i) {
        const float x = static_cast<float>(i);
        v.scratch_buffers.pileup_energy(i) =
            (e(exp_slot::kQuadratic, 1) * x + e(exp_slot::kGain, 1)) * x + e(exp_slot::kOffset, 1);
    }
    set_pulse_shape(v, w);
}

void spectrum(SpectrumState& s, int n, float scale) {
    std::vector<float> c(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        const float x = static_cast<float>(i);
        // For n = 40 the plateau ends after channel 31 and the peak is at channel 24 with a sigma
        // of 2 channels.
        c[i - 1] = scale * ((i < 0.8 * n ? 300.0f + x : 10.0f) +
                            3000.0f * std::exp(-(x - 0.6f * n) * (x - 0.6f * n) / 8.0f));
    }
    s.set_counts(c);
}

TEST(PulsePairModels, AgreeWithTheirLoopsWindowByWindow) {
    struct Case {
        int model, type;
        bool first_lost, restorer, pure;
        float pur, offset, quadratic = 0;
    };
    // The cases cover both models, both pulse types, each switch, the rejector and offsets of
    // either sign. The last two bend the calibration: 0.01 * 40^2 adds 16 keV at the top, more
    // than three channels, so energies no longer add up by channel number alone.
    const Case cases[] = {
        {3, 2, false, false, false, 0, 12},  {3, 2, false, false, true, 0.3e-6f, 12},
        {3, 1, false, true, false, 0, -9},   {4, 1, false, false, false, 0, 12},
        {4, 2, true, false, true, 0.5e-6f, 5}, {4, 2, false, true, false, 0, 12},
        {3, 2, false, false, false, 0, 12, 0.01f}, {4, 1, false, false, false, 0, 12, 0.01f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.model << c.type << c.first_lost << c.restorer << c.pure);
        SpectrumState s(40);
        Vlkcom& v = s.v;
        spectrum(s, 40, 200.0f);
        v.geo_params.exp_par(exp_slot::kGain, 1) = 5.0f;
        v.geo_params.exp_par(exp_slot::kOffset, 1) = c.offset;
        v.geo_params.exp_par(exp_slot::kQuadratic, 1) = c.quadratic;
        PileupSetup& p = v.pileup_setup;
        p.pileup_model(1) = c.model;
        p.pulse_type(1) = c.type;
        p.first_pulse_lost(1) = c.first_lost;
        p.pileup_t1t2(1) = c.restorer;
        p.blr(1) = c.restorer ? 30.0f : 0.0f;
        p.pur(1) = c.pur;
        p.pur_on(1) = c.pur > 0;
        p.realtime(1) = 40.0f;
        v.run_options.pure_simulation = c.pure;
        PileupWork w;
        prepare(v, w);
        // The reference runs first on the same state and keeps its result in its own vectors, so
        // the tested code may overwrite the shared arrays.
        const Result ref = reference(v, w);
        pulse_pair_pileup(v, w);
        // The tolerance is a fraction of the largest pile-up, not of each channel, because gains
        // and losses nearly cancel in some channels. The check that scale exceeds 1 rules out a
        // comparison of empty results.
        double scale = 0;
        for (int i = 1; i <= 40; ++i) scale = std::max(scale, std::abs(ref.pup[i]));
        ASSERT_GT(scale, 1.0);
        for (int i = 1; i <= 40; ++i) {
            EXPECT_NEAR(v.channel_work.pup(i), ref.pup[i], 2e-3 * scale) << i;
            EXPECT_NEAR(v.channel_work.pupgains(i), ref.gains[i], 2e-3 * scale) << i;
            EXPECT_NEAR(v.channel_work.puplosses(i), ref.losses[i], 2e-3 * scale) << i;
        }
    }
}

// A tenth of the counts over 2.5 times the time gives 25 times less rate than in the test above,
// which keeps the pairs below the 1 % limit for triple pile-up. Only then must gains and losses
// add up to pup.
TEST(PulsePairModels, GainsAndLossesMakeUpThePileupWithoutItsTripleTerm) {
    SpectrumState s(40);
    Vlkcom& v = s.v;
    spectrum(s, 40, 20.0f);
    v.pileup_setup.pileup_model(1) = 3;
    v.pileup_setup.realtime(1) = 100.0f;
    v.geo_params.exp_par(exp_slot::kGain, 1) = 5.0f;
    PileupWork w;
    prepare(v, w);
    pulse_pair_pileup(v, w);
    const auto lines = s.console();
    const bool triple = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("...do not calculate triple pileup") != std::string::npos;
    });
    // If this fails, the settings no longer suit the test and the sums below would say nothing.
    ASSERT_TRUE(triple) << "the case is meant to be without triple pile-up";
    for (int i = 1; i <= 40; ++i)
        EXPECT_NEAR(v.channel_work.pupgains(i) + v.channel_work.puplosses(i),
                    v.channel_work.pup(i), 1e-3f * (1 + std::abs(v.channel_work.pup(i))));
    EXPECT_EQ(lines.back(), "ready geo  1");
}

}  // namespace
}  // namespace vlk
