// Measured depth profiles ("SIMS" data): a layer of the element seen through a Gaussian
// depth resolution has error-function edges (half the plateau at each interface, 15.87 %
// one sigma beyond it), the signal is scale x concentration x sensitivity, and the
// concentration derived back from a measured profile inverts the response.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "output/final_tables.h"
#include "simulation/depth_profile_data.h"
#include "simulation/simulation_driver.h"
#include "sample_fixture.h"

namespace vlk {
namespace {

using namespace testing;

constexpr float kAuDensity = 5.90f;  // 1e22 at/cm3
constexpr int kChannels = 301;       // channel k at depth k - 1 nm

// A gold layer of 100 nm holding the element at fraction 0.3, over a second gold layer
// without it; one depth-profile spectrum of the first element.
struct SimsSample {
    SimSample s{{kGoldDef, kSiliconDef}, {{590.0f, {0.3f, 0.7f}}, {590.0f, {0.0f, 1.0f}}}, {.nch = kChannels}};
    Vlkcom& v = s.v;

    SimsSample(float fwhm, float dfwhm) {
        GeometrySetup& gs = v.geometry_setup;
        gs.is_rbs(1) = false;
        gs.is_sims(1) = true;
        gs.sims_el(1) = 1;
        FArray<float, 2>& p = v.geo_params.exp_par;
        p(exp_slot::kGain, 1) = 1.0f;  // nm per depth unit
        p(exp_slot::kOffset, 1) = 0.0f;
        p(exp_slot::kCharge, 1) = 2.0f;  // signal scale
        p(exp_slot::kFwhm, 1) = fwhm;
        p(exp_slot::kFwhmSlope, 1) = dfwhm;
        v.nrp_xsec.e0_nrp.allocate("e0_nrp", 1, kChannels);
        v.nrp_xsec.e0_nrp_file.allocate("e0_nrp_file", 1, kChannels);
        v.nrp_xsec.points_averaged.allocate("points_averaged", 1);
        v.nrp_xsec.points_averaged(1) = 1;
        for (int k = 1; k <= kChannels; ++k)
            v.nrp_xsec.e0_nrp(1, k) = v.nrp_xsec.e0_nrp_file(1, k) = static_cast<float>(k - 1);
        for (int m = 1; m <= 2; ++m) v.sample_submolecule.moldens(m, 1) = kAuDensity;
        v.xsec_table.nxnr(1, 1) = 0;  // constant sensitivity 1
    }

