// The header of geometry files: one fixture per technique read into the records field by
// field, then tables of particle lines, angle and resolution lines, fit windows, and the
// errors that stop the run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "toolbox/format.h"
#include "input/geo_sample.h"
#include "input/header_lines.h"
#include "platform/run_stop.h"
#include "support/stop_message.h"

namespace vlk {
namespace {

using testing::fake;
using testing::kInputData;
using testing::make_geo_sample;
using testing::read_header;
using testing::ScratchDir;
using testing::stop_message;
using testing::SpectrumFiles;

constexpr float kDeg = 3.14159265f / 180.0f;

// Atomic masses (u) of the particles of the fixtures.
constexpr float kM1H = 1.007825f, kM2H = 2.014102f, kM4He = 4.002603f, kM13C = 13.003355f,
                kM15N = 15.000109f;

std::string fixture(const char* name) { return (kInputData / name).string(); }

std::vector<std::string> console(Vlkcom& v) { return fake(v).console_lines(); }

TEST(GeometryHeader, BackscatteringCornellWithCompression) {
    const std::string geo = fixture("geohead_rbs.geo");
    auto v = make_geo_sample({{geo, "rbs.dat"}});
    auto file = read_header(*v, 1);
    const GeometrySetup& gs = v->geometry_setup;
    const GeoParams& gp = v->geo_params;
    EXPECT_EQ(v->batch_entry.data_format_code(1), 6);
    EXPECT_EQ(gs.data_format2(1), 512);
    EXPECT_EQ(gs.nch(1), 512);
    EXPECT_FLOAT_EQ(gs.xcmprfct(1), 2);
    // Windows 100-400 and 50-900: window 2 may not start before window 1; then halved.
    EXPECT_EQ(gs.nroi(1), 2);
    EXPECT_EQ(gs.roi_lo(1, 1), 50);
    EXPECT_EQ(gs.roi_hi(1, 1), 200);
    EXPECT_EQ(gs.roi_lo(1, 2), 50);
    EXPECT_EQ(gs.roi_hi(1, 2), 450);
    EXPECT_EQ(console(*v), std::vector<std::string>{" " + fmt::pad(geo, 20) +
                                                    " start ROI   2 corrected to  100"});
    EXPECT_TRUE(gs.is_rbs(1));
    EXPECT_FALSE(gs.is_erda(1) || gs.is_nra(1) || gs.is_pixe(1) || gs.is_nrp(1));
    EXPECT_EQ(gs.ion_name(1, 1), "4He");
    EXPECT_EQ(gs.ion_name(1, 2), "4He");
    EXPECT_EQ(gs.z1(1, 1), 2);
    EXPECT_NEAR(gs.m1(1, 2), kM4He, 1e-4);
    // Beam energy and resolution with their change amplitudes.
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kBeamEnergy, 1), 2000);
    EXPECT_FLOAT_EQ(v->detector_setup.e0_beamfoil(1), 2000);
    EXPECT_FLOAT_EQ(gp.chpar(exp_slot::kBeamEnergy, 1), 5);
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kFwhm, 1), 15);
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kFwhmSlope, 1), 0.01f);
    EXPECT_FLOAT_EQ(gp.chpar(exp_slot::kFwhm, 1), 1);
    EXPECT_FLOAT_EQ(gp.chpar(exp_slot::kFwhmSlope, 1), 0.001f);
    // Cornell geometry: cos(exit) = cos(scattering) cos(incidence), folded to the front.
    EXPECT_EQ(gs.geometry(1), 2);
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kIncidenceAngle, 1), 10);
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kScatteringAngle, 1), 170);
    const double exit = std::acos(std::cos(170 * M_PI / 180) * std::cos(10 * M_PI / 180)) * 180 / M_PI;
    EXPECT_NEAR(gp.exp_par(exp_slot::kExitAngle, 1), 180 - exit, 1e-3);
    EXPECT_NEAR(gp.exp_par(exp_slot::kExitAngle, 1), 14.11, 0.01);
    EXPECT_FALSE(gs.trans_geo_read(1));
    EXPECT_FLOAT_EQ(gp.chpar(exp_slot::kIncidenceAngle, 1), 0.5f * kDeg);
    EXPECT_FLOAT_EQ(gp.chpar(exp_slot::kScatteringAngle, 1), 0.2f * kDeg);
    for (int k = 1; k <= 11; ++k) {
        EXPECT_EQ(gp.fit_par(k, 1), k >= 6 && k != 9) << "slot " << k;
    }
    EXPECT_FLOAT_EQ(v->detector_setup.omega(1), 3.5f);
    // 2 keV per file channel, 10 keV offset: compressed channel x ends where file channel
    // 2x ends.
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kGain, 1), 4);
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kOffset, 1), 10);
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kQuadratic, 1), 0);
    EXPECT_EQ(v->spread_setup.stragg_shape(1), StragglingShape::kGaussian);
    EXPECT_EQ(v->spread_setup.stragg_state(1), StragglingState::kNone);
    EXPECT_FALSE(gs.xnr_fit_on(1) || gs.xnr_fit_on2(1));
    // The keyword section begins on the next line.
    ASSERT_TRUE(file->read_line(*v, true));
    EXPECT_EQ(v->input.input_line, "detector");
}

TEST(GeometryHeader, RecoilDetectionGeneralGeometry) {
    auto v = make_geo_sample({{fixture("geohead_erda.geo"), "erda.dat"}},
                             {.nels = 3, .max_channels = 1024, .fwhm_convolution = 1});
    read_header(*v, 1);
    const GeometrySetup& gs = v->geometry_setup;
    const GeoParams& gp = v->geo_params;
    EXPECT_TRUE(gs.is_erda(1));
    EXPECT_FALSE(gs.is_rbs(1) || gs.is_nra(1) || gs.is_pixe(1));
    EXPECT_EQ(gs.ion_name(1, 2), "1H");
    EXPECT_EQ(gs.z1(1, 2), 1);
    EXPECT_NEAR(gs.m1(1, 2), kM1H, 1e-4);
    EXPECT_TRUE(gs.xnr_fit_on2(1));
    EXPECT_FALSE(gs.xnr_fit_on(1));
    EXPECT_EQ(gs.nroi(1), 1);
    EXPECT_EQ(gs.roi_lo(1, 1), 200);
    EXPECT_EQ(gs.roi_hi(1, 1), 900);
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kBeamEnergy, 1), 2400);
    EXPECT_FLOAT_EQ(gp.chpar(exp_slot::kBeamEnergy, 1), 0);
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kFwhm, 1), 1);
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kFwhmSlope, 1), 0);
    EXPECT_EQ(gs.geometry(1), 3);
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kIncidenceAngle, 1), 75);
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kScatteringAngle, 1), 30);
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kExitAngle, 1), 75);
    EXPECT_FALSE(gs.trans_geo_read(1));
    EXPECT_FLOAT_EQ(v->detector_setup.omega(1), 1.2f);
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kQuadratic, 1), 0.001f);
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kGain, 1), 1.5f);
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kOffset, 1), 20);
    // Resolution convolution on: detector spread for every element; a channel (1.5 keV)
    // wider than the FWHM (1 keV).
    EXPECT_EQ(v->spread_setup.stragg_state(1), StragglingState::kStraggling);
    for (int e = 1; e <= 3; ++e) EXPECT_EQ(v->depth_tables.depth_mode(1, e), DepthMode::kComputed);
    EXPECT_EQ(v->spread_setup.stragg_shape(1), StragglingShape::kGamma);
    for (int k = 1; k <= exp_slot::kCount; ++k) EXPECT_FALSE(gp.fit_par(k, 1));
    EXPECT_TRUE(console(*v).empty());
}

