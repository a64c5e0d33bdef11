// Thin-film plural-scattering background and the start values of the exponential background
// of a neutron depth-profiling spectrum.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "physics/fit_background.h"
#include "support/sample_setup.h"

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
    v->isample = v->iong = 1;
    v->geometry_setup.nmols_stop.allocate("nmols_stop", 1);
    v->batch_entry.sample_option.allocate("sample_option", 1);
    v->batch_entry.carga.allocate("carga", 1, 1);
    ALLOC_VARS_1(*v);
    ALLOC_VARS_2(*v);
    v->geometry_setup.nch(1) = channels;
    return v;
}

TEST(ThinFilmBackground, QuadraticBelowTheFilmsLastChannel) {
    auto v = spectrum_of(300);
    v->batch_entry.carga(1, 1) = 10.0f;
    v->detector_setup.omega(1) = 5.0f;
    v->pileup_setup.live_real(1) = 1.0f;  // exp_par(4) = 50, exp_par(4)/omega = 10
    ThinFilmPs& tf = v->thin_film_ps;
    tf.tf_first(1, 1) = 100;
    tf.tf_last(1, 1) = 150;
    tf.cpstf(1, 1) = 1e-4f;
    THINPLUR(*v);
    const FArray<float, 2>& back = v->spectrum_set.back;
    EXPECT_FLOAT_EQ(back(1, 1), 2.5f);
    EXPECT_FLOAT_EQ(back(100, 1), 2.5f);
    EXPECT_FLOAT_EQ(back(140, 1), 0.1f);
    EXPECT_FLOAT_EQ(back(150, 1), 0.0f);
    EXPECT_FLOAT_EQ(back(300, 1), 0.0f);
}

TEST(ThinFilmBackground, NothingWithoutAFilmTermOrForProfilingSpectra) {
    for (int kind = 0; kind < 4; ++kind) {
        auto v = spectrum_of(200);
        v->batch_entry.carga(1, 1) = 10.0f;
        v->pileup_setup.live_real(1) = 1.0f;
        v->detector_setup.omega(1) = 0.0f;  // no solid angle: still no division by zero
        ThinFilmPs& tf = v->thin_film_ps;
        tf.tf_first(2, 1) = kind == 0 ? 0 : 50;
        tf.tf_last(2, 1) = 150;
        tf.cpstf(2, 1) = 1.0f;
        v->geometry_setup.is_pixe(1) = kind == 1;
        v->geometry_setup.is_sims(1) = kind == 2;
        v->geometry_setup.is_nrp(1) = kind == 3;
        THINPLUR(*v);
        for (int ch = 1; ch <= 200; ++ch) ASSERT_EQ(v->spectrum_set.back(ch, 1), 0.0f) << kind << " " << ch;
    }
    auto v = spectrum_of(200);
    v->batch_entry.carga(1, 1) = 10.0f;
    v->pileup_setup.live_real(1) = 0.5f;
    v->thin_film_ps.tf_first(1, 1) = 50;
    v->thin_film_ps.tf_last(1, 1) = 60;
    v->thin_film_ps.cpstf(1, 1) = 1.0f;
    THINPLUR(*v);
    EXPECT_FLOAT_EQ(v->spectrum_set.back(55, 1), 5.0f * 25.0f);
}

// Counts falling by a factor 10 every 50 channels after a peak at channel 40, with a
// fluctuation of a few percent about the curve.
void decaying_counts(Vlkcom& v, int channels) {
    for (int ch = 1; ch <= channels; ++ch) {
        const float wobble = 1.0f + 0.03f * std::sin(0.7f * static_cast<float>(ch));
        const float y = ch < 40 ? 1000.0f * ch / 40.0f : 1e5f * std::pow(10.0f, -(ch - 40) / 50.0f) * wobble;
        v.spectrum_set.data(ch, 1) = y;
    }
}

TEST(NdpBackgroundGuess, SlopeOfTheDecayAfterThePeak) {
    auto v = spectrum_of(400);
    v->geometry_setup.ndp_iong = 1;
    decaying_counts(*v, 400);
    GUESS_NDPEXP(*v);
    EXPECT_NEAR(v->geometry_setup.ndp_slope, -0.02f, 0.002f);
    EXPECT_EQ(v->geometry_setup.ndp_peak_ch, 40);
    EXPECT_GT(v->geometry_setup.ndp_amp, 0.0f);
    EXPECT_TRUE(testing::fake(*v).console_lines().empty());

    // A larger count after the first quarter is not taken for the peak.
    v->spectrum_set.data(200, 1) = 1e7f;
    GUESS_NDPEXP(*v);
    EXPECT_EQ(v->geometry_setup.ndp_peak_ch, 40);
}

TEST(NdpBackgroundGuess, DegenerateSpectraKeepThePreviousValuesWithAMessage) {
    struct Case {
        const char* what;
        int channels;
        float counts[8];
    };
    const Case cases[] = {
        {"no channel in the first quarter", 3, {5, 4, 3}},
        {"all-zero peak", 8, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"single decay point", 8, {1, 9, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto v = spectrum_of(c.channels);
        v->geometry_setup.ndp_iong = 1;
        v->geometry_setup.ndp_amp = 7.0f;
        v->geometry_setup.ndp_slope = -0.5f;
        for (int ch = 1; ch <= c.channels; ++ch) v->spectrum_set.data(ch, 1) = c.counts[ch - 1];
        GUESS_NDPEXP(*v);
        EXPECT_EQ(v->geometry_setup.ndp_amp, 7.0f);
        EXPECT_EQ(v->geometry_setup.ndp_slope, -0.5f);
        EXPECT_EQ(testing::fake(*v).console_lines().size(), 1u);
    }
}

}  // namespace
}  // namespace vlk
