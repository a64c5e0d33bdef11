// The spectrum block of the results file and the files of the stopping-power search and
// the fitted cross sections, written from a hand-filled two-layer sample with one RBS
// spectrum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_lines.h"
#include "output/results_spectrum.h"
#include "output/two_layer_sample.h"
#include "output/write.h"
#include "support/sample_setup.h"
#include "toolbox/format.h"
#include "toolbox/number_text.h"
#include "control/spectrum_selection.h"

namespace vlk {
namespace {

using testing::ScratchFolder;
using testing::TwoLayerSample;

constexpr float kRad = 3.1415927f / 180.0f;

using testing::read_lines;

ResultLines block(TwoLayerSample& s) {
    ResultLines out;
    results_spectrum_block(s.v, out, 1);
    return out;
}

bool has(const ResultLines& out, const std::string& line) {
    return std::find(out.begin(), out.end(), line) != out.end();
}

// The line that starts with `head`, or "" when none does.
std::string starting(const ResultLines& out, const std::string& head) {
    for (const std::string& l : out) if (l.rfind(head, 0) == 0) return l;
    return "";
}

TEST(SpectrumBlock, CompressedSpectrumShowsWindowAndCalibrationOnTheChannelsAsRead) {
    TwoLayerSample s;
    auto& gs = s.v.geometry_setup;
    gs.xcmprfct(1) = 2;
    gs.roi_lo(1, 1) = 100;
    gs.roi_hi(1, 1) = 400;
    s.v.synthesis_memory(1).low_shift = 3;
    s.v.geo_params.exp_par(exp_slot::kGain, 1) = 4.0f;  // keV per summed pair of channels
    const auto out = block(s);
    // A compressed channel x holds the read channels 2x-1 and 2x: the windows 100-400
    // cover the read channels 199-800, and channel x ends where read channel 2x ends:
    // E = 50 + 4 x = 50 + 2 x' on the channels as read.
    EXPECT_EQ(starting(out, "RBS:"), "RBS:   2000.0 keV 4He   ROI=  199+  6: 800");
    EXPECT_EQ(starting(out, "E ="),
              "E =0.20000E+01 ch +0.50000E+02 keV, Charge =0.50000E+01 puC,  Omega =0.20000E+01 msr");
}

// The calibration line's terms are copied onto line 9 of the geometry file: each word after
// "E =", "ch^2" and "ch" reads back as its term, whatever its sign, to the five digits
// printed.
TEST(SpectrumBlock, CalibrationTermsReadBackAsTheirValues) {
    struct Case {
        float quad, gain, offset;
    };
    const Case cases[] = {{0, 2, 50}, {0, 2, -0.5f}, {0, 1.98f, -1250.5f}, {-1e-5f, 2, -0.5f}, {3e-6f, -2, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.quad) + " " + std::to_string(c.gain) + " " + std::to_string(c.offset));
        TwoLayerSample s;
        GeoParams& gp = s.v.geo_params;
        gp.exp_par(exp_slot::kQuadratic, 1) = c.quad;
        gp.exp_par(exp_slot::kGain, 1) = c.gain;
        gp.exp_par(exp_slot::kOffset, 1) = c.offset;
        const std::string line = starting(block(s), "E =");
        ASSERT_FALSE(line.empty());
        // The words of the terms: after "E =", and the signed number after each "ch^2" / "ch".
        std::istringstream terms(line.substr(3, line.find(" keV,") - 3));
        std::vector<std::string> words;
        for (std::string w; terms >> w;)
            if (w != "ch" && w != "ch^2") words.push_back(w);
        const std::vector<float> want = c.quad != 0 ? std::vector<float>{c.quad, c.gain, c.offset}
                                                    : std::vector<float>{c.gain, c.offset};
        ASSERT_EQ(words.size(), want.size()) << line;
        for (std::size_t k = 0; k < want.size(); ++k) {
            float back = 0;
            ASSERT_EQ(number_text::parse_real(words[k], 0, back), number_text::Status::ok) << words[k] << " in " << line;
            EXPECT_NEAR(back, want[k], 5e-6f * std::fabs(want[k])) << line;
        }
    }
}

// The words of `text` as numbers, each to be read back; the unit words in `units` are passed
// over.
std::vector<float> read_back(const std::string& text, const std::vector<std::string>& units) {
    std::istringstream words(text);
    std::vector<float> numbers;
    for (std::string w; words >> w;) {
        if (std::find(units.begin(), units.end(), w) != units.end()) continue;
        float back = 0;
        EXPECT_EQ(number_text::parse_real(w, 0, back), number_text::Status::ok) << w << " in " << text;
        numbers.push_back(back);
    }
    return numbers;
}

void expect_read_back(const std::vector<float>& back, const std::vector<float>& want, const std::string& line) {
    ASSERT_EQ(back.size(), want.size()) << line;
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(back[k], want[k], 5e-6f * std::fabs(want[k])) << line;
}

// The depth calibration of a measured depth profile, "t = <gain> ch <offset> nm", and the
// detector resolution, "Detector FWHM <FWHM><term> E_det keV": each term reads back as its
// value whatever its sign (the depth line had lost its " ch", which left the two terms one
// word of no unit).
TEST(SpectrumBlock, DepthCalibrationAndResolutionTermsReadBackAsTheirValues) {
    struct Case {
        float gain, offset;
    };
    for (const Case c : {Case{1, -2}, Case{0.5f, 30}, Case{2.5f, -1250.5f}}) {
        TwoLayerSample s;
        s.v.geometry_setup.is_rbs(1) = false;
        s.v.geometry_setup.is_sims(1) = true;
        GeoParams& gp = s.v.geo_params;
        gp.exp_par(exp_slot::kGain, 1) = c.gain;
        gp.exp_par(exp_slot::kOffset, 1) = c.offset;
        const std::string line = starting(block(s), "t =");
        if (c.gain == 1) {
            EXPECT_EQ(line, "t =0.10000E+01 ch -0.20000E+01 nm, Norm1 =0.50000E+01 ,  Norm2 =0.20000E+01");
        }
        ASSERT_EQ(line.find(" nm, Norm1 ="), 30u) << line;
        expect_read_back(read_back(line.substr(3, 27), {"ch"}), {c.gain, c.offset}, line);
    }
    struct Resolution {
        float fwhm, slope;
    };
    for (const Resolution r : {Resolution{15, 0}, Resolution{15, 0.001f}, Resolution{12.944f, -0.001f},
                               Resolution{0.5f, 2e-5f}}) {
        TwoLayerSample s;
        GeoParams& gp = s.v.geo_params;
        gp.exp_par(exp_slot::kFwhm, 1) = r.fwhm;
        gp.exp_par(exp_slot::kFwhmSlope, 1) = r.slope;
        s.v.spread_setup.stragg_state(1) = StragglingState::kDetector;
        const std::string line = starting(block(s), "Detector FWHM ");
        const std::size_t end = line.find(" keV, no straggling");
        ASSERT_NE(end, std::string::npos) << line;
        // The FWHM fills 11 characters, the energy term follows with its sign.
        std::string terms = line.substr(14, end - 14);
        if (r.slope != 0) {
            ASSERT_EQ(terms.substr(terms.size() - 6), " E_det") << line;
            terms.insert(11, " ");
        }
        expect_read_back(read_back(terms, {"E_det"}),
                         r.slope != 0 ? std::vector<float>{r.fwhm, r.slope} : std::vector<float>{r.fwhm}, line);
    }
}

// The beam foil of spectrum 1: 1e18 at/cm2 of Si, whose stopping of the 4He beam is 200 eV per
// 1e15 at/cm2 at every energy, so that the beam loses exactly 200 keV in it. Spectrum 2, of a
// 1H beam, loses 50 keV in the same silicon; the run drivers leave it the current spectrum.
void foil_beside_a_proton_spectrum(TwoLayerSample& s) {
    Vlkcom& v = s.v;
    DetectorSetup& d = v.detector_setup;
    d.beamfoil_on(1) = true;
    d.nlaybeamfoil(1) = 1;
    d.nelsbeamfoil(1, 1) = 1;
    d.thbeamfoil(1, 1) = 1000;
    v.foil_tables.beamfoil_name(1, 1, 1) = "Si";
    v.foil_tables.beamfoil2nelstot(1, 1, 1) = 1;
    v.foil_tables.cpbeamfoil(1, 1, 1) = 1;
    d.e0_beamfoil(1) = 2000;
    d.de_beamfoil(1, -1) = 1700;  // behind the foil for 1900, 2000 and 2100 keV
    d.de_beamfoil(1, 0) = 1800;
    d.de_beamfoil(1, 1) = 1900;
    v.geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 1800;
    v.geo_params.chpar(exp_slot::kBeamEnergy, 1) = 100;
    // Stopping tables of 4 keV steps to 4000 keV, the same grid for both spectra.
    const int points = v.sizing.innstop;
    v.stopping_set.nnstop.allocate("nnstop", v.sizing.nelstot, Bounds{0, points}, 2, 2);
    for (int g = 1; g <= 2; ++g) {
        v.geometry_setup.xnnstop(g) = 4000.0f / static_cast<float>(points);
        for (int k = 0; k <= points; ++k) v.stopping_set.nnstop(1, k, g, 1) = g == 1 ? 200.0f : 50.0f;
    }
    v.geometry_setup.ion_name(2, 1) = "1H";
    v.geometry_setup.is_rbs(2) = true;
    v.geo_params.exp_par(exp_slot::kBeamEnergy, 2) = 1000;
    select_spectrum(v, 2);
}

TEST(SpectrumBlock, BeamFoilGivesTheIncidentEnergyAndTheEnergyBehindTheFoil) {
    TwoLayerSample s(2);
    foil_beside_a_proton_spectrum(s);
    auto out = block(s);
    EXPECT_EQ(starting(out, "RBS:").substr(0, 17), "RBS:   2000.0 keV");
    EXPECT_TRUE(has(out, "Beam energy after beam foil (before sample):   1800.0 keV "));
    // A fitted energy is held behind the foil: the energy in front of it, which line 4 takes,
    // is the one the walk through the foil brings to it, with the foil's own spectrum's
    // stopping (200 keV more; 50 keV with the proton spectrum's tables, 100 keV on the
    // straight line between the energies behind the foil at the ends of the limits). The
    // start's own energy is the one line 4 gave.
    s.v.geo_params.fit_par(exp_slot::kBeamEnergy, 1) = true;
    struct Case { float behind; const char* incident; };
    for (const Case c : {Case{1825, "2025.0"}, Case{1737.5f, "1937.5"}, Case{1800, "2000.0"}}) {
        s.v.geo_params.exp_par(exp_slot::kBeamEnergy, 1) = c.behind;
        out = block(s);
        EXPECT_EQ(starting(out, "RBS:").substr(7, 6), c.incident) << c.behind;
    }
}

// Every line of a spectrum's block comes from that spectrum's own tables and settings, not
// from those of the spectrum the run drivers selected last.
TEST(SpectrumBlock, IsTheSameWhicheverSpectrumIsCurrent) {
    TwoLayerSample s(2);
    foil_beside_a_proton_spectrum(s);
    s.v.geo_params.fit_par(exp_slot::kBeamEnergy, 1) = true;
    s.v.geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 1850;
    select_spectrum(s.v, 1);
    const ResultLines own = block(s);
    select_spectrum(s.v, 2);
    EXPECT_EQ(block(s), own);
    EXPECT_EQ(starting(own, "RBS:").substr(7, 6), "2050.0");
}

// Line 4 takes up to 1 GeV: every such energy is printed in a field that holds it (it was
// printed as stars from 100 MeV on), and reads back.
TEST(SpectrumBlock, BeamEnergiesUpToAGigaElectronVoltArePrintedWhole) {
    TwoLayerSample s;
    for (const float e : {99999.9f, 100000.0f, 250000.0f, 1e6f}) {
        s.v.geo_params.exp_par(exp_slot::kBeamEnergy, 1) = e;
        const std::string line = starting(block(s), "RBS:");
        EXPECT_EQ(line.find('*'), std::string::npos) << line;
        EXPECT_FLOAT_EQ(std::stof(line.substr(4)), e) << line;
    }
}

// A preset's settings as a 2 MeV 4He spectrum at 165 degrees gets them, and the line that
// names them.
void set_preset(DsSetup& ds, float reject) {
    ds.ds_on(1) = ds.ds_screening_off(1) = true;
    ds.a_cutoff(1) = 20 * kRad;
    ds.p_cutoff(1) = 2;
    ds.xdmin_ds(1) = 1.32f;
    ds.ds_reject(1) = reject;
}
// The line gives what the calculation works with: "normal" and "fast" sum on first-event
// slabs three times as coarse as the keyword's 1.32 and leave out at most 0.01 of the
// directions' weight and 0.001 of the pairs', though their share is 0.03.
std::string preset_settings(const char* slabs, const char* directions, const char* pairs) {
    return std::string("Double scattering settings:  500 directions,  20.0 scattering angle cutoff,  2.00 path "
                       "cutoff, ") + slabs + " coarseness factor of the first-event slabs,   1.32 of the paths, at most " +
           directions + " of the directions' and " + pairs + " of the pairs' weight left out";
}

TEST(SpectrumBlock, DoubleScatteringDescribedByItsSettings) {
    struct Case {
        const char* what;
        void (*set)(DsSetup&);
        std::vector<std::string> lines;
        int directions = 0;  // the calculation's direction count (ds_tables.np), when given
    };
    const Case cases[] = {
        {"explicit parameters",
         [](DsSetup& ds) {
             ds.ds_on(1) = true;
             ds.a_cutoff(1) = 20 * kRad;
             ds.p_cutoff(1) = 2;
             ds.xdmin_ds(1) = 1.5f;
         },
         {"Double scattering calculated:  500 directions,  20.0 scattering angle cutoff,  2.00 "
          "path cutoff,   1.50 coarseness factor",
          "Scaling factor for double scattering 0.10000E+01"},
         500},
        // A path ratio beyond the field's F5.2 is written in a form that holds it, and the
        // ds line reads it back.
        {"a path ratio too wide for its field",
         [](DsSetup& ds) {
             ds.ds_on(1) = true;
             ds.a_cutoff(1) = 20 * kRad;
             ds.p_cutoff(1) = 1e30f;
             ds.xdmin_ds(1) = 1.5f;
         },
         {"Double scattering calculated:  500 directions,  20.0 scattering angle cutoff,  0.10000E+31 "
          "path cutoff,   1.50 coarseness factor",
          "Scaling factor for double scattering 0.10000E+01"},
         500},
        {"full mode, nolow",
         [](DsSetup& ds) {
             set_preset(ds, 1e-5f);
             ds.ds_nolow(1) = true;
         },
         {"Double scattering calculated: full    nolow", preset_settings("  1.32", " 0.100E-04", " 0.100E-04"),
          "Scaling factor for double scattering 0.10000E+01"},
         500},
        {"precise mode",
         [](DsSetup& ds) { set_preset(ds, 0.01f); },
         {"Double scattering calculated: precise", preset_settings("  1.32", " 0.100E-01", " 0.100E-02"),
          "Scaling factor for double scattering 0.10000E+01"},
         500},
        {"normal mode, a factor",
         [](DsSetup& ds) {
             set_preset(ds, 0.03f);
             ds.ds_corr(1) = 0.9f;
         },
         {"Double scattering calculated: normal ", preset_settings("  3.96", " 0.100E-01", " 0.100E-02"),
          "Scaling factor for double scattering 0.90000E+00"},
         500},
        {"fast mode",
         [](DsSetup& ds) {
             set_preset(ds, 0.03f);
             ds.ds_from_file(1) = true;
         },
         {"Double scattering calculated: fast", preset_settings("  3.96", " 0.100E-01", " 0.100E-02"),
          "Scaling factor for double scattering 0.10000E+01"},
         500},
        {"from a file, scaled, with every option",
         [](DsSetup& ds) {
             ds.ds_read_file(1) = true;
             ds.ds_file(1) = "ds.dat";
             ds.ds_corr(1) = 1.2f;
             ds.ds_scaled(1) = ds.ds_particle_loss(1) = ds.ds_path_cutoff(1) = ds.ds_ms_thin(1) = true;
             ds.ds_co(1) = 1.52f;
         },
         {"Double scattering read from file ds.dat",
          "Scaling factor for double scattering 0.12000E+01",
          "Particle loss not calculated",
          "No cut-off on pathlength as compared to single scattering",
          "Final cut-off on pathlength as compared to single scattering: 0.152E+01",
          "Multiple scattering correction for double scattering in ultra-thin film calculated",
          "No trajectories with scattering angle smaller than the cutoff angle were calculated"}},
        {"path cut-off within 1 % of 1.5", [](DsSetup& ds) { ds.ds_co(1) = 1.51f; }, {}},
        // A lone "ds" line names no file: nothing was read, and the block says so.
        {"file form without a file",
         [](DsSetup& ds) {
             ds.ds_read_file(1) = true;
             ds.ds_file(1) = "";
         },
         {"No double-scattering background: the \"ds\" line names no file"}},
    };
    for (const Case& c : cases) {
        TwoLayerSample s;
        c.set(s.v.ds_setup);
        if (c.directions > 0) s.v.ds_tables.np(1) = c.directions;
        const auto out = block(s);
        // The double-scattering lines follow the calibration line.
        const auto cal = std::find_if(out.begin(), out.end(), [](const std::string& l) { return l.rfind("E =", 0) == 0; });
        ASSERT_NE(cal, out.end());
        const std::vector<std::string> got(cal + 1, cal + 1 + static_cast<long>(c.lines.size()));
        EXPECT_EQ(got, c.lines) << c.what;
        EXPECT_EQ(*(cal + 1 + static_cast<long>(c.lines.size())), "All stopping powers are ZBL2000") << c.what;
    }
}

// A "ds" line on a spectrum the calculation does not cover computes and adds nothing: the
// block says so, and names no settings or factor as if it did.
TEST(SpectrumBlock, DoubleScatteringOnASpectrumItDoesNotCoverIsSaidNotComputed) {
    struct Case {
        void (*set)(GeometrySetup&);
        const char* line;
    };
    const Case cases[] = {
        {[](GeometrySetup& gs) { gs.is_pixe(1) = true; },
         "Double scattering not computed for a PIXE spectrum: the \"ds\" line adds nothing"},
        {[](GeometrySetup& gs) { gs.is_nra(1) = true; },
         "Double scattering not computed for a nuclear reaction spectrum (NRA): the \"ds\" line adds nothing"},
        {[](GeometrySetup& gs) { gs.is_nra(1) = gs.is_ndp(1) = true; },
         "Double scattering not computed for a neutron depth profiling spectrum (NDP): the \"ds\" line adds "
         "nothing"},
        {[](GeometrySetup& gs) { gs.is_nra(1) = gs.is_nrp(1) = true; },
         "Double scattering not computed for a resonance scan (NRP): the \"ds\" line adds nothing"},
        {[](GeometrySetup& gs) { gs.is_sims(1) = true; },
         "Double scattering not computed for a depth profile: the \"ds\" line adds nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TwoLayerSample s;
        s.v.geometry_setup.is_rbs(1) = false;
        c.set(s.v.geometry_setup);
        set_preset(s.v.ds_setup, 0.03f);
        s.v.ds_setup.ds_corr(1) = 0.9f;
        s.v.ds_tables.np(1) = 500;
        const auto out = block(s);
        EXPECT_TRUE(has(out, c.line));
        for (const char* head : {"Double scattering calculated", "Double scattering settings", "Scaling factor"}) {
            EXPECT_EQ(starting(out, head), "") << head;
        }
    }
}

TEST(SpectrumBlock, FoilsAndDetectorLayersListThicknessAndComposition) {
    TwoLayerSample s;
    auto& d = s.v.detector_setup;
    auto& f = s.v.foil_tables;
    d.beamfoil_on(1) = true;
    d.e0_beamfoil(1) = 2000;
    d.nlaybeamfoil(1) = 1;
    d.thbeamfoil(1, 1) = 100;
    d.nelsbeamfoil(1, 1) = 1;
    f.beamfoil_name(1, 1, 1) = "C";
    f.cpbeamfoil(1, 1, 1) = 1;
    d.foil_on(1) = true;
    d.nlayfoil(1) = 2;
    d.thfoil(1, 1) = 1000;
    d.thfoil(1, 2) = 50;
    d.inhfoil(1, 2) = 5;
    d.nelsfoil(1, 1) = 2;
    f.foil_name(1, 1, 1) = "H";
    f.cpfoil(1, 1, 1) = 0.4f;
    f.foil_name(2, 1, 1) = "Carbon";  // only the first two characters are shown
    f.cpfoil(2, 1, 1) = 0.6f;
    d.nelsfoil(1, 2) = 1;
    f.foil_name(1, 1, 2) = "Al";
    f.cpfoil(1, 1, 2) = 1;
    d.dead_on(1) = true;
    d.thdead(1) = 20;
    d.nelsdead(1) = 1;
    f.dead_name(1, 1) = "Au";
    f.cpdead(1, 1) = 1;
    d.nil_on(1) = d.active_on(1) = true;
    d.thick_active(1) = 2e5f;
    const auto out = block(s);
    const std::vector<std::string> expected = {
        "Beam foil with  1 layers:",
        "  thick:0.100E+03 1e15at/cm2, comp: C  100.0",
        "Foil with  2 layers:",
        "  thick:0.100E+04 inhom:0.000E+00 1e15at/cm2, comp: H   40.0 Ca  60.0",
        "  thick:0.500E+02 inhom:0.500E+01 1e15at/cm2, comp: Al 100.0",
        "Dead layer thick:0.200E+02 1e15at/cm2, comp: Au 100.0",
        "Non-ionising energy loss due to nuclear collisions in active layer taken into account",
        "Active layer thick:0.200E+06 1e15at/cm2, comp: Si",
    };
    const auto first = std::find(out.begin(), out.end(), expected.front());
    ASSERT_NE(first, out.end());
    EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(expected.size())), expected);
    // Without inhomogeneity the foil lines have no " inhom:".
    s.v.detector_setup.inhfoil(1, 2) = 0;
    EXPECT_TRUE(has(block(s), "  thick:0.500E+02 1e15at/cm2, comp: Al 100.0"));
}