TEST(GeometryHeader, NuclearReactionSlotsFollowTheDetectedProduct) {
    ScratchDir dir("nra_header");
    const std::string rest = "1400\n15\ni\n0 165\n2\n2 5\n";
    for (const char* products : {"1H 13C", "13C 1H"}) {
        SCOPED_TRACE(products);
        const std::string geo = dir.write("a.geo", "6\n100 1000\n12C d " + std::string(products) +
                                                       " 2722 1H\n" + rest);
        auto v = make_geo_sample({{geo, "nra.dat"}});
        read_header(*v, 1);
        const GeometrySetup& gs = v->geometry_setup;
        EXPECT_TRUE(gs.is_nra(1));
        EXPECT_FALSE(gs.is_ndp(1) || gs.is_rbs(1) || gs.is_erda(1));
        EXPECT_EQ(gs.reaction_name(1, 1), "12C");
        EXPECT_EQ(gs.reaction_name(1, 2), "2H");
        EXPECT_EQ(gs.reaction_name(1, 5), "1H");
        EXPECT_EQ(gs.ion_name(1, 1), "2H");
        EXPECT_EQ(gs.ion_name(1, 2), "1H");
        EXPECT_NEAR(gs.mnra(1, 1), kM2H, 1e-4);
        EXPECT_NEAR(gs.mnra(1, 2), 12.0, 1e-4);
        EXPECT_NEAR(gs.mnra(1, 3), kM1H, 1e-4);
        EXPECT_NEAR(gs.mnra(1, 4), kM13C, 1e-4);
        EXPECT_EQ(gs.ion_z_mass(1, 3), 1);
        EXPECT_EQ(gs.ion_z_mass(1, 4), 6);
        EXPECT_FLOAT_EQ(gs.qnra(1), 2722);
        EXPECT_EQ(gs.z1(1, 1), 1);
        EXPECT_NEAR(gs.m1(1, 1), kM2H, 1e-4);
        EXPECT_FLOAT_EQ(v->geo_params.exp_par(exp_slot::kExitAngle, 1), 15);
        EXPECT_EQ(v->spread_setup.stragg_shape(1), StragglingShape::kGaussian);
    }
    // Branches to excited states of 13C (3.09 and 0.5 MeV above the ground state's 2721.8
    // keV) are taken as written, a negative Q value too.
    for (const float q : {-367.0f, 2222.0f}) {
        const std::string geo = dir.write("b.geo", "6\n100 1000\n12C d 1H 13C " + fmt::shortest(q) + " 1H\n" + rest);
        auto w = make_geo_sample({{geo, "nra.dat"}});
        read_header(*w, 1);
        EXPECT_FLOAT_EQ(w->geometry_setup.qnra(1), q);
    }
    // The fixture file reads the same.
    auto v = make_geo_sample({{fixture("geohead_nra.geo"), "nra.dat"}});
    read_header(*v, 1);
    EXPECT_EQ(v->geometry_setup.reaction_name(1, 4), "13C");
    EXPECT_EQ(v->geometry_setup.roi_hi(1, 1), 1000);
}

TEST(GeometryHeader, NeutronDepthProfiling) {
    ScratchDir dir("ndp_header");
    const std::string text = "6\n100 1000\n14N nn 14C 1H 626 1H\n2000\n15\ni\n0 165\n2\n2 5\n";
    const std::vector<SpectrumFiles> spectra = {{dir.write("a.geo", text), "a.dat"},
                                                {dir.write("b.geo", text), "b.dat"}};
    auto v = make_geo_sample(spectra);
    v->batch_entry.link1(1, 2) = 1;  // spectrum 2 is added into spectrum 1
    for (int g = 1; g <= 2; ++g) {
        read_header(*v, g);
        const GeometrySetup& gs = v->geometry_setup;
        EXPECT_TRUE(gs.is_nra(g) && gs.is_ndp(g));
        EXPECT_EQ(gs.ion_name(g, 1), "Nn");
        EXPECT_EQ(gs.z1(g, 1), 0);
        EXPECT_FLOAT_EQ(gs.ndp_energy(g), 2000);
        EXPECT_FLOAT_EQ(v->detector_setup.e0_beamfoil(g), 2000);
        EXPECT_FLOAT_EQ(v->geo_params.exp_par(exp_slot::kBeamEnergy, g), 0.025f);
    }
    EXPECT_EQ(v->geometry_setup.ndp_iong, 1);
}

