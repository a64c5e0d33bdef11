// Thin-film plural-scattering background and the start values of the exponential background
// of a neutron depth-profiling spectrum.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/fit_background.h"
#include "support/sample_setup.h"
#include "control/spectrum_selection.h"

namespace vlk {
namespace {

std::unique_ptr<Vlkcom> spectrum_of(int channels) {
    auto v = std::make_unique<Vlkcom>(std::make_unique<testing::FakePlatform>());
    testing::SampleCounts c{.ngeom = 1, .nels = 2, .nelstot_final = 2, .nmols = 1};
    testing::set_test_maxima(v->run_constants, false);
    Sizing& s = v->sizing;
    s.nspec = 1;
    s.ngeom.allocate("ngeom", 1);
    s.ngeom(1) = 1;
    s.nels = c.nels;
    s.nmols = c.nmols;
    s.nelstot_final = c.nelstot_final;
    s.nchcompr_max = s.nch_original = channels;
    s.inlays = s.icross = s.innstop = s.nzeta = 4;
    v->isample = 1;
    select_spectrum(*v, 1);
    v->geometry_setup.nmols_stop.allocate("nmols_stop", 1);
    v->batch_entry.sample_option.allocate("sample_option", 1);
    v->batch_entry.carga.allocate("carga", 1, 1);
    ALLOC_VARS_1(*v);
    ALLOC_VARS_2(*v);
    v->geometry_setup.nch(1) = channels;
    return v;
}

struct Film {
    int element, first, last;
    float cpstf;
};
struct Gain {
    int channel;
    float added;
};
enum class Kind { rbs, pixe, depth_profile, resonance };

TEST(ThinFilmBackground, QuadraticBelowTheLastChannelAndNothingWhereNoTermApplies) {
    struct Case {
        const char* what;
        Kind kind;
        float omega;
        std::vector<Film> films;
        std::vector<Gain> gains;
    };
    // exp_par(4) = 50 and omega = 5: 10 units of charge times live-time ratio.
    const Case cases[] = {
        {"flat up to the first channel, quadratic to the last", Kind::rbs, 5.0f, {{1, 100, 150, 1e-4f}},
         {{1, 2.5f}, {100, 2.5f}, {101, 0.001f * 49 * 49}, {140, 0.1f}, {149, 0.001f}, {150, 0}, {300, 0}}},
        {"the terms of two elements add up", Kind::rbs, 5.0f, {{1, 100, 150, 1e-4f}, {2, 120, 130, 1e-3f}},
         {{1, 2.5f + 1.0f}, {125, 0.001f * 25 * 25 + 0.01f * 25}, {130, 0.001f * 20 * 20}}},
        {"a film beyond the last channel lifts every channel", Kind::rbs, 5.0f, {{1, 400, 450, 1e-4f}},
         {{1, 2.5f}, {300, 2.5f}}},
        {"no film term (tf_first 0)", Kind::rbs, 5.0f, {{1, 0, 150, 1.0f}}, {{1, 0}, {140, 0}}},
        {"PIXE spectrum", Kind::pixe, 5.0f, {{1, 100, 150, 1.0f}}, {{1, 0}, {140, 0}}},
        {"depth-profile spectrum", Kind::depth_profile, 5.0f, {{1, 100, 150, 1.0f}}, {{1, 0}, {140, 0}}},
        {"resonance-profiling spectrum", Kind::resonance, 5.0f, {{1, 100, 150, 1.0f}}, {{1, 0}, {140, 0}}},
        {"detector without solid angle", Kind::rbs, 0.0f, {{1, 100, 150, 1.0f}}, {{1, 0}, {140, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = spectrum_of(300);
        GeometrySetup& gs = v->geometry_setup;
        gs.is_rbs(1) = c.kind == Kind::rbs;
        gs.is_pixe(1) = c.kind == Kind::pixe;
        gs.is_sims(1) = c.kind == Kind::depth_profile;
        gs.is_nrp(1) = c.kind == Kind::resonance;
        v->geo_params.exp_par(exp_slot::kCharge, 1) = 50.0f;
        v->detector_setup.omega(1) = c.omega;
        for (int ch = 1; ch <= 300; ++ch) v->spectrum_set.back(ch, 1) = 1.0f;  // added to, not replaced
        for (const Film& f : c.films) {
            v->thin_film_ps.tf_first(f.element, 1) = f.first;
            v->thin_film_ps.tf_last(f.element, 1) = f.last;
            v->thin_film_ps.cpstf(f.element, 1) = f.cpstf;
        }
        THINPLUR(*v);
        for (const Gain& g : c.gains) {
            EXPECT_NEAR(v->spectrum_set.back(g.channel, 1) - 1.0f, g.added, 1e-5f * (1 + g.added)) << g.channel;
        }
    }
}

std::unique_ptr<Vlkcom> ndp_spectrum(const std::vector<float>& counts) {
    const int n = static_cast<int>(counts.size());
    auto v = spectrum_of(n);
    v->geometry_setup.is_nra(1) = v->geometry_setup.is_ndp(1) = true;
    v->geometry_setup.ndp_iong = 1;
    for (int ch = 1; ch <= n; ++ch) v->spectrum_set.data(ch, 1) = counts[static_cast<std::size_t>(ch - 1)];
    return v;
}

// Counts that fall by a factor 10 every 50 channels after a peak at channel 40, with a
// fluctuation of a few percent about that curve.
std::vector<float> decaying_counts(int channels) {
    std::vector<float> y;
    for (int ch = 1; ch <= channels; ++ch) {
        const float wobble = 1.0f + 0.03f * std::sin(0.7f * static_cast<float>(ch));
        y.push_back(ch < 40 ? 1000.0f * static_cast<float>(ch) / 40.0f
                            : 1e5f * std::pow(10.0f, -static_cast<float>(ch - 40) / 50.0f) * wobble);
    }
    return y;
}

TEST(NdpBackgroundGuess, DecayAfterThePeakInTheFirstQuarter) {
    auto v = ndp_spectrum(decaying_counts(400));
    const GeoParams& gs = v->geo_params;
    ASSERT_TRUE(GUESS_NDPEXP(*v));
    EXPECT_NEAR(gs.ndp_slope, -0.02f, 0.002f);
    // At the peak the background meets the counts, a few percent below.
    const float at_peak = gs.ndp_amp * std::pow(10.0f, 40.0f * gs.ndp_slope);
    EXPECT_GT(at_peak, 0.9f * 1e5f);
    EXPECT_LT(at_peak, 1.03f * 1e5f);

    // A larger count after the first quarter is not taken for the peak: the guess moves only
    // by the one decay point that the larger count replaces.
    const float amp = gs.ndp_amp;
    const float slope = gs.ndp_slope;
    v->spectrum_set.data(200, 1) = 1e7f;
    ASSERT_TRUE(GUESS_NDPEXP(*v));
    EXPECT_NEAR(gs.ndp_amp, amp, 1e-3f * amp);
    EXPECT_NEAR(gs.ndp_slope, slope, 1e-5f);
}

TEST(NdpBackgroundGuess, SmallSpectraWorkedByHand) {
    struct Case {
        const char* what;
        std::vector<float> counts;
        float amp, slope;
    };
    const Case cases[] = {
        // First line log10 y = 2.16495 - 0.19897 ch; the dip at channel 2 (50 against 58.48);
        // second line through (1, log10 92.45) and (2, log10((3 * 50 + 58.48) / 4)).
        {"second line through the peak and the dip", {100, 50, 40, 0}, 164.04193f, -0.24897486f},
        // First line log10 y = 3 - 0.76655 ch; within 1% of the curve's peak value no channel
        // falls further below it than the peak itself, so the first line is taken.
        {"no dip after the peak: the first line", {100, 60, 6, 0.6f, 0}, 1000.0f, -0.76655462f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = ndp_spectrum(c.counts);
        ASSERT_TRUE(GUESS_NDPEXP(*v));
        EXPECT_NEAR(v->geo_params.ndp_amp, c.amp, 1e-4f * c.amp);
        EXPECT_NEAR(v->geo_params.ndp_slope, c.slope, 1e-5f);
    }
}

TEST(NdpBackgroundGuess, NoLineFromTheCountsGivesNoBackground) {
    struct Case {
        const char* what;
        std::vector<float> counts;
        int ndp_iong;
    };
    const Case cases[] = {
        {"no channel in the first quarter", {5, 4, 3}, 1},
        {"no count at the peak", {0, 0, 0, 0, 0, 0, 0, 0}, 1},
        {"a single decay point", {1, 9, 0, 0, 0, 0, 0, 0}, 1},
        {"no NDP spectrum named", {100, 50, 40, 0}, 0},
        {"a spectrum number beyond the sample's", {100, 50, 40, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = ndp_spectrum(c.counts);
        v->geometry_setup.ndp_iong = c.ndp_iong;
        v->geo_params.ndp_amp = 7.0f;  // a value from an earlier sample does not stay
        v->geo_params.ndp_slope = -0.5f;
        EXPECT_FALSE(GUESS_NDPEXP(*v));
        EXPECT_EQ(v->geo_params.ndp_amp, 0.0f);
        EXPECT_EQ(v->geo_params.ndp_slope, 0.0f);
    }
}

}  // namespace
}  // namespace vlk