TEST(SpectrumBlock, NeutronDepthProfilingTechniqueTakesTwoLines) {
    TwoLayerSample s;
    auto& gs = s.v.geometry_setup;
    gs.is_rbs(1) = false;
    gs.is_nra(1) = gs.is_ndp(1) = true;
    gs.reaction_name(1, 1) = "10B";
    gs.reaction_name(1, 3) = "4He";
    gs.reaction_name(1, 4) = "7Li";
    gs.reaction_name(1, 5) = "4He";
    gs.qnra(1) = 2790.4f;
    gs.ndp_energy(1) = 3840;
    s.v.geo_params.ndp_amp = 2.5f;
    s.v.geo_params.ndp_slope = -0.001f;
    const auto out = block(s);
    const auto ndp = std::find(out.begin(), out.end(),
                               "NDP: 10B  (n,4He  )7Li   Q=  2790 keV Detect:4He   Sigma = .38400E+04 mb");
    ASSERT_NE(ndp, out.end());
    EXPECT_EQ(*(ndp + 1), "Background:0.25000E+01x10^(-.10000E-02ch). ROI=    1+  0:   4");
}

TEST(SpectrumBlock, PileupLineOfThePulsePairModel) {
    TwoLayerSample s;
    auto& p = s.v.pileup_setup;
    p.pilupfct(1) = 1e-6f;
    p.pileup_model(1) = 4;
    p.pulse_type(1) = 2;
    p.r_molodtsov(1) = 2;
    p.blr(1) = 30;
    p.first_pulse_lost(1) = false;
    p.pileup_file(1) = "pu.dat";
    EXPECT_EQ(block(s)[1], "Compressed to     4 channels, pileup MG Tw=0.10000E+01us, no PUR, CR-2RC filter "
                           ", R=0.20000E+01, BLR=0.30000E+02keV 1st pulse of a bimodal signal not lost, "
                           "from file pu.dat      ");
}