// A scan fits what its lines ask for: the amplitude of line 4 moves all its beam energies by
// one offset (the slot keeps the highest energy of the data), word 3 of line 5 its beam
// spread. An amplitude that would move nothing (the resonance width in word 4, a spread of 0)
// stops the run naming line 5. One below 0 fits nothing either, as for every slot, and the
// set-up says which is held, naming its line.
TEST(GeometryHeader, ResonanceScanFitRequests) {
    struct Case {
        const char* beam_line;
        const char* resolution_line;
        bool energy_fitted, spread_fitted;
        const char* stop;                   // empty: read
        std::vector<std::string> said = {};  // console lines, the geometry file written as @
    };
    const std::string held_offset =
        " Geometry @, line 4: the amplitude -5 (word 2) of the offset of the scan's beam energies is below 0, and "
        "only an amplitude above 0 is fitted: the beam energies are held as the data file gives them (write 5 to "
        "fit it within 5 keV either way)";
    const std::string held_spread =
        " Geometry @, line 5: the amplitude -0.5 (word 3) of the beam spread is below 0, and only an amplitude "
        "above 0 is fitted: the spread is held at 2.5 keV (write 0.5 to fit it within 0.5 keV either way)";
    const Case cases[] = {
        {"999 5", "2.5 0.1 2.0", true, true, ""},
        {"999", "2.5 0.1 2.0 0", false, true, ""},
        {"999 0", "2.5 0.1", false, false, ""},
        {"999 5", "2.5 0.1 2.0 1.0", true, true, "fits no resonance width: word 4"},
        {"999", "0 0.1 2.0", false, false, "not above 0 and cannot be fitted"},
        {"999 -5", "2.5 0.1 -0.5", false, false, "", {held_offset, held_spread}},
        {"999 -5", "2.5 0.1 0.5", false, true, "", {held_offset}},
    };
    ScratchDir dir("scan_fit_requests");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.beam_line) + " / " + c.resolution_line);
        const std::string geo = dir.write("a.geo", std::string("32\n1 3\n1H 15N\n") + c.beam_line + "\n" +
                                                       c.resolution_line + "\nI\n0 160\n1\n1 0\n");
        auto v = make_geo_sample({{geo, fixture("geohead_nrp.dat")}},
                                 {.nels = 2, .max_channels = 1024, .fwhm_convolution = 1});
        try {
            read_header(*v, 1);
            EXPECT_STREQ(c.stop, "") << "no stop";
        } catch (const RunStop& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.stop), std::string::npos) << message;
            EXPECT_NE(message.find(geo + ", line 5"), std::string::npos) << message;
            continue;
        }
        std::vector<std::string> said;
        for (const std::string& line : c.said) said.push_back(line.substr(0, line.find('@')) + geo +
                                                              line.substr(line.find('@') + 1));
        EXPECT_EQ(console(*v), said);
        const GeoParams& gp = v->geo_params;
        EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kBeamEnergy, 1), 1010);
        EXPECT_EQ(gp.fit_par(exp_slot::kBeamEnergy, 1), c.energy_fitted);
        if (c.energy_fitted) {
            EXPECT_FLOAT_EQ(gp.chpar(exp_slot::kBeamEnergy, 1), 5);
        }
        EXPECT_EQ(gp.fit_par(exp_slot::kFwhm, 1), c.spread_fitted);
        EXPECT_FALSE(gp.fit_par(exp_slot::kFwhmSlope, 1));
    }
}

TEST(GeometryHeader, ResonanceProfilingTakesItsBeamEnergyFromTheData) {
    auto v = make_geo_sample({{fixture("geohead_nrp.geo"), fixture("geohead_nrp.dat")}},
                             {.nels = 2, .max_channels = 1024, .fwhm_convolution = 1});
    read_header(*v, 1);
    const GeometrySetup& gs = v->geometry_setup;
    const GeoParams& gp = v->geo_params;
    EXPECT_TRUE(gs.is_nrp(1));
    EXPECT_EQ(gs.pointer_nrp_iong(1), 1);
    EXPECT_EQ(gs.nch(1), 3);
    EXPECT_FLOAT_EQ(gs.emaxnrp(1), 1010);
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kBeamEnergy, 1), 1010);
    EXPECT_FLOAT_EQ(v->detector_setup.e0_beamfoil(1), 0);
    EXPECT_FLOAT_EQ(v->spread_setup.md_bes(1), 2.5f);
    EXPECT_FLOAT_EQ(gs.nrp_reswidth(1), 0.1f);
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kFwhm, 1), 2.5f);
    EXPECT_FLOAT_EQ(gp.exp_par(exp_slot::kFwhmSlope, 1), 0.1f);
    // The second particle names the resonance nucleus; protons are detected.
    EXPECT_NEAR(gs.mnra(1, 2), kM15N, 1e-3);
    EXPECT_EQ(gs.ion_name(1, 1), "1H");
    EXPECT_EQ(gs.ion_name(1, 2), "1H");
    EXPECT_EQ(gs.z1(1, 2), 1);
    EXPECT_NEAR(gs.m1(1, 2), kM1H, 1e-4);
    EXPECT_FALSE(gs.is_rbs(1) || gs.is_erda(1) || gs.is_nra(1));
    // Windows count beam-energy points: not converted.
    EXPECT_EQ(gs.roi_lo(1, 1), 1);
    EXPECT_EQ(gs.roi_hi(1, 1), 3);
    EXPECT_EQ(v->spread_setup.stragg_state(1), StragglingState::kStraggling);
    EXPECT_EQ(v->spread_setup.stragg_shape(1), StragglingShape::kGaussian);
}

TEST(GeometryHeader, PixeEndsWithTheCalibrationFile) {
    auto v = make_geo_sample({{fixture("geohead_pixe.geo"), "pixe.out"}}, {.fwhm_convolution = 1});
    v->pixe_records.pixe_mode = 5;
    auto file = read_header(*v, 1);
    const GeometrySetup& gs = v->geometry_setup;
    EXPECT_TRUE(gs.is_pixe(1));
    EXPECT_FALSE(gs.is_rbs(1) || gs.is_erda(1));
    EXPECT_EQ(gs.ion_name(1, 1), "1H");
    EXPECT_EQ(gs.ion_name(1, 2), "1H");
    EXPECT_EQ(v->pixe_records.pixe_mode, 0);
    EXPECT_EQ(v->detector_setup.calib_file(1), "detector_cal");
    EXPECT_EQ(gs.nch(1), 0);
    EXPECT_EQ(gs.roi_lo(1, 1), 1);
    EXPECT_EQ(gs.roi_hi(1, 1), 2);
    EXPECT_FLOAT_EQ(v->geo_params.exp_par(exp_slot::kGain, 1), 0);
    EXPECT_EQ(v->spread_setup.stragg_state(1), StragglingState::kNone);
    EXPECT_EQ(v->depth_tables.depth_mode(1, 1), DepthMode::kNone);
    EXPECT_EQ(v->spread_setup.stragg_shape(1), StragglingShape::kNone);
    EXPECT_FALSE(file->read_line(*v, true));
}

// A header of an IBM backscattering spectrum of 1024 channels, uncompressed; lines 1..9.
std::vector<std::string> base_lines() {
    return {"6", "100 400", "4He 4He", "2000", "15", "I", "-75 30", "3.5", "2.0 10.0"};
}

std::string join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

struct Edit {
    int line;  // 1-based
    const char* text;
};

std::unique_ptr<Vlkcom> read_edited(const ScratchDir& dir, const std::vector<Edit>& edits,
                                    std::string& geo) {
    std::vector<std::string> lines = base_lines();
    for (const Edit& e : edits) lines[static_cast<std::size_t>(e.line - 1)] = e.text;
    geo = dir.write("a.geo", join(lines));
    auto v = make_geo_sample({{geo, "a.dat"}});
    read_header(*v, 1);
    return v;
}

