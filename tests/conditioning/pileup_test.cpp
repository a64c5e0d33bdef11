// The pile-up driver: skip rules, the temporary reduction of long spectra, the cache file,
// the background; and the models against a Monte Carlo pulse train.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "conditioning/compression.h"
#include "conditioning/pileup.h"
#include "toolbox/free_form.h"
#include "spectrum_fixture.h"
#include "control/spectrum_selection.h"

namespace vlk {
namespace {

using testing::SpectrumState;

// A plateau with a peak: enough counts that the fast model has something to convolve.
std::vector<float> plateau(int n, float level = 400.0f) {
    std::vector<float> c(static_cast<std::size_t>(n));
    // With n channels the plateau climbs from level towards 1.8 * level and drops to 5 counts at x
    // = 0.8. The peak stands at 0.6 n, 20 * level high, with a sigma of 0.01 n, since 2 sigma^2 =
    // 2e-4. For n = 100 the peak is at channel 60 with sigma 1, and channel 79 is the last one of
    // the plateau.
    for (int i = 1; i <= n; ++i) {
        const float x = static_cast<float>(i) / static_cast<float>(n);
        c[static_cast<std::size_t>(i - 1)] =
            (x < 0.8f ? level * (1 + x) : 5.0f) + 20 * level * std::exp(-(x - 0.6f) * (x - 0.6f) / 2e-4f);
    }
    return c;
}

// The default name holds for the fixture's default spectrum only, because the name carries the
// sample and spectrum numbers.
std::filesystem::path cache_path(const SpectrumState& s, const std::string& name = "abu0101.dat") {
    return s.dir.path() / name;
}

// Searches everything said so far for the text anywhere in a line, so a test about one particular
// XPILEUP call has to clear the platform's console before it.
bool said(const SpectrumState& s, const std::string& text) {
    for (const std::string& l : s.console())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// A cache file on disk is the sign that the pile-up was computed. Each case therefore gets a fresh
// state with its own directory contents and changes just one setting. The last two cases bracket
// the limit on the shaping value: 1e-15 is still skipped, 1.1e-15 is computed.
TEST(Pileup, SkippedSpectraAreLeftAlone) {
    struct Case {
        const char* what;
        void (*set)(Vlkcom&);
        bool computed;
    };
    const Case cases[] = {
        {"pixe", [](Vlkcom& v) { v.geometry_setup.is_pixe(1) = true; }, false},
        {"sims", [](Vlkcom& v) { v.geometry_setup.is_sims(1) = true; }, false},
        {"nrp", [](Vlkcom& v) { v.geometry_setup.is_nrp(1) = true; }, false},
        {"linked", [](Vlkcom& v) { v.batch_entry.link1(1, 1) = 2; }, false},
        {"no real time", [](Vlkcom& v) { v.pileup_setup.realtime(1) = 0; }, false},
        {"shaping 1e-15", [](Vlkcom& v) { v.pileup_setup.pilupfct(1) = 1e-15f; }, false},
        {"shaping 1.1e-15", [](Vlkcom& v) { v.pileup_setup.pilupfct(1) = 1.1e-15f; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpectrumState s(64);
        s.set_counts(plateau(64, 4000.0f));
        c.set(s.v);
        XPILEUP(s.v);
        EXPECT_EQ(std::filesystem::exists(cache_path(s)), c.computed);
        if (!c.computed) {
            // Channel 40 of 64 (x = 0.625) lies on the flank of the peak, where there are plenty
            // of counts to lose, so an added pile-up would show here.
            EXPECT_EQ(s.v.spectrum_set.back(40, 1), 0.0f);
        }
    }
}

// Compares the driver's automatic reduction of 512 channels with the same reduction done by hand
// on a 256-channel spectrum, and checks that the caller's settings come back exactly, not merely
// within rounding.
TEST(Pileup, LongSpectraAreComputedOnAReducedScale) {
    SpectrumState s(512);
    Vlkcom& v = s.v;
    // The discriminator at channel 10 cuts the counts below it.
    std::vector<float> counts = plateau(512, 2000.0f);
    for (int i = 0; i < 9; ++i) counts[static_cast<std::size_t>(i)] = 0.0f;
    s.set_counts(counts);
    v.geo_params.exp_par(exp_slot::kGain, 1) = 2.0f;
    v.geo_params.exp_par(exp_slot::kOffset, 1) = 30.0f;
    v.geo_params.exp_par(exp_slot::kQuadratic, 1) = 1e-4f;
    v.pileup_setup.lld_set(1) = true;
    v.pileup_setup.lld_ch(1) = 10;
    ASSERT_TRUE(pileup_spectrum(v));
    // Everything the reduction touched is as it was.
    EXPECT_EQ(v.geometry_setup.nch(1), 512);
    EXPECT_EQ(v.geometry_setup.xcmprfct(1), 1.0f);
    EXPECT_EQ(v.geo_params.exp_par(exp_slot::kGain, 1), 2.0f);
    EXPECT_EQ(v.geo_params.exp_par(exp_slot::kOffset, 1), 30.0f);
    EXPECT_EQ(v.geo_params.exp_par(exp_slot::kQuadratic, 1), 1e-4f);
    EXPECT_EQ(v.pileup_setup.lld_ch(1), 10);
    for (int i = 1; i <= 512; ++i) ASSERT_EQ(v.spectrum_set.data(i, 1), counts[i - 1]);
    // pup is stored from channel 1, so full[0] is channel 1. At this point it is already back on
    // the 512-channel scale.
    const std::vector<float> full(v.channel_work.pup.data(), v.channel_work.pup.data() + 512);

    // The same by hand: 256 channels of two, the calibration of the compressed scale
    // (channel x ends where channel 2x ends: 30 + 2 (2x) + 1e-4 (2x)^2 keV), the
    // discriminator in channel 5, which holds channels 9 and 10, and the result spread back.
    SpectrumState r(256);
    std::vector<float> halved(256);
    compress_channels(counts, 2, halved);
    r.set_counts(halved);
    r.v.geometry_setup.xcmprfct(1) = 2.0f;
    FArray<float, 2>& p = r.v.geo_params.exp_par;
    // Check with compressed channel 100: 30 + 4 * 100 + 4e-4 * 100^2 = 434 keV, the same as full
    // channel 200 with 30 + 2 * 200 + 1e-4 * 200^2. The offset stays, the gain doubles and the
    // quadratic term grows fourfold.
    p(exp_slot::kOffset, 1) = 30.0f;
    p(exp_slot::kGain, 1) = 4.0f;
    p(exp_slot::kQuadratic, 1) = 4e-4f;
    r.v.pileup_setup.lld_set(1) = true;
    r.v.pileup_setup.lld_ch(1) = 5;
    ASSERT_TRUE(pileup_spectrum(r.v));
    // restore_channels works in place: it expects the 256 compressed values at the front of a
    // vector that already has the full 512 entries, hence the copy first and the resize after it.
    std::vector<float> spread(r.v.channel_work.pup.data(), r.v.channel_work.pup.data() + 256);
    spread.resize(512);
    std::vector<float> work(256);
    restore_channels(spread, 256, 2, work);
    double total = 0;
    for (int i = 0; i < 512; ++i) {
        // The tolerance is relative for large values and levels off at 1e-3 counts near zero,
        // where gains and losses may cancel.
        EXPECT_NEAR(full[i], spread[i], 1e-3 * (1 + std::abs(spread[i]))) << i;
        total += std::abs(full[i]);
    }
    // Without this, two results that are both zero would pass the comparison above.
    EXPECT_GT(total, 1.0);

    // 511 channels are not reduced: the pile-up reaches the top channels unsmoothed.
    SpectrumState t(511);
    t.set_counts(plateau(511, 2000.0f));
    ASSERT_TRUE(pileup_spectrum(t.v));
    EXPECT_EQ(t.v.geometry_setup.nch(1), 511);
}

TEST(Pileup, CacheFileIsReusedOnlyForTheSameCalculation) {
    SpectrumState s(128);
    Vlkcom& v = s.v;
    s.set_counts(plateau(128, 3000.0f));
    // A background that is not zero shows that the pile-up is added to what is there and does not
    // replace it.
    for (int i = 1; i <= 128; ++i) v.spectrum_set.back(i, 1) = 7.0f;
    XPILEUP(v);
    ASSERT_TRUE(std::filesystem::exists(cache_path(s)));
    EXPECT_EQ(v.pileup_setup.pileup_file(1), "abu0101.dat");
    const std::vector<float> pup(v.channel_work.pup.data(), v.channel_work.pup.data() + 128);
    for (int i = 1; i <= 128; ++i) ASSERT_FLOAT_EQ(v.spectrum_set.back(i, 1), 7.0f + pup[i - 1]);

    // Again: read back, the same pile-up once in the background.
    v.channel_work.pup.fill(0.0f);
    XPILEUP(v);
    EXPECT_TRUE(said(s, "previously calculated pileup is used: abu0101.dat"));
    for (int i = 1; i <= 128; ++i) {
        ASSERT_EQ(v.channel_work.pup(i), pup[i - 1]);
        ASSERT_FLOAT_EQ(v.spectrum_set.back(i, 1), 7.0f + pup[i - 1]);
    }

    // Anything the result depends on, changed, makes it compute again.
    const std::vector<void (*)(Vlkcom&)> changes = {
        [](Vlkcom& w) { w.pileup_setup.realtime(1) = std::nextafter(w.pileup_setup.realtime(1), 1e9f); },
        [](Vlkcom& w) { w.pileup_setup.purco(1) += 0.1f; },
        [](Vlkcom& w) { w.spectrum_set.data(77, 1) += 1.0f; },
        [](Vlkcom& w) { w.geo_params.exp_par(exp_slot::kGain, 1) *= 1.01f; },
        [](Vlkcom& w) { w.run_options.pure_simulation = !w.run_options.pure_simulation; },
    };
    for (std::size_t c = 0; c < changes.size(); ++c) {
        SCOPED_TRACE(c);
        changes[c](v);
        s.platform->console.clear();
        XPILEUP(v);
        EXPECT_FALSE(said(s, "previously calculated pileup is used"));
        // The first call after a change has replaced the file with one for the new settings, so
        // the second call must find it valid. The console needs no clearing in between, as the
        // line above has just shown that the message is absent.
        XPILEUP(v);
        EXPECT_TRUE(said(s, "previously calculated pileup is used"));
    }
}

// A bad file must neither be used nor stop the calculation: XPILEUP computes again and overwrites
// it with a complete one.
TEST(Pileup, DamagedOrForeignCacheFilesAreRecomputed) {
    SpectrumState s(64);
    Vlkcom& v = s.v;
    s.set_counts(plateau(64, 3000.0f));
    XPILEUP(v);
    std::ifstream in(cache_path(s));
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // The file is the header followed by one line per channel. The damaged texts below are cut
    // from these good lines, so the count also ensures that lines[0] to lines[39] exist.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(pileup_header_lines + 64));
    // The two shortened texts stop after 15 and 40 lines, both before the last channel. The fourth
    // has the full number of lines but a letter inside its last line, so counting lines alone
    // would not reject it.
    const std::vector<std::string> damaged = {
        "",                                                           // empty
        [&] { std::string t; for (int i = 0; i < 15; ++i) t += lines[i] + "\n"; return t; }(),
        [&] { std::string t; for (int i = 0; i < 40; ++i) t += lines[i] + "\n"; return t; }(),
        [&] { std::string t; for (auto& l : lines) t += l + "\n"; t[t.size() - 5] = 'x'; return t; }(),
        "T\n5\nF\n1\n1e-6\n",                                          // a file of another kind
    };
    for (const std::string& text : damaged) {
        s.dir.write("abu0101.dat", text);
        s.platform->console.clear();
        XPILEUP(v);
        EXPECT_FALSE(said(s, "previously calculated pileup is used"));
        std::ifstream again(cache_path(s));
        int count = 0;
        for (std::string l; std::getline(again, l);) ++count;
        // The rewritten file has its full length again, whatever the length of the text it
        // replaced.
        EXPECT_EQ(count, pileup_header_lines + 64);
    }
}

// The first half checks the name: file x.spc, sample 3 and spectrum 12 give xu0312.dat, with both
// numbers padded to two digits. The second half writes a cache as text and reads it back without
// touching the disk.
TEST(Pileup, CacheFileNameAndTextRoundTrip) {
    SpectrumState s(16, 12, "x.spc");
    Vlkcom& v = s.v;
    // Sample 3 and spectrum 12 need their own entries in ngeom and link1, so both arrays are
    // enlarged before the spectrum is selected and processed.
    v.sizing.ngeom.allocate("ngeom", 3);
    v.sizing.ngeom(3) = 12;
    v.batch_entry.link1.allocate("link1", 3, 12);
    v.isample = 3;
    select_spectrum(v, 12);
    s.set_counts(plateau(16, 5e4f), 12);
    XPILEUP(v);
    EXPECT_EQ(v.pileup_setup.pileup_file(12), "xu0312.dat");
    EXPECT_TRUE(std::filesystem::exists(s.dir.path() / "xu0312.dat"));

    // Reals read back to the same single-precision value.
    std::mt19937 rng(3);
    std::vector<float> a(50), b(50), c(50);
    for (std::size_t i = 0; i < 50; ++i) {
        // The three arrays strain the number format in different ways. a covers magnitudes from
        // tiny up to 2^24 with both signs. b holds the float just above each integer, and for i =
        // 0 that is the smallest denormal, about 1.4e-45. c holds values near -1048576 that differ
        // by few float steps of 0.125, which too few digits would merge.
        a[i] = std::ldexp(std::uniform_real_distribution<float>(-1, 1)(rng), static_cast<int>(i) - 25);
        b[i] = std::nextafter(static_cast<float>(i), 1e9f);
        c[i] = -std::ldexp(1.0f + static_cast<float>(i) * 1e-7f, 20);
    }
    PileupCacheKey key;
    key.nch = 50;
    // Neither 0.1f nor the float after 1e-6f has a short decimal form, so the key matches on
    // reading only if its reals survive the text exactly too.
    key.realtime = 0.1f;
    key.pilupfct = std::nextafter(1e-6f, 1.0f);
    key.counts_fingerprint = counts_fingerprint(a);
    const std::string text = pileup_cache_text(key, a, b, c);
    auto reader = FreeFormReader::from_text("cache", text);
    std::vector<float> ra(50), rb(50), rc(50);
    ASSERT_TRUE(read_pileup_cache(*reader, key, ra, rb, rc));
    EXPECT_EQ(ra, a);
    EXPECT_EQ(rb, b);
    EXPECT_EQ(rc, c);
}

// With no counts there is no rate to work with: the factor is set to 0, the console says so and no
// cache is written. The 1024 channels are long enough for the reduction, so the channel number and
// the offset must come out unchanged on this path as well.
TEST(Pileup, EmptySpectrumSwitchesThePileupOff) {
    SpectrumState s(1024);
    Vlkcom& v = s.v;
    s.set_counts(std::vector<float>(1024, 0.0f));
    v.geo_params.exp_par(exp_slot::kOffset, 1) = 12.0f;
    XPILEUP(v);
    EXPECT_TRUE(said(s, "pileup factor corrected to 0."));
    EXPECT_EQ(v.pileup_setup.pilupfct(1), 0.0f);
    EXPECT_EQ(v.geometry_setup.nch(1), 1024);
    EXPECT_EQ(v.geo_params.exp_par(exp_slot::kOffset, 1), 12.0f);
    EXPECT_FALSE(std::filesystem::exists(cache_path(s)));
}

TEST(FastPileup, GammaZeroIsTheUnsmearedModelAndTheRejectorShrinksGains) {
    // Every run has its own state, so no pile-up, background or switch carries over from one model
    // to the next.
    auto run = [](int model, float gamma, float pur) {
        SpectrumState s(100);
        s.set_counts(plateau(100, 3000.0f));
        s.v.pileup_setup.pileup_model(1) = model;
        s.v.pileup_setup.gamma_amsel(1) = gamma;
        s.v.pileup_setup.pur(1) = pur;
        s.v.pileup_setup.pur_on(1) = pur > 0;
        EXPECT_TRUE(pileup_spectrum(s.v));
        return std::vector<float>(s.v.channel_work.pup.data(), s.v.channel_work.pup.data() + 100);
    };
    // This compares floats for equality: with gamma 0, model 2 must give the same values as model
    // 1, not just close ones.
    EXPECT_EQ(run(1, 0, 0), run(2, 0, 0));
    const std::vector<float> plain = run(1, 0, 0), rejected = run(1, 0, 0.2e-6f);
    const std::vector<float> smeared = run(2, 0.5f, 0);
    double gains_plain = 0, gains_rejected = 0, moved = 0;
    // Indices 85 to 99 are channels 86 to 100. The spectrum has about 5 counts in each there, so
    // losses are negligible and pup is practically the gains alone.
    for (int i = 85; i < 100; ++i) {  // above the plateau: only gains
        gains_plain += plain[i];
        gains_rejected += rejected[i];
        moved += std::abs(smeared[i] - plain[i]);
    }
    EXPECT_GT(gains_plain, 0);
    EXPECT_LT(gains_rejected, 0.5 * gains_plain);
    EXPECT_GT(moved, 0);
}

// ---- Monte Carlo pulse train ----------------------------------------------------------

struct PulseTrain {
    std::vector<float> recorded;  // measured spectrum, channels 1..n at [0..n-1]
    // Indexed by the channel itself, with entry 0 unused, whereas recorded is shifted by one.
    std::vector<double> true_counts;
    double piled = 0;             // pulses that arrived within tau of a neighbour
};

// Poisson arrivals at `rate` for `time` s, heights from the lines (channel, weight); pulses
// closer than tau pile up and are recorded as one pulse at the sum of their channels.
PulseTrain pulse_train(int n, double rate, double time, double tau,
                       const std::vector<std::pair<int, double>>& lines, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::exponential_distribution<double> gap(rate);
    std::uniform_real_distribution<double> u(0, 1);
    PulseTrain p;
    p.recorded.assign(static_cast<std::size_t>(n), 0.0f);
    p.true_counts.assign(static_cast<std::size_t>(n) + 1, 0.0);
    // Picks a line by running down the weights. With {60, 0.7} and {100, 0.3}, a draw of 0.85 is
    // not below 0.7, leaves 0.15, and that is below 0.3: channel 100. The last line also catches a
    // remainder left by rounding when the weights add up to slightly less than 1.
    auto draw = [&] {
        double x = u(rng);
        for (const auto& [ch, w] : lines) {
            if (x < w) return ch;
            x -= w;
        }
        return lines.back().first;
    };
    double t = gap(rng);
    int cluster_sum = draw(), cluster_size = 1;
    p.true_counts[static_cast<std::size_t>(cluster_sum)] += 1;
    // All pulses of a cluster count as piled up, even when their sum lies beyond channel n and
    // nothing is recorded.
    auto close_cluster = [&] {
        if (cluster_size > 1) p.piled += cluster_size;
        if (cluster_sum <= n) p.recorded[static_cast<std::size_t>(cluster_sum - 1)] += 1;
    };
    while (true) {
        const double dt = gap(rng);
        t += dt;
        if (t > time) break;
        const int ch = draw();
        p.true_counts[static_cast<std::size_t>(ch)] += 1;
        // The gap is measured from the previous pulse, not from the first of the cluster, so a
        // chain of close pulses grows into one event. A pulse thus escapes only if the gaps before
        // and after it both reach tau, with probability exp(-2 r tau).
        if (dt < tau) {
            cluster_sum += ch;
            ++cluster_size;
        } else {
            close_cluster();
            cluster_sum = ch;
            cluster_size = 1;
        }
    }
    // The last cluster is still open when the time runs out.
    close_cluster();
    return p;
}

TEST(PileupMonteCarlo, FastModelLossesAndSumPeaks) {
    // 255 channels stay below the length that is reduced and still hold the highest sum peak, 100
    // + 100 = 200.
    const int n = 255;
    SpectrumState s(n);
    Vlkcom& v = s.v;
    const double tau_w = std::sqrt(2.0) * 1.9e-6;  // resolving time of the parabolic pulse
    const double rate = 2000, time = 1000;
    const PulseTrain mc = pulse_train(n, rate, time, tau_w, {{60, 0.7}, {100, 0.3}}, 11);
    s.set_counts(mc.recorded);
    v.pileup_setup.realtime(1) = static_cast<float>(time);
    ASSERT_TRUE(pileup_spectrum(v));
    const double N = mc.true_counts[60] + mc.true_counts[100];
    // Loss fraction of a line: 1 - exp(-2 r tau) in the pulse train and in the model.
    const double expected = 1 - std::exp(-2 * rate * tau_w);
    // Four standard deviations of the counting statistics plus 2 % of the value. The seed is
    // fixed, so the outcome does not vary from run to run.
    EXPECT_NEAR(mc.piled / N, expected, 4 * std::sqrt(expected / N) + 0.02 * expected);
    for (int ch : {60, 100}) {
        // The lowest sum is 60 + 60 = 120, so neither line receives gains and pup there is the
        // loss alone, with a negative sign.
        const double lost = -v.channel_work.pup(ch) / mc.true_counts[static_cast<std::size_t>(ch)];
        EXPECT_NEAR(lost, expected, 0.04 * expected) << ch;
    }
    // Sum peaks Na^2 : 2 Na Nb : Nb^2, their counts as in the pulse train.
    const double sums[3] = {mc.recorded[119], mc.recorded[159], mc.recorded[199]};
    const double model[3] = {v.channel_work.pup(120), v.channel_work.pup(160), v.channel_work.pup(200)};
    const double na = 0.7, nb = 0.3;
    const double ratio[3] = {na * na, 2 * na * nb, nb * nb};
    for (int q = 0; q < 3; ++q) {
        EXPECT_NEAR(model[q], sums[q], 4 * std::sqrt(sums[q]) + 0.03 * sums[q]) << q;
        EXPECT_NEAR(model[q] / model[0], ratio[q] / ratio[0], 0.02 * ratio[q] / ratio[0]) << q;
    }
}

TEST(PileupMonteCarlo, PulsePairModelLossFraction) {
    const int n = 255;
    SpectrumState s(n);
    Vlkcom& v = s.v;
    const double tau_w = std::sqrt(2.0) * 1.9e-6;
    const double rate = 2000, time = 500;
    const PulseTrain mc = pulse_train(n, rate, time, tau_w, {{100, 1.0}}, 5);
    s.set_counts(mc.recorded);
    v.pileup_setup.realtime(1) = static_cast<float>(time);
    v.pileup_setup.pileup_model(1) = 3;
    ASSERT_TRUE(pileup_spectrum(v));
    const double N = mc.true_counts[100];
    const double expected = 1 - std::exp(-2 * rate * tau_w);
    double lost = 0, gained = 0;
    for (int i = 1; i <= n; ++i) {
        // Losses are stored as negative counts, so they are subtracted to give a positive total.
        lost -= v.channel_work.puplosses(i);
        gained += v.channel_work.pupgains(i);
    }
    EXPECT_NEAR(mc.piled / N, expected, 4 * std::sqrt(expected / N) + 0.02 * expected);
    EXPECT_NEAR(lost / N, expected, 0.05 * expected);
    // Each pile-up of two pulses is recorded once above the line.
    double above = 0;
    // Two pulses of the train add up to channel 200, three to 300, which is beyond the spectrum
    // and not recorded. The model may spread its gains over the channels between 100 and 200, so
    // totals are compared and not single channels.
    for (int i = 101; i <= n; ++i) above += mc.recorded[static_cast<std::size_t>(i - 1)];
    EXPECT_NEAR(gained, above, 4 * std::sqrt(above) + 0.05 * above);
}

}  // namespace
}  // namespace vlk
