// Channel and energy of a spectrum, the elements of its technique, and the highest channel
// an element can reach.
#include "physics/channels.h"
#include "control/spectrum_selection.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vlk {
namespace {

// Two spectra, three elements; spectrum 1 current.
struct Spectra {
    Vlkcom v;
    Spectra() {
        v.sizing.nels = 3;
        v.run_constants.nfoil_energies = 1000;
        select_spectrum(v, 1);
        auto& g = v.geometry_setup;
        v.geo_params.exp_par.allocate("exp_par", 11, 2);
        for (auto* f : {&g.is_rbs, &g.is_erda, &g.is_nra, &g.is_nrp, &g.is_pixe, &g.is_sims}) f->allocate("flag", 2);
        g.recoil_el.allocate("recoil_el", 2);
        g.nr_el.allocate("nr_el", 2);
        g.nroi.allocate("nroi", 2);
        g.roi_lo.allocate("roi_lo", 2, 5);
        g.roi_hi.allocate("roi_hi", 2, 5);
        g.nch.allocate("nch", 2);
        g.xcmprfct.allocate("xcmprfct", 2);
        auto& t = v.derived_tables;
        t.surface_channel.allocate("surface_channel", 3, 2);
        t.calibration_key.allocate("calibration_key", kCalibrationKeys, 2);
        t.calibration_built.allocate("calibration_built", 2);
        auto& k = v.derived_tables;
        k.fsigfact.allocate("fsigfact", 3, 6, 2);
        k.recoi.allocate("recoi", 3, 2);
        k.maxdk.allocate("maxdk", 3, 2);
        // The kinematic factors the tests set stand for those of the model's angles (0, never
        // moved here): the angle tables count as built from them.
        t.angle_key.allocate("angle_key", kAngleKeys, 2);
        t.angle_built.allocate("angle_built", 2);
        t.angle_built(1) = t.angle_built(2) = true;
        auto& d = v.detector_setup;
        d.foil_on.allocate("foil_on", 2);
        d.beamfoil_on.allocate("beamfoil_on", 2);
        d.afoil.allocate("afoil", 2);
        d.bfoil.allocate("bfoil", 2);
        d.deltfoil.allocate("deltfoil", Bounds{0, 1000}, 2);
    }
    void calibrate(int i, float gain, float offset, float quad) {
        v.geo_params.exp_par(exp_slot::kGain, i) = gain;
        v.geo_params.exp_par(exp_slot::kOffset, i) = offset;
        v.geo_params.exp_par(exp_slot::kQuadratic, i) = quad;
    }
};

TEST(Channels, LinearCalibrationRoundTrip) {
    Spectra s;
    s.calibrate(1, 2.5f, 30.0f, 0.0f);
    EXPECT_EQ(CHANNEL2E(s.v, s.v.iong, 0), 30.0f);
    for (int ch = 0; ch < 4096; ch += 7) {
        const float e = CHANNEL2E(s.v, s.v.iong, ch);
        EXPECT_FLOAT_EQ(e, 30.0f + 2.5f * static_cast<float>(ch));
        EXPECT_NEAR(E2CHANNEL(s.v, s.v.iong, e), static_cast<float>(ch), 1e-3f * (1 + ch));
    }
}

TEST(Channels, QuadraticCalibrationAgainstTheQuadraticFormula) {
    struct Case {
        float g, o, q;
    } cases[] = {{2.0f, 10.0f, 1e-4f}, {1.2f, -40.0f, -5e-5f}, {3.9f, 120.0f, 2e-6f}};
    Spectra s;
    for (const Case& c : cases) {
        s.calibrate(1, c.g, c.o, c.q);
        for (int ch = 1; ch < 4096; ch += 101) {
            const double x = ch;
            const double e = (double{c.q} * x + c.g) * x + c.o;
            EXPECT_NEAR(CHANNEL2E(s.v, s.v.iong, ch), e, 1e-6 * std::fabs(e) + 1e-4);
            // in single precision the root loses a few hundredths of a channel when q is small
            EXPECT_NEAR(E2CHANNEL(s.v, s.v.iong, static_cast<float>(e)), x, 0.05);
        }
    }
}

TEST(Channels, BeyondTheTurningPointTheQuadraticTermIsIgnored) {
    Spectra s;
    // q > 0: energies below o - g^2 / 4q = 100 - 4/0.04 = 0 keV have no real root
    s.calibrate(1, 2.0f, 100.0f, 0.01f);
    EXPECT_FLOAT_EQ(E2CHANNEL(s.v, s.v.iong, -5.0f), (-5.0f - 100.0f) / 2.0f);
    EXPECT_FLOAT_EQ(E2CHANNEL(s.v, s.v.iong, 0.0f), -50.0f);  // d = 0 exactly: the linear form too
    // q < 0: energies above o + g^2 / 4|q| = 100 + 1000 keV
    s.calibrate(1, 2.0f, 100.0f, -0.001f);
    EXPECT_FLOAT_EQ(E2CHANNEL(s.v, s.v.iong, 1500.0f), 700.0f);
    EXPECT_NEAR(E2CHANNEL(s.v, s.v.iong, 1099.0f), 1000.0f - std::sqrt(1.0f / 0.001f), 0.05f);
}

TEST(Channels, TechniqueElements) {
    struct Case {
        bool rbs, erda, nra, nrp, pixe;
        int first, last;
    } cases[] = {
        {true, false, false, false, false, 1, 3},
        {true, true, false, false, false, 1, 3},  // backscattering wins
        {false, true, true, false, false, 2, 2},  // recoil before reaction
        {false, false, true, false, false, 3, 3},
        {false, false, false, true, false, 3, 3},
        {false, false, false, false, true, -7, -8},  // left as the caller set them
        {false, false, false, false, false, -7, -8},
    };
    Spectra s;
    auto& g = s.v.geometry_setup;
    g.recoil_el(1) = 2;
    g.nr_el(1) = 3;
    for (const Case& c : cases) {
        g.is_rbs(1) = c.rbs;
        g.is_erda(1) = c.erda;
        g.is_nra(1) = c.nra;
        g.is_nrp(1) = c.nrp;
        g.is_pixe(1) = c.pixe;
        int first = -7, last = -8;
        TECHNIQUE_EL(s.v, s.v.iong, first, last);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

// Spectrum 2 (not the current one): E0 = 2000 keV, 2 keV per channel from 20 keV, last
// window ending at channel 800 of 1024. Element 1 reaches 1020 keV (channel 500), element
// 2 only 10 keV (below the offset), element 3 1800 keV (channel 890, beyond the window: its
// yield there is mapped as far as it spreads into the window, so only the channel count
// limits it).
struct SurfaceSetup : Spectra {
    SurfaceSetup() {
        calibrate(1, 1.0f, 0.0f, 0.0f);
        calibrate(2, 2.0f, 20.0f, 0.0f);
        v.geo_params.exp_par(exp_slot::kBeamEnergy, 2) = 2000.0f;
        auto& g = v.geometry_setup;
        g.nroi(2) = 2;
        g.roi_lo(2, 1) = 100;
        g.roi_hi(2, 1) = 300;
        g.roi_hi(2, 2) = 800;
        g.nch(2) = 1024;
        auto& k = v.derived_tables;
        const float recoi[] = {0.5f, 0.005f, 0.9f};
        for (int i = 1; i <= 3; ++i) {
            k.fsigfact(i, 1, 2) = true;
            k.recoi(i, 2) = recoi[i - 1];
            k.maxdk(i, 2) = i == 1 ? 0.01f : 0.0f;
            v.derived_tables.surface_channel(i, 2) = 77;
        }
    }
    int channel(int i) const { return v.derived_tables.surface_channel(i, 2); }
};

TEST(SurfaceChannel, PerElementLimits) {
    SurfaceSetup s;
    XFINMAX(s.v, 2);
    EXPECT_EQ(s.channel(1), 501);
    EXPECT_EQ(s.channel(2), 1);    // below the offset
    EXPECT_EQ(s.channel(3), 891);  // beyond the last window
    s.v.geometry_setup.nch(2) = 600;
    XFINMAX(s.v, 2);
    EXPECT_EQ(s.channel(3), 600);
    // No fitting windows (a blank ROI line): only the channel count limits, and no window
    // table entry is read.
    s.v.geometry_setup.nroi(2) = 0;
    XFINMAX(s.v, 2);
    EXPECT_EQ(s.channel(1), 501);
    EXPECT_EQ(s.channel(2), 1);
    EXPECT_EQ(s.channel(3), 600);
}

TEST(SurfaceChannel, WhichSpectraAndElementsAreRecomputed) {
    struct Case {
        bool rbs, erda, nra, nrp, pixe;
        bool recomputed;
    } cases[] = {
        {true, false, false, false, false, true},   {false, true, false, false, false, true},
        {false, false, false, true, false, true},   {false, false, false, false, false, true},
        {false, false, true, false, false, false},  {false, false, false, false, true, false},
        {true, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SurfaceSetup s;
        auto& g = s.v.geometry_setup;
        g.is_rbs(2) = c.rbs;
        g.is_erda(2) = c.erda;
        g.is_nra(2) = c.nra;
        g.is_nrp(2) = c.nrp;
        g.is_pixe(2) = c.pixe;
        s.v.derived_tables.fsigfact(3, 1, 2) = false;
        XFINMAX(s.v, 2);
        // A spectrum without a signal edge (reaction, PIXE) and an element that does not
        // contribute have no highest channel: 0, never an earlier value.
        EXPECT_EQ(s.channel(1), c.recomputed ? 501 : 0);
        EXPECT_EQ(s.channel(3), 0);
    }
}

TEST(SurfaceChannel, AbsorberFoilAndTheEdgesOfItsGrid) {
    struct Case {
        float afoil, bfoil;
        int expected;
    } cases[] = {
        {10.0f, 0.0f, 476},     // point 102 (1020 keV): 50 keV lost
        {10.0f, 5000.0f, 481},  // below the grid: point 0, 40 keV lost
        {0.5f, 0.0f, 471},      // beyond the grid: point 1000, 60 keV lost
    };
    for (const Case& c : cases) {
        SurfaceSetup s;
        auto& d = s.v.detector_setup;
        d.foil_on(2) = true;
        d.afoil(2) = c.afoil;
        d.bfoil(2) = c.bfoil;
        d.deltfoil(0, 2) = 40.0f;
        d.deltfoil(102, 2) = 50.0f;
        d.deltfoil(1000, 2) = 60.0f;
        XFINMAX(s.v, 2);
        EXPECT_EQ(s.channel(1), c.expected) << c.afoil << " " << c.bfoil;
    }
}

}  // namespace
}  // namespace vlk
