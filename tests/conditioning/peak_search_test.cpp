// Smoothing with peak and edge search: a Gaussian on a flat background is found at its
// centre with its width, edges are found on steps, and the listing has its fixed layout.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "conditioning/peak_search.h"
#include "spectrum_fixture.h"

namespace vlk {
namespace {

using testing::SpectrumState;

// Loads counts into daxx(0..n) as the smoothing callers do.
void load(SpectrumState& s, const std::vector<float>& counts) {
    s.set_counts(counts);
    for (std::size_t k = 0; k < counts.size(); ++k)
        s.v.smoothing_work.daxx(static_cast<int>(k)) = counts[k];
}

std::vector<float> gaussian(int n, float background, float height, float centre, float sigma,
                            bool noise) {
    std::mt19937 rng(17);
    std::vector<float> c(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const float x = static_cast<float>(k) - centre;
        const float mean = background + height * std::exp(-x * x / (2 * sigma * sigma));
        c[static_cast<std::size_t>(k)] =
            noise ? static_cast<float>(std::poisson_distribution<int>(mean)(rng)) : mean;
    }
    return c;
}

TEST(PeakSearch, GaussianOnAFlatBackgroundIsFoundAndFitted) {
    for (bool noise : {false, true}) {
        SCOPED_TRACE(noise);
        SpectrumState s(512);
        const float centre = 200.3f, sigma = 4.0f;  // index 200.3 is channel 201.3
        load(s, gaussian(512, 50.0f, 2000.0f, centre, sigma, noise));
        std::ostringstream listing;
        SmoothSearch search;
        SMOOTH(s.v, 1, listing, search);
        // Noise may add a small spurious peak; the Gaussian is the one near its centre.
        ASSERT_GE(search.peaks.count, 1) << listing.str();
        int best = 1;
        for (int j = 2; j <= search.peaks.count; ++j)
            if (std::abs(search.peaks(j) - centre) < std::abs(search.peaks(best) - centre)) best = j;
        if (!noise) {
            EXPECT_EQ(search.peaks.count, 1);
        }
        EXPECT_NEAR(search.peaks(best), centre + 1.0f, 0.15f);
        EXPECT_NEAR(search.peaks.fwhm[static_cast<std::size_t>(best - 1)], 2.35482f * sigma,
                    0.04f * 2.35482f * sigma);
        // The smoothed counts follow the peak and flatten the background.
        const FArray<float, 1>& sm = s.v.smoothing_work.sdata;
        EXPECT_NEAR(sm(200), 2050.0f, noise ? 80.0f : 20.0f);
        double mean = 0;
        for (int k = 350; k < 450; ++k) mean += sm(k) / 100.0;
        EXPECT_NEAR(mean, 50.0, noise ? 2.0 : 0.5);
    }
}

TEST(PeakSearch, StepsGiveEdges) {
    // A backscattering-like plateau: rise at index 100, fall at index 300.
    std::vector<float> c(512, 2.0f);
    for (int k = 0; k < 512; ++k) {
        const float x = static_cast<float>(k);
        c[static_cast<std::size_t>(k)] = 2.0f + 1000.0f / (1 + std::exp(-(x - 100) / 1.5f)) -
                                         1000.0f / (1 + std::exp(-(x - 300) / 1.5f));
    }
    SpectrumState s(512);
    load(s, c);
    std::ostringstream listing;
    SmoothSearch search;
    SMOOTH(s.v, 1, listing, search);
    ASSERT_EQ(search.edges.count, 2) << listing.str();
    EXPECT_NEAR(search.edges(1), 101.0f, 1.0f);
    EXPECT_NEAR(search.edges(2), 301.0f, 1.0f);
    EXPECT_EQ(search.peaks.count, 0);

}

TEST(PeakSearch, EdgesOfPeaksAreDroppedAndTheFirstPeakOnARiseSetsTheDiscriminator) {
    SpectrumState s(512);
    std::vector<float> c(512, 100.0f);
    for (int i = 0; i < 30; ++i) c[static_cast<std::size_t>(i)] = 2.0f;
    s.set_counts(c);
    SmoothSearch search;
    search.width = 1.0f;  // d = 3.5
    for (float p : {32.0f, 200.0f}) search.peak_cands.append(p);
    search.valley_cands.append(150.0f);
    // 30: the first rising edge, 2 below the first peak; 197: on the rising side of the
    // peak at 200; 160: a free edge; 260 (rising) and 260 (falling): both free.
    for (float r : {30.0f, 160.0f, 197.0f, 260.0f}) search.rise_cands.append(r);
    for (float f : {152.0f, 203.0f, 260.0f}) search.fall_cands.append(f);
    ELIMPEAK(s.v, search);
    ASSERT_EQ(search.peaks.count, 1);
    EXPECT_EQ(search.peaks(1), 200.0f);
    EXPECT_TRUE(s.v.pileup_setup.lld_set(1));
    EXPECT_EQ(s.v.pileup_setup.lld_ch(1), 31);
    // 197 and 203 belong to the peak, 152 to the valley; the first peak's edge stays an edge.
    ASSERT_EQ(search.edges.count, 4);
    EXPECT_EQ(search.edges(1), 30.0f);
    EXPECT_EQ(search.edges(2), 160.0f);
    EXPECT_EQ(search.edges(3), 260.0f);
    EXPECT_EQ(search.edges(4), 260.0f);
}

TEST(PeakSearch, FlatShortAndTinySpectra) {
    // Flat: nothing found, nothing listed.
    SpectrumState s(512);
    load(s, std::vector<float>(512, 100.0f));
    std::ostringstream flat;
    SmoothSearch search;
    SMOOTH(s.v, 1, flat, search);
    EXPECT_EQ(search.peaks.count + search.edges.count, 0);
    EXPECT_EQ(flat.str(), "");
    EXPECT_FLOAT_EQ(s.v.smoothing_work.sdata(300), 100.0f);
    // Fewer than 11 channels: no search, the smoothing still runs.
    SpectrumState t(10);
    load(t, {1, 5, 30, 80, 30, 5, 1, 1, 1, 1});
    SMOOTH(t.v, 1, flat, search);
    EXPECT_EQ(search.peak_cands.count, 0);
    // Fewer than 6 channels: no spline; the counts are kept as they are.
    SpectrumState u(5);
    load(u, {3, 9, 27, 9, 3});
    SMOOTH(u.v, 1, flat, search);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(u.v.smoothing_work.sdata(k), (std::vector<float>{3, 9, 27, 9, 3})[k]);
}

TEST(PeakSearch, ListingLayoutAndWeightsAroundAPeak) {
    SpectrumState s(512);
    load(s, gaussian(512, 10.0f, 5000.0f, 100.0f, 3.0f, false));
    std::ostringstream listing;
    SmoothSearch search;
    SMOOTH(s.v, 1, listing, search);
    std::istringstream in(listing.str());
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.size(), 36u);
    EXPECT_EQ(line.substr(0, 15), "Peak   1 mean= ");
    EXPECT_EQ(line.substr(23, 6), " FWHM=");
    std::getline(in, line);
    EXPECT_EQ(line, "");
    // Weights: 0.1 far away, raised around the peak, never below 0.1.
    EXPECT_FLOAT_EQ(search.spline_weight[400], 0.1f);
    EXPECT_GT(search.spline_weight[100], 5.0f);
    for (float w : search.spline_weight) EXPECT_GE(w, 0.1f);
}

// The width unit is the FWHM in channels over 4.5; an absurd resolution or gain (a FWHM of
// 1e38 keV, a gain of 1e-30 keV per channel, either sign) makes it far larger than the int
// range. The search then works as with a unit of the spectrum's length: every window holds
// the whole spectrum either way, so the results are those of that unit, and finite.
TEST(PeakSearch, WidthBeyondTheSpectrumSearchesAsOneOfItsLength) {
    const std::vector<float> counts = gaussian(256, 50.0f, 2000.0f, 120.0f, 4.0f, true);
    auto search_with = [&](float fwhm, float gain, std::string& listing) {
        SpectrumState s(256);
        load(s, counts);
        s.v.geo_params.exp_par(exp_slot::kFwhm, 1) = fwhm;
        s.v.geo_params.exp_par(exp_slot::kGain, 1) = gain;
        std::ostringstream out;
        SmoothSearch search;
        SMOOTH(s.v, 1, out, search);
        listing = out.str();
        std::vector<float> smoothed;
        for (int k = 0; k < 256; ++k) smoothed.push_back(s.v.smoothing_work.sdata(k));
        return smoothed;
    };
    std::string reference_listing;
    const std::vector<float> reference = search_with(256.0f * 4.5f, 1.0f, reference_listing);
    const std::pair<float, float> absurd[] = {{1e38f, 1.0f}, {20.0f, 1e-30f}, {1e38f, 1e-30f}};
    for (const auto& [fwhm, gain] : absurd) {
        SCOPED_TRACE(std::to_string(fwhm) + " keV, " + std::to_string(gain) + " keV/channel");
        std::string listing;
        EXPECT_EQ(search_with(fwhm, gain, listing), reference);
        EXPECT_EQ(listing, reference_listing);
    }
    // A falling calibration (negative gain) has a width unit of the same size: its windows
    // reach as far to both sides.
    std::string listing;
    EXPECT_EQ(search_with(-256.0f * 4.5f, 1.0f, listing), reference);
    EXPECT_EQ(search_with(20.0f, -1e-30f, listing), reference);
}

}  // namespace
}  // namespace vlk