    float at(float depth_nm) const { return v.spectrum_set.totspc(static_cast<int>(depth_nm) + 1, 1); }
};

float edge_fraction(float sigmas) { return 0.5f * std::erfc(sigmas / std::sqrt(2.0f)); }

TEST(SIMS, LayerSeenThroughAGaussianResolutionHasErrorFunctionEdges) {
    // FWHM 10 nm at the surface; growing by 0.1 nm per nm it is 20 nm at the interface.
    for (float dfwhm : {0.0f, 0.1f}) {
        SimsSample t(10.0f, dfwhm);
        CALC_FUNCTION_IONG(t.v);
        const float plateau = 2.0f * 0.3f;
        const float s_top = 10.0f / 2.35482f;
        const float s_bottom = (10.0f + 100.0f * dfwhm) / 2.35482f;
        // A resolution that changes with depth is not normalised exactly: 0.2 % here.
        EXPECT_NEAR(t.at(50), plateau, 3e-3f * plateau) << dfwhm;
        EXPECT_NEAR(t.at(0), 0.5f * plateau, 0.02f * plateau) << dfwhm;
        EXPECT_NEAR(t.at(100), 0.5f * plateau, 0.02f * plateau) << dfwhm;
        EXPECT_NEAR(t.at(100 + std::round(s_bottom)), edge_fraction(std::round(s_bottom) / s_bottom) * plateau,
                    0.02f * plateau)
            << dfwhm;
        EXPECT_NEAR(t.at(std::round(s_top)), (1.0f - edge_fraction(std::round(s_top) / s_top)) * plateau,
                    0.02f * plateau)
            << dfwhm;
        EXPECT_EQ(t.at(100 + std::ceil(4.8f * s_bottom) + 5), 0.0f) << dfwhm;
        EXPECT_EQ(t.at(300), 0.0f) << dfwhm;
    }
}

TEST(SIMS, SignalIsScaleTimesConcentrationTimesSensitivity) {
    struct Case {
        bool function_form;
        float expected;  // plateau signal
    };
    // Function form 1 + 2 x: 1.6 at x = 0.3. Table (0, 1), (0.5, 3): 2.2 at 0.3.
    for (const Case c : {Case{true, 2.0f * 0.3f * 1.6f}, Case{false, 2.0f * 0.3f * 2.2f}}) {
        SimsSample t(5.0f, 0.0f);
        if (c.function_form) {
            t.v.geo_params.flag_function_data(1) = true;
            t.v.geo_params.vals_sigma_function(1, 1, 1) = 1.0f;
            t.v.geo_params.vals_sigma_function(1, 2, 1) = 2.0f;
        } else {
            // The sensitivity points are the model's, at the energies of the table.
            XsecTable& x = t.v.xsec_table;
            FArray<float, 2>& y = t.v.fitted_tables.ynr_sens;
            x.nxnr(1, 1) = 2;
            x.xnr(1, 1, 1) = 0.0f;
            y(1, 1) = 1.0f;
            x.xnr(2, 1, 1) = 0.5f;
            y(2, 1) = 3.0f;
        }
        CALC_FUNCTION_IONG(t.v);
        EXPECT_NEAR(t.at(50), c.expected, 1e-3f * c.expected) << c.function_form;
    }
}

TEST(SIMS, LogarithmicDataFlagChannelsWithoutSignal) {
    SimsSample t(10.0f, 0.0f);
    t.v.geometry_setup.sims_log(1) = true;
    CALC_FUNCTION_IONG(t.v);
    EXPECT_NEAR(t.at(50), std::log(0.6f), 1e-3f);
    EXPECT_FALSE(t.v.spectrum_set.sims_log_underflow_flag(51, 1));
    EXPECT_EQ(t.at(300), 0.0f);
    EXPECT_TRUE(t.v.spectrum_set.sims_log_underflow_flag(301, 1));
}

// A profile averaged by f: each channel is the mean of the signal at its f file points'
// depths, as the measured channel is the mean of their values; on the logarithmic layout the
// logarithm of that mean. The edges, where the signal is not linear in depth, tell the mean
// of the signals from the signal at the mean depth.
TEST(SIMS, AveragedChannelIsTheMeanOfItsPointsSignals) {
    for (const bool log_data : {false, true}) {
        SimsSample plain(10.0f, 0.1f);
        plain.v.geometry_setup.sims_log(1) = log_data;
        CALC_FUNCTION_IONG(plain.v);
        for (const int f : {2, 3, 5}) {
            SCOPED_TRACE(::testing::Message() << "by " << f << (log_data ? ", logarithmic" : ""));
            SimsSample t(10.0f, 0.1f);
            t.v.geometry_setup.sims_log(1) = log_data;
            const int n = kChannels / f;
            t.v.geometry_setup.nch(1) = n;
            t.v.nrp_xsec.points_averaged(1) = f;
            CALC_FUNCTION_IONG(t.v);
            float widest = 0.0f;  // the largest gap between the mean and the signal at the mean depth
            for (int c = 1; c <= n; ++c) {
                double mean = 0.0;
                for (int i = (c - 1) * f + 1; i <= c * f; ++i) {
                    const float y = plain.v.spectrum_set.totspc(i, 1);
                    mean += log_data ? (plain.v.spectrum_set.sims_log_underflow_flag(i, 1) ? 0.0 : std::exp(y)) : y;
                }
                mean /= f;
                const float got = t.v.spectrum_set.totspc(c, 1);
                const double linear = log_data ? (t.v.spectrum_set.sims_log_underflow_flag(c, 1) ? 0.0 : std::exp(got)) : got;
                EXPECT_NEAR(linear, mean, 1e-5 * 0.6 + 1e-4 * mean) << c;
                // The signal at the mean depth (a middle file point for odd f).
                if (f % 2 == 1) {
                    const float y = plain.v.spectrum_set.totspc((c - 1) * f + (f + 1) / 2, 1);
                    const double at_mean = log_data ? std::exp(y) : y;
                    widest = std::max(widest, static_cast<float>(std::fabs(at_mean - mean)));
                }
            }
            if (f % 2 == 1) {
                EXPECT_GT(widest, 2e-3f);  // 0.3 % of the plateau; the two agree to 1e-4
            }
        }
    }
}

TEST(SIMS, WithoutTheElementTheSpectrumIsEmpty) {
    SimsSample t(10.0f, 0.0f);
    t.v.geometry_setup.sims_el(1) = 0;
    t.v.spectrum_set.totspc(10, 1) = 5.0f;
    CALC_FUNCTION_IONG(t.v);
    EXPECT_EQ(t.at(9), 0.0f);
    SimsSample none(10.0f, 0.0f);
    none.v.depth_slab.amnt(1, 1) = 0.0f;
    CALC_FUNCTION_IONG(none.v);
    EXPECT_EQ(none.at(50), 0.0f);
}

TEST(SIMS, LayerWithoutDensityIsRefused) {
    SimsSample t(10.0f, 0.0f);
    t.v.sample_submolecule.moldens(1, 1) = 0.0f;
    t.v.sample_submolecule.moldens(2, 1) = 0.0f;
    const std::string message = stop_message([&] { CALC_FUNCTION_IONG(t.v); });
    EXPECT_NE(message.find("layer 1 has no atomic density"), std::string::npos) << message;
}

// The derived profile file: depth and concentration of every channel.
std::vector<std::pair<float, float>> read_profile(const std::string& name) {
    std::ifstream in(name);
    std::string line;
    for (int i = 0; i < 7; ++i) std::getline(in, line);  // six header lines and the titles
    std::vector<std::pair<float, float>> rows;
    float d = 0;
    float c = 0;
    while (in >> d >> c) rows.emplace_back(d, c);
    return rows;
}

struct FinalRun {
    ScratchFolder folder;
    SimsSample t{10.0f, 0.0f};

