// The targets of the figure of merit: data or fake data, channel variances from the data
// alone or with the misfit, the logarithmic depth-profile rule, PIXE yield uncertainties,
// and the figure of merit computed against them.
#include "fit/fit_target.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "simulation/objective.h"
#include "support/sample_setup.h"

namespace vlk {
namespace {

using namespace testing;

constexpr int kNch = 8;

// Spectra: 1 backscattering, 2 depth profile on a logarithmic scale, 3 PIXE; two elements.
std::unique_ptr<Vlkcom> target_state() {
    auto v = make_sample({.ngeom = 3, .nels = 2, .nelstot_final = 2, .nmols = 2});
    GeometrySetup& gs = v->geometry_setup;
    for (int g = 1; g <= 3; ++g) gs.nch(g) = kNch;
    gs.is_rbs(1) = true;
    gs.is_sims(2) = gs.sims_log(2) = true;
    gs.is_pixe(3) = true;
    return v;
}

void set_channels(Vlkcom& v, int g, const std::vector<float>& data, const std::vector<float>& sim) {
    for (int j = 1; j <= kNch; ++j) {
        v.spectrum_set.data(j, g) = data[static_cast<std::size_t>(j - 1)];
        v.spectrum_set.totspc(j, g) = sim[static_cast<std::size_t>(j - 1)];
    }
}

TEST(INIT_NXRIDODA, ChannelVariances) {
    struct Case {
        const char* what;
        int spectrum, error_from_data;
        float d, s, variance;
    } cases[] = {
        {"empty channel, data alone", 1, 1, 0.0f, 50.0f, 4.0f},
        {"3 counts, data alone", 1, 1, 3.0f, 3.0f, 4.0f},
        {"100 counts, data alone", 1, 1, 100.0f, 0.0f, 100.0f},
        {"empty channel, misfit small", 1, 0, 0.0f, 1.0f, 4.0f},
        {"simulation far off: squared residual", 1, 0, 100.0f, 150.0f, 2500.0f},
        {"simulation close: the data", 1, 0, 100.0f, 105.0f, 100.0f},
        {"log scale, no counts, misfit", 2, 0, 0.0f, 0.0f, 0.0f},
        {"log scale, negative counts, misfit", 2, 0, -2.0f, 1.0f, 9.0f},
        {"log scale, misfit below a quarter of the counts", 2, 0, 40.0f, 38.0f, 10.0f},
        {"log scale, misfit above", 2, 0, 40.0f, 30.0f, 100.0f},
        {"log scale, data alone, few counts", 2, 1, 3.0f, 0.0f, 0.480453f},
        {"log scale, data alone", 2, 1, 100.0f, 0.0f, std::pow(std::log(10.0f), 2.0f)},
    };
    for (const Case& c : cases) {
        auto v = target_state();
        v->mcmc_settings.mcmc_error_from_data = c.error_from_data;
        set_channels(*v, c.spectrum, std::vector<float>(kNch, c.d), std::vector<float>(kNch, c.s));
        INIT_NXRIDODA(*v);
        EXPECT_NEAR(v->fit_target.mcmcvar(5, c.spectrum), c.variance, 1e-5f * (1 + c.variance)) << c.what;
        EXPECT_EQ(v->fit_target.mcmcdata(5, c.spectrum), c.d) << c.what;
    }
}

TEST(INIT_NXRIDODA, PixeUncertaintiesAreRaisedOnly) {
    auto v = target_state();
    v->geo_params.exp_par(exp_slot::kBeamEnergy, 3) = 400.0f;  // f = 0.9 - 0.0016 x 400 = 0.26
    PixeDataRecord& si = v->pixe_records.PIXEDATA(3, 1);
    PixeDataRecord& fe = v->pixe_records.PIXEDATA(3, 2);
    si.pixe_area[1] = 1000.0;
    si.pixe_sigma[1] = 10.0;
    si.pixe_area[9] = 0.5;  // below 1: untouched
    si.pixe_sigma[9] = 0.01;
    fe.pixe_area[1] = 100.0;
    fe.pixe_sigma[1] = 50.0;  // already above f y
    v->spectrum_set.PIXEFIT(3, 1)[1] = 1400.0;
    v->mcmc_settings.mcmc_error_from_data = 1;
    INIT_NXRIDODA(*v);
    EXPECT_NEAR(si.pixe_sigma[1], 260.0, 1e-3);
    EXPECT_EQ(si.pixe_sigma[9], 0.01);
    EXPECT_EQ(fe.pixe_sigma[1], 50.0);
    // With the misfit the uncertainty is at least the simulated yield's distance.
    v->mcmc_settings.mcmc_error_from_data = 0;
    INIT_NXRIDODA(*v);
    EXPECT_NEAR(si.pixe_sigma[1], 400.0, 1e-3);
    // A smaller misfit later keeps the larger uncertainty; at 500 keV and above f = 0.1.
    v->spectrum_set.PIXEFIT(3, 1)[1] = 1000.0;
    v->geo_params.exp_par(exp_slot::kBeamEnergy, 3) = 3000.0f;
    INIT_NXRIDODA(*v);
    EXPECT_NEAR(si.pixe_sigma[1], 400.0, 1e-3);
    EXPECT_EQ(v->fit_target.mcmcvar(1, 3), 0.0f);  // channel variances of PIXE untouched
}

TEST(INIT_NXRIDODA, FakeDataAndLayerPenaltyReference) {
    auto make = [] {
        auto v = target_state();
        v->mcmc_settings.mcmc_fake_data = 1;
        v->sample.nlay = 7;
        v->run_options.schedule.layer_penalty = 1.5f;
        set_channels(*v, 1, {0, 0, 1, 5, 20, 100, 400, 1000}, {0.1f, 0, 2, 5, 18, 110, 390, 1000});
        v->run_constants.seed1 = 12345;
        v->run_constants.seed2 = 67890;
        return v;
    };
    auto a = make(), b = make();
    INIT_NXRIDODA(*a);
    INIT_NXRIDODA(*b);
    EXPECT_FLOAT_EQ(a->simulation.layer_penalty_ref, 100.0f - 7 * 1.5f);
    bool some_differ = false;
    for (int j = 1; j <= kNch; ++j) {
        const float d = a->spectrum_set.data(j, 1), s = a->spectrum_set.totspc(j, 1);
        const float fake = a->fit_target.mcmcdata(j, 1);
        EXPECT_EQ(fake, b->fit_target.mcmcdata(j, 1)) << j;  // same seeds, same fake data
        const float poisson = fake - s + d;                 // the draw itself
        EXPECT_EQ(poisson, std::round(poisson)) << j;
        EXPECT_GE(poisson, 0.0f) << j;
        EXPECT_LE(std::fabs(poisson - d), 6.0f * std::sqrt(std::max(d, 1.0f))) << j;
        some_differ = some_differ || fake != s;
    }
    EXPECT_TRUE(some_differ);
    EXPECT_EQ(a->fit_target.mcmcdata(1, 1), 0.1f);  // a mean of 0 draws 0: the simulation
    // The generator moved on by the draws: another sample's fake data differ.
    INIT_NXRIDODA(*a);
    bool moved = false;
    for (int j = 3; j <= kNch; ++j) moved = moved || a->fit_target.mcmcdata(j, 1) != b->fit_target.mcmcdata(j, 1);
    EXPECT_TRUE(moved);
}

TEST(INIT_NXRIDODA, FigureOfMeritAgainstTheTargets) {
    auto v = target_state();
    GeometrySetup& gs = v->geometry_setup;
    gs.is_sims(2) = gs.is_pixe(3) = false;  // spectrum 1 alone is fitted
    gs.nroi(1) = 1;
    v->synthesis_memory(1).fit_lo(1) = 1;
    gs.roi_hi(1, 1) = kNch;
    v->batch_entry.link1.allocate("link1", 1, 3);
    v->batch_entry.link2.allocate("link2", 1, 3);
    v->batch_entry.link3.allocate("link3", 1, 3);
    v->mcmc_settings.mcmc_error_from_data = 1;
    v->run_options.x2_plain = true;
    set_channels(*v, 1, {0, 0, 9, 16, 100, 100, 400, 0}, {2, 0, 9, 16, 120, 100, 400, 0});
    INIT_NXRIDODA(*v);
    v->fit_flags.recalc(1) = false;  // keep the simulation above
    CALC_IONG_PURE(*v, 1);
    // (2 - 0)^2 / 4 + (120 - 100)^2 / 100: empty channels weigh as 4 counts.
    EXPECT_FLOAT_EQ(v->spectrum_set.chig(1), 1.0f + 4.0f);
    EXPECT_EQ(v->simulation.npts_x2, 8.0f);
    // A low-energy shift past the window's end leaves nothing compared: no figure (+inf),
    // which no search takes for the perfect 0, normalised or not.
    gs.roi_lo(1, 1) = 1;
    v->synthesis_memory(1).fit_lo(1) = kNch + 1;
    for (bool normalised : {false, true}) {
        v->run_options.x2_normalised = normalised;
        CALC_IONG_PURE(*v, 1);
        EXPECT_EQ(v->spectrum_set.chig(1), std::numeric_limits<float>::infinity()) << normalised;
        EXPECT_EQ(v->simulation.npts_x2, 0.0f);
    }
    // A spectrum without a window compares nothing in any state: it adds 0.
    gs.nroi(1) = 0;
    CALC_IONG_PURE(*v, 1);
    EXPECT_EQ(v->spectrum_set.chig(1), 0.0f);
}

// Logarithmic depth-profile data (the data hold ln of the measured values, variance from
// the data (ln 2)^2 below ln 4): a point where the simulation has no signal is compared at
// ln(1.4e-45) = -103.28, so that leaving a point costs more than any simulated signal; a
// measured 0 (no logarithm) is no point; without any point with a logarithm, no figure
// and no +inf either.
TEST(INIT_NXRIDODA, LogarithmicDepthProfileWithoutSimulatedSignalIsAMisfit) {
    auto v = target_state();
    GeometrySetup& gs = v->geometry_setup;
    gs.is_rbs(1) = gs.is_pixe(3) = false;
    gs.nroi(2) = 1;
    gs.roi_lo(2, 1) = 1;
    gs.roi_hi(2, 1) = kNch;
    v->synthesis_memory(2).fit_lo(1) = 1;
    v->mcmc_settings.mcmc_error_from_data = 1;
    v->run_options.x2_plain = true;
    const float d = std::log(20.0f);
    set_channels(*v, 2, std::vector<float>(kNch, d), std::vector<float>(kNch, d));
    INIT_NXRIDODA(*v);
    v->fit_flags.recalc(2) = false;
    SpectrumSet& ss = v->spectrum_set;
    const float var = std::pow(std::log(2.0f), 2.0f);
    const float empty = std::pow(-103.27893f - d, 2.0f) / var;
    struct Case {
        int no_signal, no_data;  // channels 1..no_signal without simulated signal, the last no_data measured 0
        float figure, points;
    };
    const Case cases[] = {{0, 0, 0.0f, 8.0f}, {3, 0, 3 * empty, 8.0f}, {8, 0, 8 * empty, 8.0f},
                          {3, 5, 3 * empty, 3.0f}, {8, 8, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        for (int j = 1; j <= kNch; ++j) {
            ss.sims_log_underflow_flag(j, 2) = j <= c.no_signal;
            ss.totspc(j, 2) = j <= c.no_signal ? 0.0f : d;
            ss.sims_data_no_log(j, 2) = j > kNch - c.no_data;
        }
        CALC_IONG_PURE(*v, 2);
        EXPECT_FLOAT_EQ(ss.chig(2), c.figure) << c.no_signal << ' ' << c.no_data;
        EXPECT_EQ(v->simulation.npts_x2, c.points) << c.no_signal << ' ' << c.no_data;
    }
}

}  // namespace
}  // namespace vlk
