// Channel and energy of a spectrum, the elements of its technique, and the highest channel
// an element can reach.
#include "physics/channels.h"
#include "control/spectrum_selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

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

// The channel of an energy against the calibration evaluated forward: for every quadratic term
// from 0 to the largest the geometry reader takes (1e6 keV/channel^2 above 0; below 0, as
// far as the energy still rises over the n channels, -g / (2n - 1)), the energy of channel x,
// E = (q x + g) x + o in double precision and then rounded to single, gives back x within
// what that rounding and the single-precision steps allow: a few units of the last place of
// the energies, divided by the slope g + 2 q x of the calibration there. The textbook root
// (sqrt(g^2 + 4 q (E - o)) - g) / (2 q) put every energy in channel 0 at q = 1e-12 and lost
// up to 130 channels at 1e-9.
TEST(Channels, ChannelOfAnEnergyIsTheChannelWhoseEnergyItIs) {
    constexpr int n = 4096;
    constexpr double eps = std::numeric_limits<float>::epsilon();
    struct Calibration {
        float g, o;
    };
    std::vector<float> terms{0.0f, 1e-38f};
    for (double q = 1e-30; q <= 1e6; q *= 10) terms.push_back(static_cast<float>(q));
    for (const Calibration c : {Calibration{4.0f, 0.0f}, Calibration{0.25f, -40.0f}, Calibration{2.5f, 750.0f}}) {
        // The most negative term the reader takes for n channels, then fractions of it.
        const double steepest = -c.g / (2.0 * n - 1.0) * (1.0 - 1e-4);
        std::vector<float> qs = terms;
        for (const float q : terms)
            if (q > 0.0f && q < -steepest) qs.push_back(-q);
        for (const double f : {1.0, 0.5, 0.1}) qs.push_back(static_cast<float>(f * steepest));
        for (const float q : qs) {
            SCOPED_TRACE("g " + std::to_string(c.g) + " o " + std::to_string(c.o) + " q " + std::to_string(q));
            for (int k = 0; k <= 64; ++k) {
                // Up to channel n - 1: at the steepest term the turn lies within the last channel.
                const double x = (n - 1) * k / 64.0 + (k % 2 == 0 ? 0.0 : 0.37);
                const double e = (double{q} * x + c.g) * x + c.o;
                const double slope = std::fabs(c.g + 2.0 * double{q} * x);
                const double tol =
                    8.0 * eps * (std::fabs(e) + std::fabs(c.o) + c.g * x + std::fabs(double{q}) * x * x) / slope +
                    8.0 * eps * x + 1e-6;
                EXPECT_NEAR(calibration_channel(c.g, c.o, q, static_cast<float>(e)), x, tol) << "channel " << x;
            }
        }
    }
}

// The channel of spectrum iong's calibration, and the energy of a whole channel: the forward
// form (q c + g) c + o in that order.
TEST(Channels, QuadraticCalibrationOfTheCurrentSpectrum) {
    struct Case {
        float g, o, q;
    } cases[] = {{2.0f, 10.0f, 1e-4f}, {1.2f, -40.0f, -5e-5f}, {3.9f, 120.0f, 2e-6f}, {4.0f, 0.0f, 1e-12f}};
    Spectra s;
    for (const Case& c : cases) {
        s.calibrate(1, c.g, c.o, c.q);
        for (int ch = 1; ch < 4096; ch += 101) {
            const double x = ch;
            const double e = (double{c.q} * x + c.g) * x + c.o;
            EXPECT_NEAR(CHANNEL2E(s.v, s.v.iong, ch), e, 1e-6 * std::fabs(e) + 1e-4);
            EXPECT_NEAR(E2CHANNEL(s.v, s.v.iong, static_cast<float>(e)), x, 1e-5 * x + 1e-4);
        }
    }
}

// An energy that no channel has, beyond the turning point -g / (2q) of the calibration
// (above the top of one that turns down, below the bottom of one that turns up), is put at
// that turning point: the channel never falls back as the energy goes on. (Taken by the
// linear inverse, an energy above the top of a calibration that turns down came back in
// the middle of the spectrum.)
TEST(Channels, BeyondTheTurningPointTheChannelIsTheTurn) {
    // q < 0: the top o + g^2 / 4|q| = 100 + 1000 keV at channel 1000.
    EXPECT_FLOAT_EQ(calibration_channel(2.0f, 100.0f, -0.001f, 1500.0f), 1000.0f);
    EXPECT_FLOAT_EQ(calibration_channel(2.0f, 100.0f, -0.001f, 1100.0f), 1000.0f);  // d = 0 exactly
    // Near the turn a last place of the energy is a few thousandths of a channel.
    EXPECT_NEAR(calibration_channel(2.0f, 100.0f, -0.001f, 1099.0f), 1000.0f - std::sqrt(1.0f / 0.001f), 5e-3f);
    // q > 0: the bottom 100 - 4 / 0.04 = 0 keV at channel -100.
    EXPECT_FLOAT_EQ(calibration_channel(2.0f, 100.0f, 0.01f, -5.0f), -100.0f);
    EXPECT_FLOAT_EQ(calibration_channel(2.0f, 100.0f, 0.01f, 0.0f), -100.0f);
    // Rising energies give channels that never fall, across either turn.
    for (const float q : {-0.001f, 0.01f}) {
        float before = -std::numeric_limits<float>::infinity();
        for (float e = -400.0f; e <= 3000.0f; e += 0.5f) {
            const float c = calibration_channel(2.0f, 100.0f, q, e);
            ASSERT_GE(c, before) << "q " << q << " at " << e << " keV";
            before = c;
        }
    }
    // No energy: no channel.
    EXPECT_TRUE(std::isnan(calibration_channel(2.0f, 100.0f, -0.001f, std::nanf(""))));
}

// Channels of points (resonance scans, depth profiles) may run with a gain of 0 or below 0:
// the root is still the one that tends to the linear inverse, and a calibration of a
// quadratic term alone is its square root.
TEST(Channels, GainOfZeroOrBelowZero) {
    // With q = 1e-3 the calibration turns at channel 500.
    for (const float q : {1e-9f, -1e-9f, 1e-3f, -1e-3f}) {
        for (const double x : {0.0, 3.0, 250.5, 400.0}) {
            const double e = (double{q} * x - 1.0) * x + 50.0;
            EXPECT_NEAR(calibration_channel(-1.0f, 50.0f, q, static_cast<float>(e)), x, 1e-5 * x + 1e-4) << q;
        }
    }
    EXPECT_FLOAT_EQ(calibration_channel(0.0f, 10.0f, 0.25f, 110.0f), 20.0f);
    EXPECT_FLOAT_EQ(calibration_channel(0.0f, 10.0f, -0.25f, -90.0f), -20.0f);
    EXPECT_FLOAT_EQ(calibration_channel(0.0f, 10.0f, 0.25f, 10.0f), 0.0f);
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
