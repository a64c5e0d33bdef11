// REPEAT mode: a changed geometry file is read again for the measurement values only;
// exp_parx keeps the values from before, so that the slots that changed can go to the
// parameter limits with their old values.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "toolbox/format.h"
#include "input/geo_sample.h"
#include "platform/run_stop.h"
#include "control/spectrum_selection.h"

namespace vlk {
namespace {

using testing::fake;
using testing::kInputData;
using testing::make_geo_sample;
using testing::read_header;
using testing::ScratchDir;

constexpr float kDeg = 3.14159265f / 180.0f;

using LimitCall = std::tuple<float, int, int>;  // old value, slot, spectrum

// Angles in radians, as the per-sample set-up leaves them.
void angles_to_radians(Vlkcom& v) {
    for (int k = exp_slot::kScatteringAngle; k <= exp_slot::kExitAngle; ++k) v.geo_params.exp_par(k, v.iong) *= kDeg;
}

// The re-read of spectrum ig followed by the angle set-up (angles to radians, as above);
// returns the slots that changed, with their old values, in slot order.
std::vector<LimitCall> reread(Vlkcom& v, int ig) {
    reread_measurement_lines(v, ig);
    const int current = v.iong;
    select_spectrum(v, ig);
    angles_to_radians(v);
    select_spectrum(v, current);
    std::vector<LimitCall> changed;
    for (int k = 1; k <= v.run_constants.npargeo; ++k) {
        const float old = v.best_state.exp_parx(k, ig);
        if (v.geo_params.exp_par(k, ig) != old) changed.emplace_back(old, k, ig);
    }
    return changed;
}

// The first read of a sample of one spectrum, with the charge slot as the set-up sets it.
std::unique_ptr<Vlkcom> first_read(const std::string& geo, const std::string& data) {
    auto v = make_geo_sample({{geo, data}});
    read_header(*v, 1);
    angles_to_radians(*v);
    v->pileup_setup.live_real(1) = 0.5f;
    v->batch_entry.carga(1, 1) = 4;
    v->geo_params.exp_par(exp_slot::kCharge, 1) = v->detector_setup.omega(1) * 0.5f * 4;
    fake(*v).console.clear();
    return v;
}

TEST(GeometryRepeat, OnlyTheMeasurementLinesAreReadAgain) {
    ScratchDir dir("repeat");
    const std::string geo = dir.write("a.geo", "6 512\n100 400\n4He 4He\n2000 5\n15\nC\n10 170\n3.5\n2.0 10.0\n");
    auto v = first_read(geo, "a.dat");
    const float gain = v->geo_params.exp_par(exp_slot::kGain, 1);
    // New windows and particles are passed over; a comment before the format line too.
    dir.write("a.geo", "\\ edited\n22\n1 2 3 4\n4He 1H\n2100 9\n15\nC\n10 170\n4.0\n2.0 10.0\nkeys\n");
    select_spectrum(*v, 3);
    const std::vector<LimitCall> limit_calls = reread(*v, 1);
    const GeometrySetup& gs = v->geometry_setup;
    const GeoParams& gp = v->geo_params;
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kBeamEnergy, 1), 2100);
    EXPECT_FLOAT_EQ(v->detector_setup.e0_beamfoil(1), 2100);
    EXPECT_FLOAT_EQ(v->best_state.exp_parx(exp_slot::kBeamEnergy, 1), 2000);
    EXPECT_FLOAT_EQ(gp.chpar(exp_slot::kBeamEnergy, 1), 5);
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kCharge, 1), 8);
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kGain, 1), gain);
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kScatteringAngle, 1), 170 * kDeg);
    EXPECT_TRUE(gs.is_rbs(1));
    EXPECT_FALSE(gs.is_erda(1));
    EXPECT_EQ(gs.nroi(1), 1);
    EXPECT_EQ(gs.roi_lo(1, 1), 50);
    EXPECT_EQ(v->batch_entry.data_format_code(1), 6);
    EXPECT_EQ(limit_calls, (std::vector<LimitCall>{{7.0f, 4, 1}, {2000.0f, 6, 1}}));
    EXPECT_EQ(v->iong, 3);
    EXPECT_TRUE(fake(*v).console.empty());
}