    explicit FinalRun(bool log_data) {
        Vlkcom& v = t.v;
        v.geometry_setup.sims_log(1) = log_data;
        v.geometry_setup.profile_file.allocate("profile_file", 1, 2);
        v.geometry_setup.profile_file(1, 1) = "sims0101.dat";
        v.geometry_setup.data_file(1) = "measured.dat";
        v.batch_entry.sample_option(1) = 1;
        // "Measured" data: the simulated profile itself, a value without signal read as the
        // reader reads a measured 0 (no logarithm).
        CALC_FUNCTION_IONG(v);
        SpectrumSet& ss = v.spectrum_set;
        for (int k = 1; k <= kChannels; ++k) {
            ss.data(k, 1) = ss.totspc(k, 1);
            ss.sims_data_no_log(k, 1) = log_data && ss.sims_log_underflow_flag(k, 1);
        }
        v.simulation.flag_final = true;
    }
};

TEST(SIMS, DerivedProfileInvertsTheResponseAndLeavesTheDataAlone) {
    for (bool log_data : {false, true}) {
        FinalRun run(log_data);
        Vlkcom& v = run.t.v;
        const float before = v.spectrum_set.data(51, 1);
        CALC_FUNCTION_IONG(v);
        EXPECT_EQ(v.spectrum_set.data(51, 1), before) << log_data;
        write_simulation_notes(v, v.simulation.notes);
        const auto rows = read_profile("sims0101.dat");
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(kChannels)) << log_data;
        EXPECT_FLOAT_EQ(rows[50].first, 50.0f);
        EXPECT_NEAR(rows[50].second, 0.3f, 1e-4f) << log_data;
        EXPECT_EQ(rows[300].second, 0.0f) << log_data;
    }
}

TEST(SIMS, ResponseThatCannotBeInvertedGivesAZeroProfile) {
    struct Case {
        std::vector<float> x, y;
        const char* message;
    };
    const Case cases[] = {
        // The response x y rises and then falls.
        {{0.0f, 0.2f, 0.5f}, {1.0f, 1.0f, 0.1f}, "SIMS response function ambiguous"},
        // No signal at any concentration.
        {{0.0f, 0.5f}, {0.0f, 0.0f}, "SIMS response function flat"},
    };
    for (const Case& c : cases) {
        FinalRun run(false);
        Vlkcom& v = run.t.v;
        XsecTable& x = v.xsec_table;
        x.nxnr(1, 1) = static_cast<int>(c.x.size());
        for (std::size_t k = 0; k < c.x.size(); ++k) {
            x.xnr(static_cast<int>(k) + 1, 1, 1) = c.x[k];
            v.fitted_tables.ynr_sens(static_cast<int>(k) + 1, 1) = c.y[k];
        }
        CALC_FUNCTION_IONG(v);
        write_simulation_notes(v, v.simulation.notes);
        EXPECT_NE(fake(v).console.find(c.message), std::string::npos) << c.message;
        for (const auto& row : read_profile("sims0101.dat")) ASSERT_EQ(row.second, 0.0f) << c.message;
    }
}

}  // namespace
}  // namespace vlk
