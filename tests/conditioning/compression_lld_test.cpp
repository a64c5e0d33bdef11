// Channel compression and restoring, and the lower-level discriminator.
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "conditioning/compression.h"
#include "conditioning/lld.h"
#include "spectrum_fixture.h"

namespace vlk {
namespace {

using testing::SpectrumState;

std::vector<float> restored(std::vector<float> compressed, int f) {
    const int n = static_cast<int>(compressed.size());
    std::vector<float> v(static_cast<std::size_t>(n * f), -99.0f), work(compressed.size());
    std::copy(compressed.begin(), compressed.end(), v.begin());
    restore_channels(v, n, f, work);
    return v;
}

TEST(Compression, WorkedExamples) {
    EXPECT_EQ(restored({2, 4, 6}, 2), (std::vector<float>{1, 1.25f, 1.75f, 2.25f, 2.75f, 3}));
    // Opposite signs: a step half-way, each value divided by f.
    EXPECT_EQ(restored({-2, 4}, 2), (std::vector<float>{-1, -1, 2, 2}));
    // f = 3: every full-scale channel is written (none keeps the marker); the centres of
    // the compressed channels (full channels 2, 5, 8) keep their values.
    const std::vector<float> odd = restored({3, 6, 9}, 3);
    for (float x : restored({1, 5, -3, 0, 7}, 3)) EXPECT_NE(x, -99.0f / 3);
    const float expect[] = {1, 1, 4.0f / 3, 5.0f / 3, 2, 7.0f / 3, 8.0f / 3, 3, 3};
    for (std::size_t q = 0; q < odd.size(); ++q) EXPECT_FLOAT_EQ(odd[q], expect[q]) << q;

    SpectrumState s(1024);
    Vlkcom& v = s.v;
    for (int i = 1; i <= 1024; ++i) v.scratch_buffers.pileup_full_data(i) = static_cast<float>(i);
    v.geometry_setup.nch(1) = 256;
    COMPRESSDATA(v, 4);
    EXPECT_EQ(v.spectrum_set.data(1, 1), 1 + 2 + 3 + 4);
    EXPECT_EQ(v.spectrum_set.data(256, 1), 1021 + 1022 + 1023 + 1024);
}

TEST(Compression, CompressingAndRestoringKeepTheTotal) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-50, 400);
    for (int f = 2; f <= 5; ++f) {
        for (int n : {1, 2, 7, 100}) {
            std::vector<float> full(static_cast<std::size_t>(n * f));
            for (float& x : full) x = u(rng);
            std::vector<float> comp(static_cast<std::size_t>(n));
            compress_channels(full, f, comp);
            const double total = std::accumulate(full.begin(), full.end(), 0.0);
            EXPECT_NEAR(std::accumulate(comp.begin(), comp.end(), 0.0), total, 1e-3 * n * f);
            const std::vector<float> back = restored(comp, f);
            EXPECT_NEAR(std::accumulate(back.begin(), back.end(), 0.0), total, 1e-3 * n * f)
                << "f=" << f << " n=" << n;
        }
    }
}

// Counts for the discriminator: `low` up to channel `edge` - 1, then `high`.
void step_spectrum(SpectrumState& s, int n, int edge, float low, float high) {
    std::vector<float> c(static_cast<std::size_t>(n), high);
    for (int i = 1; i < edge; ++i) c[static_cast<std::size_t>(i - 1)] = low;
    s.set_counts(c);
}

TEST(LowerLevelDiscriminator, FoundFromTheLowEnergyEdge) {
    SpectrumState s(512);
    Vlkcom& v = s.v;
    PileupSetup& p = v.pileup_setup;
    // Counts <= 5 in channels 20..30, constant above: the LLD lands on channel 31.
    step_spectrum(s, 512, 31, 3.0f, 100.0f);
    MAKE_LLD(v, 20.7f);
    EXPECT_TRUE(p.lld_set(1));
    EXPECT_EQ(p.lld_ch(1), 31);
    // Set once: a later edge changes nothing.
    MAKE_LLD(v, 10.0f);
    EXPECT_EQ(p.lld_ch(1), 31);

    struct Case { float x; bool fixed; bool set; };
    for (const Case c : {Case{51.2f, false, true}, Case{51.3f, false, false},
                         Case{20.0f, true, false}, Case{0.5f, false, false}}) {
        SCOPED_TRACE(c.x);
        p.lld_set(1) = false;
        p.lld_fixed(1) = c.fixed;
        p.lld_ch(1) = -7;
        MAKE_LLD(v, c.x);
        EXPECT_EQ(p.lld_set(1), c.set);
        if (!c.set) {
            EXPECT_EQ(p.lld_ch(1), -7);
        }
    }
    // A rise of exactly 5 % counts, 4.99 % does not.
    p.lld_fixed(1) = false;
    for (const auto& [next, lld] : {std::pair{105.0f, 41}, std::pair{104.99f, 40}}) {
        std::vector<float> c(512, 100.0f);
        c[40] = next;  // channel 41 after channel 40
        s.set_counts(c);
        p.lld_set(1) = false;
        MAKE_LLD(v, 40.0f);
        EXPECT_EQ(p.lld_ch(1), lld);
    }
}

TEST(LowerLevelDiscriminator, ExtendsThePileupFreeEstimateBelowIt) {
    SpectrumState s(64);
    Vlkcom& v = s.v;
    v.pileup_setup.lld_ch(1) = 10;
    FArray<float, 1>& c = v.scratch_buffers.pileup_free;
    std::vector<float> counts(64, 0.0f);
    // Rising above the LLD: flat continuation at the LLD's value.
    for (int i = 10; i <= 64; ++i) counts[static_cast<std::size_t>(i - 1)] = 5.0f * i;
    s.set_counts(counts);
    EXTEND_LLD_AUX2_1024(v);
    for (int i = 1; i <= 10; ++i) EXPECT_FLOAT_EQ(c(i), 50.0f);
    // Falling: the straight line continues down to channel 1.
    for (int i = 10; i <= 64; ++i) counts[static_cast<std::size_t>(i - 1)] = 200.0f - 2.0f * i;
    s.set_counts(counts);
    EXTEND_LLD_AUX2_1024(v);
    for (int i = 1; i <= 10; ++i) EXPECT_NEAR(c(i), 200.0f - 2.0f * i, 1e-3f);
    // The pile-up is taken off first.
    v.channel_work.pup(10) = 10.0f;
    v.channel_work.pup(11) = 10.0f;
    v.channel_work.pup(12) = 10.0f;
    EXTEND_LLD_AUX2_1024(v);
    EXPECT_NEAR(c(1), 188.0f, 1e-3f);
    // An LLD at the top channel reads nothing beyond the spectrum.
    v.channel_work.pup.fill(0.0f);
    v.pileup_setup.lld_ch(1) = 64;
    EXTEND_LLD_AUX2_1024(v);
    EXPECT_FLOAT_EQ(c(1), counts[63]);
}

}  // namespace
}  // namespace vlk