TEST(SpectrumBlock, OutsideDepthProgramAndAngularSpread) {
    TwoLayerSample s;
    auto& sp = s.v.spread_setup;
    auto& dt = s.v.depth_tables;
    sp.depth_prog_on(1) = true;
    dt.depth_prog_file(1) = "dep.par";
    dt.depth_mode(1, 1) = DepthMode::kProgram;
    dt.f_depth(1, 1) = 1.2f;
    sp.as_stop_on(1) = true;  // keyword "k_as": the kinematic factor only
    sp.factor_x_as(1) = 0.5f;
    auto out = block(s);
    EXPECT_EQ(out[3], "MDEPTH was used based on file dep.par Scaling factor 0.12000E+01 for elements: Si     ");
    EXPECT_EQ(out[4], "Scattering angle spread effect on kinematic factor with factor 0.5000E+00");
    EXPECT_EQ(out[5].substr(0, 4), "RBS:");
    // Every element from the program, no scaling: the bare line.
    dt.depth_mode(1, 2) = DepthMode::kProgram;
    dt.f_depth(1, 1) = 0;
    sp.mdepth_on(1) = true;
    out = block(s);
    EXPECT_EQ(out[3], "WDEPTH was used based on file dep.par ");
}

TEST(SpectrumBlock, StoppingFilesAndScalingFactors) {
    TwoLayerSample s;
    auto& st = s.v.stopping_set;
    st.scalese(1, 2, 1) = 1.1f;
    auto out = block(s);
    // One model everywhere still lists the scaled element.
    const auto all = std::find(out.begin(), out.end(), "All stopping powers are ZBL2000");
    ASSERT_NE(all, out.end());
    EXPECT_EQ(*(all + 1), "Stopping power of 4He   in O     is scaled by a factor of  1.1000");

    // Si from a user table on both legs: backscattering lists the beam leg only.
    st.scalese(1, 2, 1) = 1;
    for (int leg = 1; leg <= 2; ++leg) {
        st.stop_model(1, leg, 1) = StoppingModel::kUserTable;
        st.stop_from_file(1, leg, 1) = true;
        st.stop_file(1, leg, 1) = "si.es";
    }
    out = block(s);
    const auto o = std::find(out.begin(), out.end(), "Stopping power of 4He   in O     is ZBL2000");
    ASSERT_NE(o, out.end());
    EXPECT_EQ(*(o + 1), "Stopping power of 4He   in element Si    read from (E,[S]) file si.es");
    EXPECT_EQ(*(o + 2), "Partial chisquared 0.5208E-01");
}