TEST(GeometryHeader, ParticleLinesDecideTheTechnique) {
    struct Case {
        const char* particles;
        const char *name1, *name2;
        bool rbs, erda, pixe, xnr_d, xnr_h;
    };
    const Case cases[] = {
        {"4He 4He", "4He", "4He", true, false, false, false, false},
        {"4He 1H", "4He", "1H", false, true, false, false, true},
        {"4He 2H", "4He", "2H", false, true, false, true, false},
        {"4He d", "4He", "2H", false, true, false, true, false},
        {"4He 3H", "4He", "3H", false, true, false, false, false},
        {"He 4He", "He", "4He", false, true, false, false, false},
        {"7Li 1H", "7Li", "1H", false, true, false, false, false},
        {"4He x", "4He", "4He", false, false, true, false, false},
        {"D D", "2H", "2H", true, false, false, false, false},
        {"T t", "3H", "3H", true, false, false, false, false},
        {"4he 4HE", "4He", "4He", true, false, false, false, false},
        {"4Heavy 4Heav", "4Heav", "4Heav", true, false, false, false, false},
    };
    ScratchDir dir("particles");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.particles);
        std::string geo;
        // A PIXE geometry reads the line yields of an outside fit (layout 26).
        auto v = c.pixe ? read_edited(dir, {{1, "26"}, {3, c.particles}}, geo)
                        : read_edited(dir, {{3, c.particles}}, geo);
        const GeometrySetup& gs = v->geometry_setup;
        EXPECT_EQ(gs.ion_name(1, 1), c.name1);
        EXPECT_EQ(gs.ion_name(1, 2), c.name2);
        EXPECT_EQ(gs.is_rbs(1), c.rbs);
        EXPECT_EQ(gs.is_erda(1), c.erda);
        EXPECT_EQ(gs.is_pixe(1), c.pixe);
        EXPECT_FALSE(gs.is_nra(1));
        EXPECT_EQ(gs.xnr_fit_on(1), c.xnr_d);
        EXPECT_EQ(gs.xnr_fit_on2(1), c.xnr_h);
    }
}

TEST(GeometryHeader, AnglesResolutionAndTheirMessages) {
    struct Case {
        std::vector<Edit> edits;
        float alpha, theta, beta, fwhm, fwhm_e;
        bool transmission;
        std::vector<std::string> console;  // @ stands for the file name in 20 characters
    };
    const std::string attention = " Attention! Rutherford+Andersen cross section verified only down to 15deg";
    const std::vector<Case> cases = {
        {{{6, "i"}, {7, "0 170"}}, 0, 170, 10, 15, 0, false, {}},
        {{{7, "0 -170"}}, 0, -170, 10, 15, 0, false, {}},
        {{{7, "0 30"}}, 0, 30, 30, 15, 0, true,
         {" Transmission geometry @ th_scatt,a_in,a_out=  30.00   0.00  30.00"}},
        {{{6, "C"}, {7, "-30 -10"}}, -30, -10, 31.47491f, 15, 0, true,
         {attention, " Transmission geometry @ th_scatt,a_in,a_out= -10.00 -30.00  31.47"}},
        {{{6, "g"}, {7, "0 85 95"}}, 0, 85, 95, 15, 0, true,
         {" Transmission geometry @ th_scatt,a_in,a_out=  85.00   0.00  95.00"}},
        {{{6, "G"}, {7, "5 170 10"}}, 5, 170, 10, 15, 0, false, {}},
        {{{5, "-1 0"}}, -75, 30, 75, 0, 0, false, {}},
        {{{5, "-1 0.01"}}, -75, 30, 75, -1, 0.01f, false, {}},
        {{{5, "0"}}, -75, 30, 75, 0, 0, false, {}},
        // A comma after a word is a separator, not a decimal comma; so is one between two
        // numbers written with a point, or between two integers of a list.
        {{{7, "-75, 30"}, {9, "2.0, 10.0"}}, -75, 30, 75, 15, 0, false, {}},
        {{{5, "15.0,0.01"}, {7, "-75.0,30.0"}}, -75, 30, 75, 15, 0.01f, false, {}},
        // The letter of the geometry type after an indent.
        {{{6, "  c"}, {7, "-30,-10"}}, -30, -10, 31.47491f, 15, 0, true,
         {attention, " Transmission geometry @ th_scatt,a_in,a_out= -10.00 -30.00  31.47"}},
        {{{6, "\tG"}, {7, "0.0,85.0,95.0"}}, 0, 85, 95, 15, 0, true,
         {" Transmission geometry @ th_scatt,a_in,a_out=  85.00   0.00  95.00"}},
    };
    ScratchDir dir("angles");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edits.back().text);
        std::string geo;
        auto v = read_edited(dir, c.edits, geo);
        const FArray<float, 2>& p = v->geo_params.exp_par;
        EXPECT_FLOAT_EQ(p(exp_slot::kIncidenceAngle, 1), c.alpha);
        EXPECT_FLOAT_EQ(p(exp_slot::kScatteringAngle, 1), c.theta);
        EXPECT_NEAR(p(exp_slot::kExitAngle, 1), c.beta, 1e-4);
        EXPECT_FLOAT_EQ(p(exp_slot::kFwhm, 1), c.fwhm);
        EXPECT_FLOAT_EQ(p(exp_slot::kFwhmSlope, 1), c.fwhm_e);
        EXPECT_EQ(v->geometry_setup.trans_geo_read(1), c.transmission);
        std::vector<std::string> expected;
        for (std::string line : c.console) {
            const auto at = line.find('@');
            if (at != std::string::npos) line.replace(at, 1, fmt::pad(geo, 20));
            expected.push_back(line);
        }
        EXPECT_EQ(console(*v), expected);
    }
}