TEST(GeometryRepeat, AnglesAndCalibrationChangeTogether) {
    ScratchDir dir("repeat_angles");
    const std::string text = "6\n100 400\n4He 4He\n2000\n15\nI\n0 170\n3.5\n2.0 10.0\n";
    const std::string geo = dir.write("a.geo", text);
    auto v = first_read(geo, "a.dat");
    dir.write("a.geo", "6\n100 400\n4He 4He\n2000\n-1 0\nG\n5 160 20\n3.5\n0.001 2.5 8\n");
    const std::vector<LimitCall> limit_calls = reread(*v, 1);
    const FArray<float, 2>& p = v->geo_params.exp_par;
    EXPECT_EQ(v->geometry_setup.geometry(1), 3);
    EXPECT_FLOAT_EQ(p(exp_slot::kIncidenceAngle, 1), 5 * kDeg);
    EXPECT_FLOAT_EQ(p(exp_slot::kScatteringAngle, 1), 160 * kDeg);
    EXPECT_FLOAT_EQ(p(exp_slot::kExitAngle, 1), 20 * kDeg);
    EXPECT_FLOAT_EQ(p(exp_slot::kFwhm, 1), 0);
    EXPECT_FLOAT_EQ(p(exp_slot::kGain, 1), 2.5f);
    EXPECT_FLOAT_EQ(p(exp_slot::kOffset, 1), 8);
    EXPECT_FLOAT_EQ(p(exp_slot::kQuadratic, 1), 0.001f);
    const std::vector<LimitCall> expected = {{2, 1, 1},          {10, 2, 1},  {0, 5, 1},
                                             {170 * kDeg, 7, 1}, {0, 8, 1},   {10 * kDeg, 9, 1},
                                             {15, 10, 1}};
    EXPECT_EQ(limit_calls, expected);
}

TEST(GeometryRepeat, ResonanceProfilingKeepsItsScanEnergiesAndTakesTheSpread) {
    const std::string nrp = (kInputData / "geohead_nrp.geo").string();
    ScratchDir dir("repeat_nrp");
    std::ifstream in(nrp);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string geo = dir.write("a.geo", text);
    auto v = first_read(geo, (kInputData / "geohead_nrp.dat").string());
    ASSERT_FLOAT_EQ(v->geo_params.exp_par(exp_slot::kBeamEnergy, 1), 1010);
    dir.write("a.geo", "32\n1 3\n1H 15N\n0\n3.5 0.2\nI\n0 160\n1\n1 0\n");
    const std::vector<LimitCall> limit_calls = reread(*v, 1);
    // The beam slot of a scan is its highest energy, and an offset of it moves every point
    // of the scan: the beam line's number (0) is not taken on a re-read either. The spread of
    // line 5 is the slot the scan reads.
    EXPECT_FLOAT_EQ(v->geo_params.exp_par(exp_slot::kBeamEnergy, 1), 1010);
    EXPECT_FLOAT_EQ(v->geo_params.exp_par(exp_slot::kFwhm, 1), 3.5f);
    EXPECT_FLOAT_EQ(v->spread_setup.md_bes(1), 2.5f);
    EXPECT_FLOAT_EQ(v->geometry_setup.nrp_reswidth(1), 0.1f);
    EXPECT_EQ(limit_calls, (std::vector<LimitCall>{{2.5f, 10, 1}, {0.1f, 11, 1}}));
}

TEST(GeometryRepeat, BrokenCalibrationStopsTheRun) {
    ScratchDir dir("repeat_calibration");
    const std::string geo = dir.write("a.geo", "6\n100 400\n4He 4He\n2000\n15\nI\n0 170\n3.5\n2.0 10.0\n");
    auto v = first_read(geo, "a.dat");
    dir.write("a.geo", "6\n100 400\n4He 4He\n2000\n15\nI\n0 170\n3.5\n2.0\n");
    try {
        reread_measurement_lines(*v, 1);
        ADD_FAILURE() << "no stop";
    } catch (const RunStop& e) {
        EXPECT_NE(std::string(e.what()).find(geo + ", line 9"), std::string::npos) << e.what();
    }
    EXPECT_EQ(fake(*v).console_lines(),
              std::vector<std::string>{" Geometry " + fmt::pad(geo, 20) +
                                       ": Something wrong with energy calibration"});
    EXPECT_FLOAT_EQ(v->best_state.exp_parx(exp_slot::kBeamEnergy, 1), 2000);
}

}  // namespace
}  // namespace vlk