// The figure of the spectrum written (simulation 10 c + 0.5 against data 10 c, c = 1 .. 4)
// over the channels from the first fitted one, plain or log-damped, summed or per channel;
// in a fit, the fit's own figure of its best state follows under its own name, shown as one
// spectrum's (its share of the normalised sum times the number of spectra with a figure).
TEST(SpectrumBlock, PartialChiSquaredIsThatOfTheWrittenSpectrumAndTheFitsFigureIsNamedApart) {
    struct Case {
        int shift;
        bool normalised, plain;
        float cutoff;
        const char* line;
    };
    // x = 0.25 / (10 c) = 0.025, 0.0125, 0.008333, 0.00625.
    const Case cases[] = {
        {0, false, true, 0.0f, "Partial chisquared 0.5208E-01"},
        {0, true, true, 0.0f, "Partial chisquared 0.1302E-01"},
        {2, true, true, 0.0f, "Partial chisquared 0.7292E-02"},  // channels 3 and 4
        {2, false, true, 0.0f, "Partial chisquared 0.1458E-01"},
        // A shift past the window's end compares nothing: no figure, never a perfect 0.
        {4, true, true, 0.0f, "Partial chisquared: none, no point of the fitting windows compared"},
        {4, false, false, 1.0f, "Partial chisquared: none, no point of the fitting windows compared"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TwoLayerSample s;
        s.v.synthesis_memory(1).low_shift = c.shift;
        s.v.run_options.x2_normalised = c.normalised;
        s.v.run_options.x2_plain = c.plain;
        EXPECT_TRUE(has(block(s), c.line));
        EXPECT_EQ(starting(block(s), "Figure of merit of the fit"), "");
    }
    // Log-damped with the cut-off 1 (c = 1): channel 1 two counts off its 1 count of data
    // (x = 4 / 4 = 1, added whole), channel 2 ten off (x = 100 / 4 = 25, adds
    // 1 + ln 25), channels 3 and 4 exact.
    TwoLayerSample s;
    auto& ss = s.v.spectrum_set;
    const float data[] = {1, 2, 30, 40}, sim[] = {3, 12, 30, 40};
    for (int c = 1; c <= 4; ++c) {
        ss.data(c, 1) = data[c - 1];
        ss.totspc(c, 1) = sim[c - 1];
    }
    s.v.run_options.x2_plain = false;
    s.v.run_options.log_cutoff0_sq = 1.0f;
    s.v.run_options.log_cutoff_sq = 100.0f;  // the annealing's working cut-off is not used
    EXPECT_EQ(starting(block(s), "Partial chisquared"), "Partial chisquared " + fmt::E(2 + std::log(25.0), 10, 4));
    // A fit's figure: 0.3 of the normalised sum, two spectra with a figure of their own.
    s.v.run_options.option_number = 1;
    s.v.run_options.x2_normalised = true;
    s.v.simulation.nspec_eff = 2;
    s.v.best_state.chig0x(1) = 0.3f;
    const ResultLines out = block(s);
    const auto p = std::find_if(out.begin(), out.end(), [](const std::string& l) { return l.rfind("Partial", 0) == 0; });
    ASSERT_NE(p, out.end());
    EXPECT_EQ(*p, "Partial chisquared " + fmt::E((2 + std::log(25.0)) / 4, 10, 4));
    EXPECT_EQ(*(p + 1), "Figure of merit of the fit 0.6000E+00");
}

TEST(SpectrumBlock, PartialChiSquaredOfLogarithmicDepthProfileDataWeighsByTheLogarithm) {
    // Each channel weighted by (ln sqrt(max(d, 4)))^2; a channel whose simulation has no
    // signal is compared at the logarithm of the smallest positive float, -103.28; a negative
    // simulated value counts as 0; a measured 0 has no logarithm and is no point.
    TwoLayerSample s;
    GeometrySetup& gs = s.v.geometry_setup;
    gs.is_rbs(1) = false;
    gs.is_sims(1) = true;
    gs.sims_log(1) = true;
    auto& ss = s.v.spectrum_set;
    const float data[] = {1, 5, 30, 40}, sim[] = {3, 0, -1, 40};
    for (int c = 1; c <= 4; ++c) {
        ss.data(c, 1) = data[c - 1];
        ss.totspc(c, 1) = sim[c - 1];
    }
    ss.sims_log_underflow_flag(2, 1) = true;
    const double no_signal = std::log(static_cast<double>(std::numeric_limits<float>::denorm_min()));
    const double sum = 4 / std::pow(std::log(2.0), 2) + std::pow(no_signal - 5, 2) / std::pow(0.5 * std::log(5.0), 2) +
                       900 / std::pow(0.5 * std::log(30.0), 2);
    EXPECT_EQ(starting(block(s), "Partial chisquared"), "Partial chisquared " + fmt::E(sum, 10, 4));
    s.v.run_options.x2_normalised = true;
    EXPECT_EQ(starting(block(s), "Partial chisquared"), "Partial chisquared " + fmt::E(sum / 4, 10, 4));
    // The measured 0 of channel 1 (stored as 0, whatever its neighbours) is left out, and
    // not counted.
    ss.data(1, 1) = 0;
    ss.sims_data_no_log(1, 1) = true;
    EXPECT_EQ(starting(block(s), "Partial chisquared"),
              "Partial chisquared " + fmt::E((sum - 4 / std::pow(std::log(2.0), 2)) / 3, 10, 4));
    // No measured value with a logarithm: no figure.
    for (int c = 2; c <= 4; ++c) ss.sims_data_no_log(c, 1) = true;
    EXPECT_EQ(starting(block(s), "Partial chisquared"), "Partial chisquared: none, no point of the fitting windows compared");
}

TEST(SpectrumBlock, ChargeStatesAndMarkovChainRoughness) {
    TwoLayerSample s;
    auto& gs = s.v.geometry_setup;
    gs.charge_state_from_file(1, 2) = true;
    gs.charge_state_file(1, 2) = "q.dat";
    EXPECT_TRUE(has(block(s), "Effective charge state on way out read from file " + std::string("q.dat") +
                                  std::string(127, ' ')));
    // Intermixing model 5 under the profile search: its chain line says model 3.
    auto& sample = s.v.sample;
    sample.roughness_on = true;
    sample.rough_code(3) = 1;
    sample.rough_model(5) = 1;
    s.v.sample_layer.mcmrough(3, 1) = 2;
    s.v.sample_layer.mcsrough(3, 1) = 0.5f;
    s.v.sample_layer.mcmrough(3, 2) = 100;
    s.v.sample_layer.mcsrough(3, 2) = 10;
    s.v.mcmc_settings.bi_mcmc = true;
    s.v.mcmc_settings.bi_search = 2;
    ResultLines out;
    results_run_settings(s.v, out);
    EXPECT_EQ(out[2].substr(0, 26), "  Intermixing model 5. dX=");
    EXPECT_EQ(out[3], "  Roughness model 3 MCMC. dX=   2.000(   0.500) nm, L=   100.0(    10.0) nm.");
}

// The stopping curve of Si searched on spectrum 1 from a file of coefficients.
void search_stopping(TwoLayerSample& s) {
    auto& st = s.v.stopping_set;
    auto& sf = s.v.stopping_fit;
    sf.stop_fitted = true;
    sf.stop_fit_index = 1;
    sf.stop_fit_geo = 1;
    st.stop_from_file(1, 1, 1) = true;
    st.stop_file(1, 1, 1) = "si.a18";
    st.stop_file(1, 1, 2) = "o.a18";
    for (int c = 1; c <= 8; ++c) st.mcoeff(1, 1, 1, c) = static_cast<float>(c);
    sf.fitsc_npts = 3;
    for (int i = 1; i <= 3; ++i) {
        sf.e_fitsc(i) = 100.0f * static_cast<float>(i);
        // The stopping computed at the measured energies (RECALC_FITSC's).
        s.v.derived_tables.fitsc_stopping(i) = 50.0f + static_cast<float>(i);
    }
}

TEST(StoppingSearch, BlockNamesTheTableAndTheCoefficientsAndTheTableIsWritten) {
    ScratchFolder dir;
    TwoLayerSample s;
    search_stopping(s);
    WRITE(s.v, 0.0f);
    const auto res = read_lines("ab01.res");
    const auto head = std::find(res.begin(), res.end(),
                                "Stopping power search of 4He   on element Si initial guess in file si.a18");
    ASSERT_NE(head, res.end());
    EXPECT_EQ(*(head + 1), "[S](E) written to file se0101.dat");
    EXPECT_EQ(*(head + 2), "Parameters ZBL90 a1-a8: 0.10000E+01 0.20000E+01 0.30000E+01 0.40000E+01 "
                           "0.50000E+01 0.60000E+01 0.70000E+01 0.80000E+01");
    EXPECT_EQ(*(head + 3), " ");
    EXPECT_EQ(*(head + 4), "Logical elements present in calculation:");
    // The searched element's file is not listed again in the spectrum block.
    EXPECT_EQ(std::count_if(res.begin(), res.end(), [](const std::string& l) { return l.find("si.a18") != std::string::npos; }), 1);
    const auto table = read_lines("se0101.dat");
    ASSERT_EQ(table.size(), 3u);
    EXPECT_NE(table[1].find("200."), std::string::npos);
    EXPECT_NE(table[1].find("52."), std::string::npos);
}

TEST(StoppingSearch, StoppingFitModeWritesOnlyItsResultsAndTable) {
    ScratchFolder dir;
    TwoLayerSample s(2);
    search_stopping(s);
    s.v.stopping_fit.fitsc_mode = true;
    s.v.stopping_fit.fitsc_geo = 1;
    // The files are those of the spectrum whose geometry file names them, whichever
    // spectrum the run drivers selected last.
    select_spectrum(s.v, 2);
    WRITE(s.v, 0.0f, WriteOptions{.final_simulation = true});
    const auto res = read_lines("ab01.res");
    ASSERT_EQ(res.size(), 7u);
    EXPECT_EQ(res[3], "");
    EXPECT_EQ(res[4], "Stopping power fit of file si.a18               initial guess in file o.a18               ");
    EXPECT_EQ(res[5], "[S](E) written to file se0101.dat");
    EXPECT_EQ(res[6].substr(0, 35), "Parameters ZBL90 a1-a8: 0.10000E+01");
    EXPECT_EQ(read_lines("se0101.dat").size(), 3u);
    for (const char* other : {"ab01.prf", "abp01.dat", "abf0101.dat", "abx0101.dat"}) {
        EXPECT_FALSE(std::filesystem::exists(other)) << other;
    }
}

TEST(CrossSectionTables, WrittenOnlyInTheFinalSimulation) {
    ScratchFolder dir;
    TwoLayerSample s;
    auto& xs = s.v.xsec_table;
    s.v.xsec_fit.flag_fit_sigma_data(1) = true;
    s.v.geometry_setup.sims_el(1) = 2;
    xs.nxnr(2, 1) = 2;
    xs.xnr(1, 2, 1) = 1000;
    xs.ynr(1, 2, 1) = 1.5f;
    xs.xnr(2, 2, 1) = 2000;
    xs.ynr(2, 2, 1) = 2.5f;
    s.v.xsec_fit.xnr_fitted = true;
    s.v.xsec_fit.xnr_fit_el = 2;
    s.v.xsec_fit.xnr_fit_geo = 1;
    const int spectrum_before = s.v.iong;
    WRITE(s.v, 0.0f);
    EXPECT_FALSE(std::filesystem::exists("crosg01.dat"));
    EXPECT_FALSE(std::filesystem::exists("crosg0101.dat"));
    WRITE(s.v, 0.0f, WriteOptions{.final_simulation = true});
    for (const char* name : {"crosg01.dat", "crosg0101.dat"}) {
        const auto t = read_lines(name);
        ASSERT_EQ(t.size(), 2u) << name;
        EXPECT_NE(t[1].find("2000."), std::string::npos) << name;
        EXPECT_NE(t[1].find("2.5"), std::string::npos) << name;
    }
    EXPECT_EQ(s.v.iong, spectrum_before);  // the writer chooses no spectrum
}

}  // namespace
}  // namespace vlk