// Line 7 takes 2 or 4 numbers in the IBM and Cornell forms, 3 or 6 in the general one; the
// numbers it does not take (a general line under "I", an amplitude without its partner) are
// named with the file and line, and the run goes on with what was read.
TEST(GeometryHeader, AngleLineNumbersTheFormDoesNotTakeAreNamed) {
    struct Case {
        const char* type;
        const char* angles;
        const char* unread;  // "" for no message
        float incidence_amplitude;
    };
    const Case cases[] = {
        {"i", "60 170 70 5 0 5", "\"0 5\"", 70},
        {"C", "60 170 70 5 0", "\"0\"", 70},
        {"i", "60 170 5", "\"5\"", 0},
        {"c", "0 160 1 1", "", 1},
        {"i", "0 160 amplitudes follow", "", 0},
        {"G", "5 170 10 1", "\"1\"", 0},
        {"G", "5 170 10 1 0 0 7", "\"7\"", 1},
        {"G", "5 170 10 1 0 0", "", 1},
        // Counted in numbers: a note after three numbers leaves the amplitudes unread, and a
        // note among them is passed over.
        {"i", "2 160 3 note", "\"3\"", 0},
        {"i", "2 160 note 3 4", "", 3},
        {"G", "5 170 10 1 note 0 0", "", 1},
        {"G", "5 170 10 1 0 note", "\"1 0\"", 0},
    };
    ScratchDir dir("angle_numbers");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.angles);
        std::string geo;
        auto v = read_edited(dir, {{6, c.type}, {7, c.angles}}, geo);
        const std::vector<std::string> lines = console(*v);
        std::string said;
        for (const std::string& l : lines)
            if (l.find("is not read") != std::string::npos) said += l;
        if (*c.unread == 0) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(" Geometry " + geo + ", line 7: "), std::string::npos) << said;
            EXPECT_NE(said.find(std::string(c.unread) + " is not read"), std::string::npos) << said;
        }
        EXPECT_NEAR(v->geo_params.chpar(exp_slot::kIncidenceAngle, 1), c.incidence_amplitude * kDeg, 1e-6);
    }
}

// Lines 4 and 5 take their numbers as line 7 does: the amplitudes are the numbers after the
// values, a word that is no number not counted, and numbers beyond what the line takes are
// named (a warning naming the file and the line; the run goes on).
TEST(GeometryHeader, BeamAndResolutionLineNumbersTheLineDoesNotTakeAreNamed) {
    struct Case {
        int line;
        const char* text;
        const char* unread;  // "" for no message
        exp_slot::Slot slot;
        float amplitude;
    };
    const Case cases[] = {
        {4, "2600 60 5", "\"5\"", exp_slot::kBeamEnergy, 60},
        {4, "2600 60", "", exp_slot::kBeamEnergy, 60},
        {4, "2600 keV 60", "", exp_slot::kBeamEnergy, 60},
        {4, "2600 note", "", exp_slot::kBeamEnergy, 0},
        {4, "2600,60,5,6", "\"5 6\"", exp_slot::kBeamEnergy, 60},
        {5, "18 0 0 0 7", "\"7\"", exp_slot::kFwhm, 0},
        {5, "18 0 2 0.01", "", exp_slot::kFwhmSlope, 0.01f},
        {5, "18 0 note 2", "", exp_slot::kFwhm, 2},
        {5, "18 0 2 note 0.01 9", "\"9\"", exp_slot::kFwhmSlope, 0.01f},
    };
    ScratchDir dir("beam_resolution_numbers");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string geo;
        auto v = read_edited(dir, {{c.line, c.text}}, geo);
        std::string said;
        for (const std::string& l : console(*v))
            if (l.find("is not read") != std::string::npos) said += l;
        if (*c.unread == 0) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(" Geometry " + geo + ", line " + std::to_string(c.line) + ": "), std::string::npos)
                << said;
            EXPECT_NE(said.find(std::string(c.unread) + " is not read"), std::string::npos) << said;
        }
        EXPECT_FLOAT_EQ(v->geo_params.chpar(c.slot, 1), c.amplitude);
        EXPECT_EQ(v->geo_params.fit_par(c.slot, 1), c.amplitude > 0);
    }
}

// The sizing of the energy grids reads line 4 before the header reader does: both split it
// alike. Before, the sizing split at blanks only, so `2000.0,1e5` and `1990 ,1e5` gave the
// fit an amplitude of 1e5 over grids no finer than a run's.
TEST(GeometryHeader, Line4IsReadAlikeBeforeTheHeader) {
    const char* forms[] = {"2000 1e5",    "2000.0,1e5", "1990 ,1e5",  "1990, 1e5", "1990 ,, 1e5", "2000\t50",
                           "2000 keV 60", "2000 note",  "2000",       "2600,60,5,6", "  2100   600  ", "2000 -5",
                           "2000 1e9 x",  "2e3,2e2"};
    ScratchDir dir("line4_forms");
    for (const char* form : forms) {
        SCOPED_TRACE(form);
        std::string geo;
        auto v = read_edited(dir, {{4, form}}, geo);
        const BeamLineNumbers read = beam_line_numbers(geo, form);
        EXPECT_FLOAT_EQ(read.energy, v->geo_params.exp_par(exp_slot::kBeamEnergy, 1));
        EXPECT_FLOAT_EQ(read.amplitude, v->geo_params.chpar(exp_slot::kBeamEnergy, 1));
    }
    EXPECT_FLOAT_EQ(beam_line_numbers("g.geo", "1990 ,1e5").amplitude, 1e5f);
    EXPECT_FLOAT_EQ(beam_line_numbers("g.geo", "2000.0,1e5").energy, 2000);
}

