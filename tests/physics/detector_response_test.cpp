// Detector resolution kernel against the exact Gaussian channel integrals, and the
// efficiency table from efficiency files.
#include "physics/detector_response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "physics/spectrum_setup_fixture.h"

namespace vlk {
namespace {

using namespace testing;

std::unique_ptr<Vlkcom> kernel_state(float fwhm, float gain, int nch) {
    auto v = setup_state(1, 1);
    set_spectrum(*v, 1, Technique::rbs, 1, 165, 0);
    v->geo_params.exp_par(exp_slot::kGain, 1) = gain;
    v->geo_params.exp_par(exp_slot::kFwhm, 1) = fwhm;
    v->geometry_setup.nch(1) = nch;
    return v;
}

TEST(ICONV, WeightsAreTheGaussianChannelIntegrals) {
    // FWHM 2 x 2.35482 keV at 1 keV/channel: sigma = 2 channels.
    auto v = kernel_state(2.0f * 2.35482f, 1.0f, 16);
    ICONV(*v, v->iong);
    const int h = v->synthesis_memory(1).kernel_half_width;
    EXPECT_EQ(h, 10);
    EXPECT_FLOAT_EQ(v->synthesis_memory(1).sigfwhm, 2.0f);
    const FArray<float, 1>& w = v->synthesis_memory(1).dsigmad;
    double sum = w(0);
    for (int k = 0; k <= h; ++k) {
        const double s = 2.0 * std::sqrt(2.0);
        const double exact = 0.5 * (std::erf((k + 0.5) / s) - std::erf((k - 0.5) / s));
        EXPECT_NEAR(w(k), exact, 2e-5) << k;
        if (k > 0) sum += 2.0 * w(k);
    }
    // Just below 1, so the weights are left as they are.
    EXPECT_LT(sum, 1.0);
    EXPECT_GT(sum, 0.9999);
}

TEST(ICONV, NarrowAndWideKernels) {
    // No resolution: sigma 0.001 channel, half width 5, all weight in the centre channel.
    auto v = kernel_state(0.0f, 2.0f, 16);
    ICONV(*v, v->iong);
    EXPECT_FLOAT_EQ(v->synthesis_memory(1).sigfwhm, 0.001f);
    EXPECT_EQ(v->synthesis_memory(1).kernel_half_width, 5);
    EXPECT_FLOAT_EQ(v->synthesis_memory(1).dsigmad(0), 1.0f);
    for (int k = 1; k <= 5; ++k) EXPECT_FLOAT_EQ(v->synthesis_memory(1).dsigmad(k), 0.0f) << k;
    // A kernel wider than a 6-channel spectrum is cut to 5 channels.
    auto w = kernel_state(3.0f * 2.35482f, 1.0f, 6);
    ICONV(*w, w->iong);
    EXPECT_EQ(w->synthesis_memory(1).kernel_half_width, 5);
}

// The kernel is built sixteen channels at a time in registers where the machine has AVX-512,
// in runs of channels elsewhere: both give the very same floats, for widths from no
// resolution to kernels of many runs (their tails inside and across the sixteen lanes and
// the runs of 64), and for kernels cut by a short spectrum.
TEST(SimpsonGaussKernel, RegistersAndRunsGiveTheSameFloats) {
    if (!exp_lanes_available(ExpLanes::avx512)) GTEST_SKIP() << "no AVX-512 on this machine";
    std::vector<float> sigmas;
    for (float s = 0.001f; s < 400.0f; s *= 1.0137f) sigmas.push_back(s);
    for (float s : {1.0f, 2.0f, 3.3333333f, 13.2f, 13.4f, 26.5f, 26.9f, 1e-30f}) sigmas.push_back(s);
    std::vector<float> a(8200), b(8200);
    for (const int nch : {1, 2, 6, 17, 8192}) {
        for (const float sigma : sigmas) {
            const int ha = simpson_gauss_kernel_on(ExpLanes::avx512, sigma, nch, a.data());
            const int hb = simpson_gauss_kernel_on(ExpLanes::scalar, sigma, nch, b.data());
            ASSERT_EQ(ha, hb) << sigma << " " << nch;
            ASSERT_EQ(std::memcmp(a.data(), b.data(), sizeof(float) * static_cast<std::size_t>(ha + 1)), 0)
                << "sigma " << sigma << ", " << nch << " channels";
        }
    }
}

// nch 4 channels, gain 10 keV, offset 100 keV: the grid spans 100 .. 150 keV in 7 steps,
// from 100 - 50/7 keV, entries 0..9.
std::unique_ptr<Vlkcom> efficiency_state(const std::string& file) {
    auto v = setup_state(1, 1);
    set_spectrum(*v, 1, Technique::rbs, 1, 165, 0);
    v->geometry_setup.nch(1) = 4;
    v->geo_params.exp_par(exp_slot::kGain, 1) = 10.0f;
    v->geo_params.exp_par(exp_slot::kOffset, 1) = 100.0f;
    v->detector_setup.effi_file(1) = file;
    v->run_options.option_number = 0;
    for (int k = 0; k <= 9; ++k) v->detector_setup.effi(k, 1) = 7.0f;
    return v;
}

float grid(int k) { return 100.0f - 50.0f / 7 + k * 50.0f / 7; }

TEST(EFFICIENCY, InterpolatesTheFileOnTheGrid) {
    ScratchDir dir("effi");
    auto v = efficiency_state(dir.write("det.eff", "90 0.5\n130,\n 0.9\n140 1.0 text after the pair\n").string());
    EFFICIENCY(*v);
    const DetectorSetup& d = v->detector_setup;
    EXPECT_NEAR(d.effi_step(1), 50.0f / 7, 1e-5);
    EXPECT_NEAR(d.effi_emin(1), grid(0), 1e-4);
    EXPECT_EQ(d.effi_npts(1), 9);
    for (int k = 0; k <= 9; ++k) {
        const float e = grid(k);
        const double expect = e <= 130 ? 0.5 + 0.01 * (e - 90) : e <= 140 ? 0.9 + 0.01 * (e - 130) : 1.0;
        EXPECT_NEAR(v->detector_setup.effi(k, 1), expect, 1e-5) << k;
    }
}

TEST(EFFICIENCY, EndsOfTheFile) {
    ScratchDir dir("effi");
    struct Case {
        std::string text;
        float below, above;  // expected at the first and last grid point
    };
    const Case cases[] = {
        {"1000 0.8\n", 0.8f, 0.8f},             // one pair: everywhere
        {"120 0.7\n200 0.9\n", 0.7f, 0.7f + 0.2f * (grid(9) - 120) / 80},
        {"abc 0.7\n", 7.0f, 7.0f},              // first pair unreadable: table unchanged
        {"", 7.0f, 7.0f},
        {"95 0.6\n110 0.8\nx y\n150 1\n", 0.6f, 0.8f},  // reading stops at the bad pair
    };
    int n = 0;
    for (const Case& c : cases) {
        auto v = efficiency_state(dir.write("f" + std::to_string(++n), c.text).string());
        EFFICIENCY(*v);
        EXPECT_NEAR(v->detector_setup.effi(0, 1), c.below, 1e-5) << c.text;
        EXPECT_NEAR(v->detector_setup.effi(9, 1), c.above, 1e-5) << c.text;
    }
}

TEST(EFFICIENCY, FittingRunSpansTheCalibrationLimits) {
    ScratchDir dir("effi");
    auto v = efficiency_state(dir.write("det.eff", "0 1\n").string());
    v->run_options.option_number = 1;
    FArray<float, 3>& lim = v->geo_params.xparx;
    lim(1, exp_slot::kGain, 1) = 9.5f;   // gain 9.5 .. 10.5
    lim(1, exp_slot::kGain, 2) = 10.5f;
    lim(1, exp_slot::kOffset, 1) = 90.0f;  // offset 90 .. 110
    lim(1, exp_slot::kOffset, 2) = 110.0f;
    lim(1, exp_slot::kQuadratic, 2) = 0.5f;   // quadratic term up to 0.5
    EFFICIENCY(*v);
    const float top = 0.5f * 16 + 10.5f * 4 + 110 + 10.5f;
    const float bottom = 90 - 10.5f;
    EXPECT_NEAR(v->detector_setup.effi_step(1), (top - bottom) / 7, 1e-4);
    EXPECT_NEAR(v->detector_setup.effi_emin(1), bottom - (top - bottom) / 7, 1e-4);
}

TEST(EFFICIENCY, ResonanceSpectrumAndMissingFile) {
    auto v = efficiency_state("");
    v->geometry_setup.is_nrp(1) = true;
    v->detector_setup.effi(1, 1) = 0.0f;
    EFFICIENCY(*v);
    EXPECT_FLOAT_EQ(v->detector_setup.effi(1, 1), 1.0f);
    v->detector_setup.effi(1, 1) = 0.4f;
    EFFICIENCY(*v);
    EXPECT_FLOAT_EQ(v->detector_setup.effi(1, 1), 0.4f);

    auto w = efficiency_state("no_such_efficiency_file.dat");
    EXPECT_EQ(stop_message([&] { EFFICIENCY(*w); }),
              " Efficiency file no_such_efficiency_file.dat cannot be opened");
}

}  // namespace
}  // namespace vlk