// A general geometry's exit angle must be one its incidence and scattering angles allow: the
// reversed beam (|alpha| from the normal) and the detector (|beta|) lie 180 - |theta| apart,
// so | |alpha| - psi | <= |beta| <= min(|alpha| + psi, 360 - |alpha| - psi), whatever the signs.
// The ends are the set-ups in the plane of incidence: an exit written within 0.5 degrees
// beyond one is moved onto it, with a console line; further out the run ends on line 7.
TEST(GeometryHeader, GeneralAnglesMustFormAGeometry) {
    struct Case {
        const char* angles;
        const char* stop;  // part of the stop message; empty: read
        float beta;        // the exit angle kept
        bool transmission;
        const char* console;  // part of the one console line; empty: none
    };
    const Case cases[] = {
        // The detector 10 degrees from the normal, the reversed beam 60: at least 50 apart,
        // not 15. At normal incidence the exit must be 180 - theta.
        {"60 165 10", "puts the detector 45 to 75 degrees from the normal (either sign), not 10", 0, false, ""},
        {"0 165 30", "puts the detector only 15 degrees from the normal (either sign), not 30", 0, false, ""},
        {"60 165 75.6", "45 to 75 degrees", 0, false, ""},
        {"30 40 175", "110 to 170 degrees", 0, false, ""},
        {"-60 -165 -10", "45 to 75 degrees", 0, false, ""},
        // Coplanar, at either end, in either sign; written to 0.1 degree beyond an end.
        {"60 165 75", "", 75, false, ""},
        {"60 165 45", "", 45, false, ""},
        {"-60 165 75", "", 75, false, ""},
        {"60 -165 -45", "", -45, false, ""},
        {"0 165 15", "", 15, false, ""},
        {"0 165 -15", "", -15, false, ""},
        {"7.5 165 22.5", "", 22.5f, false, ""},
        {"60 165 75.1", "", 75, false, "the exit angle 75.1 lies 0.1 degrees beyond the 45 to 75 degrees"},
        {"60 165 44.6", "", 45, false, "taken as 45 (the detector in the plane of incidence)"},
        {"-60 165 -75.4", "", -75, false, "taken as -75"},
        {"0 165 15.2", "", 15, false, "lies 0.2 degrees beyond the 15 degrees that"},
        // Out of the plane of incidence.
        {"60 120 60", "", 60, false, ""},
        {"30 150 20", "", 20, false, ""},
        // Forward (recoil-like) set-ups: reflection at both tilts near 75, and transmission,
        // the detector behind the sample on either side of the normal.
        {"75 30 75", "", 75, false, ""},
        {"0 30 150", "", 150, true, " Transmission geometry"},
        {"0 30 -150", "", -150, true, " Transmission geometry"},
        {"30 40 170", "", 170, true, " Transmission geometry"},
        {"20 60 100", "", 100, true, " Transmission geometry"},
    };
    ScratchDir dir("general");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angles);
        std::vector<std::string> lines = base_lines();
        lines[5] = "G";
        lines[6] = c.angles;
        const std::string geo = dir.write("a.geo", join(lines));
        auto v = make_geo_sample({{geo, "a.dat"}});
        try {
            read_header(*v, 1);
            EXPECT_STREQ(c.stop, "") << "read";
            EXPECT_FLOAT_EQ(v->geo_params.exp_par(exp_slot::kExitAngle, 1), c.beta);
            EXPECT_EQ(v->geometry_setup.trans_geo_read(1), c.transmission);
        } catch (const RunStop& e) {
            const std::string message = e.what();
            EXPECT_NE(std::string(c.stop), "") << message;
            EXPECT_NE(message.find(c.stop), std::string::npos) << message;
            EXPECT_NE(message.find(geo + ", line 7"), std::string::npos) << message;
        }
        const auto out = console(*v);
        if (std::string(c.console).empty()) {
            EXPECT_TRUE(out.empty());
        } else {
            ASSERT_EQ(out.size(), 1u);
            EXPECT_NE(out[0].find(c.console), std::string::npos) << out[0];
        }
    }
}

// The detector in the plane of the surface is refused on the angle line, before the
// transmission test takes an IBM exit of 90 degrees for one.
TEST(GeometryHeader, DetectorInTheSurfacePlaneRefusedOnTheAngleLine) {
    const char* const cases[][2] = {{"I", "0 90"}, {"I", "10 100"}, {"C", "10 90"}, {"G", "60 150 90"}};
    ScratchDir dir("surface");
    for (const auto& c : cases) {
        SCOPED_TRACE(c[1]);
        std::vector<std::string> lines = base_lines();
        lines[5] = c[0];
        lines[6] = c[1];
        const std::string geo = dir.write("a.geo", join(lines));
        auto v = make_geo_sample({{geo, "a.dat"}});
        const std::string message = stop_message([&] { read_header(*v, 1); });
        EXPECT_EQ(message.rfind("   Detector has crashed!\n The exit angle is 90 degrees (", 0), 0u) << message;
        EXPECT_NE(message.find(geo + ", line 7)"), std::string::npos) << message;
        EXPECT_TRUE(console(*v).empty());
    }
}

TEST(GeometryHeader, FitWindowsClampedAndCompressed) {
    struct Case {
        const char *format, *rois;
        std::vector<int> lo, hi;
        std::vector<std::string> console;  // after the file name
    };
    const std::vector<Case> cases = {
        {"6", "", {}, {}, {}},
        {"6", "100 900 200 400", {100, 200}, {400, 400}, {" end ROI   1 corrected to  400"}},
        {"6", "300 400 100 200 350 900", {300, 300, 350}, {400, 200, 900},
         {" start ROI   2 corrected to  300"}},
        {"6", "1 2000", {1}, {1024}, {" last channel in fit ROI corrected to maximum value  1024"}},
        // Four channels summed into one: channel c of the file lies in summed channel
        // (c - 1) div 4 + 1, and a window keeps the summed channels that hold its ends.
        {"22 512", "101 400", {26}, {100}, {}},
        {"22 512", "1 2", {1}, {1}, {}},
        {"22 512", "0 4 5 5", {1, 2}, {1, 2}, {}},
        {"22 512", "100 403", {25}, {101}, {}},
        {"22 512", "100 2048", {25}, {512}, {}},
        {"22 512", "100 2049", {25}, {512}, {" last channel in fit ROI corrected to maximum value   512"}},
        {"22 512", "2045 2048", {512}, {512}, {}},  // the last summed channel
        {"6", "1024 1024", {1024}, {1024}, {}},
        {"6", "1 2 3 4 5 6 7 8 9 10", {1, 3, 5, 7, 9}, {2, 4, 6, 8, 10}, {}},
        // Lists: channels are integers, so a comma between digits separates two of them.
        {"6", "201,450,451,701", {201, 451}, {450, 701}, {}},
        {"6", "201,450 451,701,", {201, 451}, {450, 701}, {}},
        {"6,512", "101,400", {51}, {200}, {}},
    };
    ScratchDir dir("windows");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " / " + c.rois);
        std::string geo;
        auto v = read_edited(dir, {{1, c.format}, {2, c.rois}}, geo);
        const GeometrySetup& gs = v->geometry_setup;
        ASSERT_EQ(gs.nroi(1), static_cast<int>(c.lo.size()));
        for (int k = 1; k <= gs.nroi(1); ++k) {
            EXPECT_EQ(gs.roi_lo(1, k), c.lo[static_cast<std::size_t>(k - 1)]) << k;
            EXPECT_EQ(gs.roi_hi(1, k), c.hi[static_cast<std::size_t>(k - 1)]) << k;
        }
        std::vector<std::string> expected;
        for (const std::string& line : c.console) expected.push_back(" " + fmt::pad(geo, 20) + line);
        EXPECT_EQ(console(*v), expected);
    }
}

TEST(GeometryHeader, ErrorsStopTheRunNamingFileAndLine) {
    struct Case {
        std::vector<Edit> edits;
        const char* stop;     // part of the stop message
        int line;             // line named
        std::string console;  // the line printed before; @12 / @20 the file name cut
        bool substrate = false;
    };
    const std::vector<Case> cases = {
        {{{2, "100 400 50"}}, "The ROI line needs pairs", 2,
         " ROIs wrong in geo file            1"},
        {{{2, "1 2 3 4 5 6 7 8 9 10 11 12"}}, "More than 5 fit windows", 2, ""},
        {{{2, "100 4x00"}}, "\"4x00\" is not an integer", 2, ""},
        {{{3, "4He 4He 4He"}}, "Something wrong with ion in/out line in the geometry file", 3, ""},
        {{{3, "4He"}}, "Something wrong with ion in/out line in the geometry file", 3, ""},
        {{{3, "4He Qq"}}, "Particle name \"Qq\" is not an element or isotope", 3, ""},
        {{{3, "dd dd"}}, "Particle name \"Dd\" is not an element or isotope", 3, ""},
        {{{3, "12C d 1H 13C 2722 4He"}}, "neither of its two products", 3, ""},
        {{{3, "12C d 1H 13C Q 1H"}}, "\"Q\" is not a number", 3, ""},
        // Reactions no nucleus can have: p is phosphorus; 12C(d,p) leaves 13C, not 13N; the
        // masses give D(3He,p)4He 18353.0 keV and 12C(d,p)13C 2721.8 keV.
        {{{3, "2H 3He p 4He 18353 p"}}, "nucleon numbers of the reaction do not balance: target and beam 2H + 3He "
                                        "(2 + 3 = 5), products P + 4He (31 + 4 = 35)", 3, ""},
        {{{3, "12C d 1H 13N 2722 1H"}}, "charges of the reaction do not balance", 3, ""},
        {{{3, "2H 3He 1H 4He 18.353 1H"}}, "Q value 18.353 keV is a thousandth of the 18353.0 keV", 3, ""},
        {{{3, "12C d 1H 13C 2800 1H"}}, "Q value 2800 keV is above the 2721.8 keV that the masses", 3, ""},
        // The excited branch of 10B(n,a)7Li, 2312.3 keV, written in MeV: below 100 keV, and its
        // thousandfold at or below the 2790.1 keV of the ground state.
        {{{3, "10B nn 4He 7Li 2.3123 4He"}}, "Q value 2.3123 keV is below 100 keV, and a thousand times it, "
                                              "2312.3 keV, is at or below the 2790.1 keV that the masses", 3, ""},
        {{{3, "12C d 1H 13C 0.5 1H"}}, "Q value 0.5 keV is below 100 keV, and a thousand times it, 500 keV", 3, ""},
        // 3He(n,p)3H gives 763.7 keV (763.76 published): its value in MeV, and an excited
        // branch in MeV, refused below 1 MeV of the masses too.
        {{{3, "3He nn 1H 3H 0.7638 1H"}}, "Q value 0.7638 keV is a thousandth of the 763.7 keV", 3, ""},
        {{{3, "3He nn 1H 3H 0.77 1H"}}, "Q value 0.77 keV is a thousandth of the 763.7 keV", 3, ""},
        {{{3, "3He nn 1H 3H 0.5 1H"}}, "Q value 0.5 keV is below 100 keV, and a thousand times it, 500 keV, is at "
                                      "or below the 763.7 keV", 3, ""},
        // Thermal neutrons make no products of a reaction that takes energy.
        {{{3, "10B nn 4He 7Li -0.001 4He"}}, "Q value -0.001 keV is not above 0: thermal neutrons", 3, ""},
        {{{3, "10B nn 4He 7Li -50 4He"}}, "Q value -50 keV is not above 0: thermal neutrons", 3, ""},
        {{{3, "10B nn 4He 7Li 0 4He"}}, "Q value 0 keV is not above 0: thermal neutrons", 3, ""},
        {{{3, "12C X"}}, "hydrogen and helium beams", 3,
         " Geometry @20: PIXE implemented in ZORIX only for H and He"},
        // A layout that does not fit the technique (a PIXE layout on a backscattering
        // geometry indexed past the end of its empty spectrum).
        {{{1, "26"}}, "The layout code 26 on the format line (line 1) holds PIXE line yields, but the "
                      "particle line describes backscattering", 3, ""},
        {{{1, "28"}, {3, "4He 1H"}}, "The layout code 28 on the format line (line 1) holds PIXE line yields, "
                                     "but the particle line describes recoil detection", 3, ""},
        {{{3, "1H X"}}, "The layout code 6 on the format line (line 1) is a spectrum of channels, but the "
                        "particle line detects X-rays (PIXE)", 3, ""},
        {{{4, "abc"}}, "\"abc\" is not a number", 4, ""},
        {{{4, ""}}, "Missing number 1", 4, ""},
        {{{6, "X"}}, "must begin with I (IBM), C (Cornell) or G (general)", 6, ""},
        {{{7, "0"}}, "Missing number 2", 7, ""},
        {{{6, "G"}, {7, "0 170"}}, "Missing number 3", 7, ""},
        {{{7, "0 1.5"}}, "Scattering angles smaller than 2deg not allowed in RBS", 7, ""},
        {{{7, "0 -1.9"}}, "Scattering angles smaller than 2deg not allowed in RBS", 7, ""},
        {{{3, "4He 1H"}, {7, "0 90"}}, "Recoil angles of 90deg or more not possible in ERDA", 7, ""},
        {{{3, "4He 1H"}, {7, "0 -135"}}, "Recoil angles of 90deg or more not possible in ERDA", 7, ""},
        {{{7, "0 30"}}, "Transmission geometry not consistent with substrate definition in STR file", 7,
         " Transmission geometry @20 th_scatt,a_in,a_out=  30.00   0.00  30.00", true},
        // Angles and solid angles no measurement can have.
        {{{7, "0 360"}}, "The scattering angle 360 lies outside 0 to 180 degrees (either sign)", 7, ""},
        {{{7, "0 -180.5"}}, "The scattering angle -180.5 lies outside 0 to 180 degrees", 7, ""},
        {{{3, "4He 1H"}, {7, "0 270"}}, "The scattering angle 270 lies outside", 7, ""},
        {{{7, "90 170"}}, "The incidence angle 90 does not enter the sample", 7, ""},
        {{{7, "-95 170"}}, "The incidence angle -95 does not enter the sample", 7, ""},
        {{{8, "0"}}, "The solid angle 0 msr is not above 0 and at most 12566.371 msr (4 pi sr)", 8, ""},
        {{{8, "-5"}}, "The solid angle -5 msr is not above 0", 8, ""},
        {{{8, "1e38"}}, "The solid angle 1e+38 msr is not above 0", 8, ""},
        {{{9, "2.0"}}, "gain and offset, or quadratic term, gain and offset", 9,
         " Geometry @12: Something wrong with energy calibration"},
        {{{9, "2.0 abc"}}, "gain and offset, or quadratic term, gain and offset", 9,
         " Geometry @12: Something wrong with energy calibration"},
        // The word that is not a number is named: the offset as results files once printed it.
        {{{9, "2.0 +-.50000E+00"}}, "Word 2 of the calibration line, the offset, \"+-.50000E+00\" is not a number", 9,
         " Geometry @12: Something wrong with energy calibration"},
        {{{9, "x 2.0 1"}}, "Word 1 of the calibration line, the quadratic term, \"x\" is not a number", 9,
         " Geometry @12: Something wrong with energy calibration"},
        {{{9, "1 2 3 4"}}, "gain and offset, or quadratic term, gain and offset", 9,
         " Geometry @12: Something wrong with energy calibration"},
        {{{9, "0 10"}}, "gain of the energy calibration must be above 0", 9, ""},
        {{{9, "0.001 -2 10"}}, "gain of the energy calibration must be above 0", 9, ""},
        {{{9, "\\ calibration"}}, "End of the geometry file before the calibration line", 9, ""},
        // Windows, beam energies, widths and calibrations no measurement can have (1e38 keV
        // gave NaN and "****" in the results).
        {{{2, "-5 400"}}, "Fit window 1 (-5 to 400) has a negative channel", 2, ""},
        {{{2, "100 400 1111 1051"}}, "Fit window 2 (1111 to 1051) starts after its last channel", 2, ""},
        {{{2, "99999 100000"}}, "Fit window 1 (99999 to 100000) starts beyond the 1024 channels", 2, ""},
        {{{2, "100 400 1025 2000"}}, "Fit window 2 (1025 to 2000) starts beyond the 1024 channels", 2, ""},
        {{{1, "22 512"}, {2, "2049 2060"}}, "Fit window 1 (2049 to 2060) starts beyond the 2048 channels", 2, ""},
        {{{4, "0"}}, "The beam energy 0 keV is not above 0 and at most 1e+06 keV (1 GeV)", 4, ""},
        {{{4, "-1"}}, "The beam energy -1 keV is not above 0", 4, ""},
        {{{4, "1e38"}}, "The beam energy 1e+38 keV is not above 0", 4, ""},
        // PIXE's own tables end at 100 MeV.
        {{{1, "26"}, {3, "4He x"}, {4, "100001"}},
         "The beam energy 100001 keV of the PIXE spectrum is above 100000 keV (100 MeV), the most its tables take", 4,
         ""},
        {{{5, "1e38"}}, "The detector FWHM 1e+38 lies outside -1e+06 to 1e+06", 5, ""},
        {{{5, "15 -1e7"}}, "The FWHM term -1e+07 lies outside", 5, ""},
        {{{9, "2.0 -1e38"}}, "The offset -1e+38 of the energy calibration lies outside -1e+06 to 1e+06", 9, ""},
        {{{9, "1e38 10"}}, "The gain 1e+38 of the energy calibration lies outside", 9, ""},
        {{{9, "1e7 2.0 10"}}, "The quadratic term 1e+07 of the energy calibration lies outside", 9, ""},
        // A decimal comma, named with its field: "1,98 10" read as gain 1 and offset 98.
        {{{4, "2000,5"}}, "beam energy (word 1): \"2000,5\": a decimal comma?", 4, ""},
        {{{5, "15 0 0,5"}}, "change amplitude (word 3): \"0,5\": a decimal comma?", 5, ""},
        {{{7, "-75 30,5"}}, "scattering angle (word 2): \"30,5\": a decimal comma?", 7, ""},
        {{{8, "3,5"}}, "solid angle (word 1): \"3,5\": a decimal comma? The comma splits it into two values here; "
                       "write the decimal sign as a point (3.5)", 8, ""},
        {{{9, "1,98 10.0"}}, "gain of the energy calibration (word 1): \"1,98\": a decimal comma?", 9,
         " Geometry @12: Something wrong with energy calibration"},
        {{{9, "2.0 10,5"}}, "offset of the energy calibration (word 2): \"10,5\"", 9,
         " Geometry @12: Something wrong with energy calibration"},
        {{{9, "0,001 2.0 10.0"}}, "quadratic term of the energy calibration (word 1): \"0,001\"", 9,
         " Geometry @12: Something wrong with energy calibration"},
        // A list reads, but a number with a decimal point after a thousands separator, or one
        // whose comma is a decimal sign where a real is read, is refused.
        {{{2, "1,234.5 2000"}}, "fit windows (word 1): \"1,234.5\": a thousands separator?", 2, ""},
        {{{7, "0,165"}}, "incidence angle (word 1): \"0,165\": a decimal comma? The comma", 7, ""},
        {{{7, "0.0,"}}, "Missing number 2", 7, ""},
        {{{9, "2.0,10.0,1.0,5.0"}}, "gain and offset, or quadratic term, gain and offset", 9,
         " Geometry @12: Something wrong with energy calibration"},
        // A second particle name spelt differently makes a recoil spectrum: the angle is
        // refused on its line, and the particle line is named as the cause.
        {{{3, "4He He"}, {7, "0 160"}},
         "particle line (file @geo, line 3: \"4He He\") names two different particles", 7, ""},
    };
    ScratchDir dir("header_errors");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edits.back().text);
        std::vector<std::string> lines = base_lines();
        for (const Edit& e : c.edits) lines[static_cast<std::size_t>(e.line - 1)] = e.text;
        const std::string geo = dir.write("a.geo", join(lines));
        auto v = make_geo_sample({{geo, "a.dat"}});
        v->sample.flag_mol_s = c.substrate;
        try {
            read_header(*v, 1);
            ADD_FAILURE() << "no stop";
        } catch (const RunStop& e) {
            const std::string message = e.what();
            std::string stop = c.stop;
            if (const auto at = stop.find("@geo"); at != std::string::npos) stop.replace(at, 4, geo);
            EXPECT_NE(message.find(stop), std::string::npos) << message;
            EXPECT_NE(message.find(geo + ", line " + std::to_string(c.line)), std::string::npos) << message;
        }
        std::string expected = c.console;
        for (int width : {12, 20}) {
            const std::string mark = "@" + std::to_string(width);
            const auto at = expected.find(mark);
            if (at != std::string::npos) expected.replace(at, mark.size(), fmt::pad(geo, width));
        }
        const auto lines_out = console(*v);
        if (expected.empty()) {
            EXPECT_TRUE(lines_out.empty());
        } else {
            EXPECT_EQ(lines_out, std::vector<std::string>{expected});
        }
    }
}

}  // namespace
}  // namespace vlk
