// Beam foil and detector-side tables (absorber foil, dead layer, non-ionising loss in the
// active layer) with stopping tables filled by hand: constant stopping gives the exact
// energy loss and Bohr straggling, stopping proportional to the energy the exponential
// slowing-down.
#include "physics/foils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "input/value_limits.h"
#include "physics/nuclear_stopping.h"
#include "toolbox/format.h"
#include "physics/spectrum_setup_fixture.h"

namespace vlk {
namespace {

using namespace testing;

constexpr int kCarbon = 2;   // foil element in the extended list
constexpr int kSilicon = 3;  // active-layer element
constexpr int kGridPoints = 100;

// One backscattering spectrum of 4He; the stopping grid is 10 keV x 100 points; the foil
// grid (10 points with the test maxima) runs 0, 100, ..., 900 keV.
std::unique_ptr<Vlkcom> foil_state() {
    auto v = setup_state(1, 1, 3);
    set_element(*v, 1, {"Au", 79, kM197Au, {}});
    set_element(*v, kCarbon, {"C", 6, 12.011f, {}});
    set_element(*v, kSilicon, {"Si", 14, 28.0855f, {}});
    set_spectrum(*v, 1, Technique::rbs, 1, 165, 0);
    set_beam(*v, 1, "4He", 2, kM4He);
    set_detected(*v, 1, "4He", 2, kM4He);
    v->sizing.innstop = kGridPoints;
    v->stopping_set.nnstop.allocate("nnstop", 4, Bounds{0, kGridPoints}, 1, 2);
    v->geometry_setup.xnnstop(1) = 10.0f;
    v->geometry_setup.nroi(1) = 1;
    v->detector_setup.emaxfoil(1) = 900.0f;
    v->spread_setup.f_strag(1) = 1.0f;
    v->spread_setup.stragg_model(1) = StragglingModel::kBohr;  // Bohr
    return v;
}

// Stopping table of element el for leg `leg`, as a function of the grid energy.
void fill_stopping(Vlkcom& v, int el, int leg, const std::function<float(float)>& s) {
    for (int k = 0; k <= kGridPoints; ++k) {
        v.stopping_set.nnstop(el, k, 1, leg) = s(static_cast<float>(k) * 10.0f);
    }
}

void carbon_foil(Vlkcom& v, float thickness, float inhomogeneity = 0.0f) {
    DetectorSetup& d = v.detector_setup;
    d.foil_on(1) = true;
    d.thfoil(1, 1) = thickness;
    d.inhfoil(1, 1) = inhomogeneity;
    d.nelsfoil(1, 1) = 1;
    v.foil_tables.foil2nelstot(1, 1, 1) = kCarbon;
    v.foil_tables.cpfoil(1, 1, 1) = 1.0f;
}

TEST(FOIL, ConstantStoppingGivesTheExactLossAndBohrStraggling) {
    auto v = foil_state();
    carbon_foil(*v, 1000.0f);  // 1e18 at/cm2, 21 steps
    fill_stopping(*v, kCarbon, 2, [](float) { return 50.0f; });
    v->spread_setup.stragg_state(1) = StragglingState::kStraggling;
    FOIL(*v);
    const DetectorSetup& d = v->detector_setup;
    EXPECT_FLOAT_EQ(d.afoil(1), 100.0f);
    EXPECT_FLOAT_EQ(d.bfoil(1), -100.0f);
    // Bohr: 0.26 Z1^2 Z2 N keV^2 with N = 1 (1e18 at/cm2).
    const float bohr = 0.26f * 4 * 6;
    for (int j = 1; j <= 10; ++j) {
        const float e = 100.0f * (j - 1);
        if (e > 50.0f) {
            EXPECT_NEAR(d.deltfoil(j, 1), 50.0f, 1e-3) << j;
            EXPECT_NEAR(d.stragg2_foil(j, 1), bohr, 1e-4) << j;
            EXPECT_FLOAT_EQ(d.tschalar_foil(j, 1), 1.0f) << j;
        } else {
            // Stopped in the foil: the whole energy is lost, no spread carried on.
            EXPECT_FLOAT_EQ(d.deltfoil(j, 1), e) << j;
            EXPECT_FLOAT_EQ(d.tschalar_foil(j, 1), 0.0f) << j;
        }
    }
    EXPECT_FLOAT_EQ(d.deltfoil(0, 1), 0.0f);
}

// The beam ion through the absorber foil takes the beam's stopping (leg 1), not the detected
// particle's: with a constant stopping S the energy behind a foil of thickness t is E - S t
// and the range E / S, whether the foil stops the ion or not.
TEST(FOIL, BeamIonThroughTheAbsorberFoilByTheBeamsStopping) {
    auto v = foil_state();
    carbon_foil(*v, 1000.0f);  // 1e18 at/cm2
    fill_stopping(*v, kCarbon, 1, [](float) { return 50.0f; });
    fill_stopping(*v, kCarbon, 2, [](float) { return 400.0f; });
    struct Case {
        float e, behind, range;
    };
    for (const Case& c : {Case{500, 450, 10000}, Case{30, 0, 600}, Case{50.5f, 0.5f, 1010}}) {
        SCOPED_TRACE(c.e);
        const BeamThroughFoil b = beam_through_absorber_foil(*v, 1, c.e);
        EXPECT_NEAR(b.behind, c.behind, 1e-3f);
        EXPECT_NEAR(b.range, c.range, 1e-3f * c.range);
    }
}

TEST(FOIL, StoppingProportionalToEnergySlowsExponentially) {
    auto v = foil_state();
    carbon_foil(*v, 1000.0f);
    fill_stopping(*v, kCarbon, 2, [](float e) { return 0.1f * e; });
    v->spread_setup.stragg_state(1) = StragglingState::kStraggling;
    FOIL(*v);
    // dE/dx = -0.1 E over 1e18 at/cm2: E_out = E exp(-0.1).
    const double out = 900.0 * std::exp(-0.1);
    EXPECT_NEAR(v->detector_setup.deltfoil(10, 1), 900.0 - out, 0.5);
    EXPECT_NEAR(v->detector_setup.tschalar_foil(10, 1), std::exp(-0.2), 0.01);
}

TEST(FOIL, ThicknessInhomogeneity) {
    // 49e15 at/cm2 is one step; the thinnest part of the foil is the front of that step,
    // also when the spread is wider than twice the foil.
    for (float sigma : {0.0f, 10.0f, 200.0f}) {
        auto v = foil_state();
        carbon_foil(*v, 49.0f, sigma);
        fill_stopping(*v, kCarbon, 2, [](float) { return 50.0f; });
        FOIL(*v);
        const float loss = 50.0f * 0.049f;
        const float expect = sigma > 0 ? 4 * loss * loss : 0.0f;
        EXPECT_NEAR(v->detector_setup.stragg2_foil(5, 1), expect, 1e-3) << sigma;
        EXPECT_NEAR(v->detector_setup.deltfoil(5, 1), loss, 1e-4) << sigma;
    }
}

TEST(FOIL, FittingWindowsEndAtTheLastOne) {
    auto v = foil_state();
    GeometrySetup& gs = v->geometry_setup;
    gs.nroi(1) = 3;
    gs.roi_hi(1, 1) = 500;
    gs.roi_hi(1, 2) = 200;
    gs.roi_hi(1, 3) = 300;
    v->detector_setup.dead_on(1) = true;  // something to do
    FOIL(*v);
    EXPECT_EQ(gs.roi_hi(1, 1), 300);
    EXPECT_EQ(gs.roi_hi(1, 2), 200);
    EXPECT_EQ(gs.roi_hi(1, 3), 300);
}

TEST(FOIL, DeadLayerOnTheReactionGrid) {
    auto v = foil_state();
    set_spectrum(*v, 1, Technique::nra, 1, 150, 0);
    DetectorSetup& d = v->detector_setup;
    d.eminfoil(1) = 500.0f;
    d.emaxfoil(1) = 1400.0f;
    v->geometry_setup.onnstop(1) = 300.0f;
    v->geometry_setup.cnnstop(1) = 20.0f;
    // The value tells the grid index: index k of the leg-2 grid is energy 300 + 20 k.
    for (int k = 0; k <= kGridPoints; ++k) v->stopping_set.nnstop(kCarbon, k, 1, 2) = 10.0f + k;
    d.dead_on(1) = true;
    d.thdead(1) = 40.0f;  // one step of 0.04e18 at/cm2
    d.nelsdead(1) = 1;
    v->foil_tables.dead2nelstot(1, 1) = kCarbon;
    v->foil_tables.cpdead(1, 1) = 1.0f;
    FOIL(*v);
    EXPECT_FLOAT_EQ(d.afoil(1), 100.0f);
    EXPECT_FLOAT_EQ(d.bfoil(1), 400.0f);
    for (int j = 1; j <= 10; ++j) {
        const float e = 400.0f + 100.0f * j;
        const int k = static_cast<int>((e - 300.0f) / 20.0f + 0.5f);
        EXPECT_NEAR(d.deltfoil(j, 1), (10.0f + k) * 0.04f, 1e-4) << j;
    }
}

// Nuclear energy loss of the detected particle slowing down from e_hi to e_lo against a
// constant total stopping s: (1/s) times the integral of the nuclear stopping over energy.
double nuclear_loss(Vlkcom& v, int el, double e_lo, double e_hi, double s) {
    const int n = 4000;
    const double h = (e_hi - e_lo) / n;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        float sn = 0.0f;
        ZBL_SN(v, sn, el, static_cast<float>(e_lo + (i + 0.5) * h), 2);
        sum += sn * h;
    }
    return sum / s;
}

TEST(FOIL, NonIonisingLossInTheActiveLayer) {
    auto v = foil_state();
    DetectorSetup& d = v->detector_setup;
    fill_stopping(*v, kSilicon, 2, [](float) { return 100.0f; });
    d.nil_on(1) = true;
    d.factornil(1) = 0.5f;
    d.active2nelstot(1) = kSilicon;
    FOIL(*v);
    // Stopped in the detector: the nuclear loss over the whole slowing-down.
    for (int j = 2; j <= 10; ++j) {
        const double e = 100.0 * (j - 1);
        const double expect = 0.5 * nuclear_loss(*v, kSilicon, 0, e, 100);
        EXPECT_NEAR(d.deltfoil(j, 1), expect, 0.03 * expect + 1e-4) << j;
    }
    // An active layer of 0.5e18 at/cm2: 50 keV lost in it, the rest leaves undetected.
    d.active_on(1) = true;
    d.thick_active(1) = 500.0f;
    FOIL(*v);
    for (int j : {2, 10}) {
        const double e = 100.0 * (j - 1);
        const double nuclear = 0.5 * nuclear_loss(*v, kSilicon, e - 50, e, 100);
        EXPECT_NEAR(d.deltfoil(j, 1), nuclear + e - 50, 0.03 * nuclear + 1e-2) << j;
    }
    EXPECT_NEAR(d.deltfoil(1, 1), 0.0f, 1e-6);
}

TEST(FOIL, NonIonisingLossNeedsAnActiveLayer) {
    auto v = foil_state();
    v->detector_setup.nil_on(1) = true;  // set by a dead-layer line alone
    FOIL(*v);
    EXPECT_FLOAT_EQ(v->detector_setup.deltfoil(10, 1), 0.0f);
    EXPECT_EQ(fake(*v).console_lines().back(),
              " No active layer given: non-ionising energy loss not computed for spectrum 1");
}

TEST(FOIL, StepCountsAreCapped) {
    // Stopping proportional to the energy on a fine grid (1 keV up to 2000 keV): an Euler
    // walk of n steps multiplies the energy by (1 - c dT)^n, which tells the step count.
    auto v = foil_state();
    v->sizing.innstop = 2000;
    v->stopping_set.nnstop.allocate("nnstop", 4, Bounds{0, 2000}, 1, 2);
    v->geometry_setup.xnnstop(1) = 1.0f;
    for (int k = 0; k <= 2000; ++k) {
        v->stopping_set.nnstop(kCarbon, k, 1, 1) = 0.2f * k;  // beam foil
        v->stopping_set.nnstop(kCarbon, k, 1, 2) = 2.0f * k;  // dead layer
    }
    // A beam foil of 1e19 at/cm2: 100 steps of 0.1e18, not int(10000/50) + 1 = 201.
    DetectorSetup& d = v->detector_setup;
    d.thbeamfoil(1, 1) = 10000.0f;
    d.nelsbeamfoil(1, 1) = 1;
    v->foil_tables.beamfoil2nelstot(1, 1, 1) = kCarbon;
    v->foil_tables.cpbeamfoil(1, 1, 1) = 1.0f;
    v->geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 1000.0f;
    BEAMFOIL(*v);
    EXPECT_NEAR(v->geo_params.exp_par(exp_slot::kBeamEnergy, 1), 1000.0 * std::pow(0.98, 100), 0.3);
    // A dead layer of 1e18 at/cm2: 10 steps, not 21.
    d.dead_on(1) = true;
    d.thdead(1) = 1000.0f;
    d.nelsdead(1) = 1;
    v->foil_tables.dead2nelstot(1, 1) = kCarbon;
    v->foil_tables.cpdead(1, 1) = 1.0f;
    FOIL(*v);
    EXPECT_NEAR(d.deltfoil(10, 1), 900.0 * (1 - std::pow(0.8, 10)), 0.5);
}

TEST(FOIL, ResonanceSpectrumGetsNoTables) {
    auto v = foil_state();
    set_spectrum(*v, 1, Technique::nrp, 1, 150, 0);
    carbon_foil(*v, 1000.0f);
    fill_stopping(*v, kCarbon, 2, [](float) { return 50.0f; });
    FOIL(*v);
    EXPECT_FLOAT_EQ(v->detector_setup.afoil(1), 0.0f);
    EXPECT_FLOAT_EQ(v->detector_setup.deltfoil(5, 1), 0.0f);
}

void beam_foil(Vlkcom& v, float thickness) {
    DetectorSetup& d = v.detector_setup;
    d.beamfoil_on(1) = true;
    d.thbeamfoil(1, 1) = thickness;
    d.nelsbeamfoil(1, 1) = 1;
    v.foil_tables.beamfoil2nelstot(1, 1, 1) = kCarbon;
    v.foil_tables.cpbeamfoil(1, 1, 1) = 1.0f;
    v.foil_tables.beamfoil_name(1, 1, 1) = "C";
    fill_stopping(v, kCarbon, 1, [](float) { return 100.0f; });
    v.geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 900.0f;
}

TEST(BEAMFOIL, BeamEnergyBehindTheFoil) {
    auto v = foil_state();
    beam_foil(*v, 2000.0f);  // 41 steps, 200 keV lost
    v->geo_params.fit_par(exp_slot::kBeamEnergy, 1) = true;
    v->geo_params.chpar(exp_slot::kBeamEnergy, 1) = 20.0f;
    v->geo_params.xparx(1, exp_slot::kBeamEnergy, 1) = 880.0f;  // the limits, in front of the foil
    v->geo_params.xparx(1, exp_slot::kBeamEnergy, 2) = 920.0f;
    v->spread_setup.stragg_state(1) = StragglingState::kStraggling;
    BEAMFOIL(*v);
    const DetectorSetup& d = v->detector_setup;
    EXPECT_FLOAT_EQ(d.e0_beamfoil(1), 900.0f);
    EXPECT_NEAR(d.de_beamfoil(1, -1), 680.0f, 1e-2);
    EXPECT_NEAR(d.de_beamfoil(1, 0), 700.0f, 1e-2);
    EXPECT_NEAR(d.de_beamfoil(1, 1), 720.0f, 1e-2);
    EXPECT_FLOAT_EQ(v->geo_params.exp_par(exp_slot::kBeamEnergy, 1), d.de_beamfoil(1, 0));
    // The spread behind the foil: the default 0.01 keV FWHM and Bohr straggling in
    // 2e18 at/cm2 of carbon, counted once, not once per fitted energy.
    EXPECT_NEAR(v->spread_setup.bes(1), 0.01f * 0.01f / 5.545177f + 0.26f * 4 * 6 * 2, 1e-3);
}

TEST(BEAMFOIL, GivenSpreadAndABeamThatStops) {
    auto v = foil_state();
    beam_foil(*v, 100.0f);
    v->spread_setup.stragg_state(1) = StragglingState::kStraggling;
    v->spread_setup.md_bes(1) = 20.0f;
    BEAMFOIL(*v);
    EXPECT_NEAR(v->spread_setup.bes(1), 400.0f / 5.545177f + 0.26f * 4 * 6 * 0.1f, 1e-3);
    // Not fitted: the three are the beam energy's.
    EXPECT_FLOAT_EQ(v->detector_setup.de_beamfoil(1, -1), v->detector_setup.de_beamfoil(1, 0));
    EXPECT_FLOAT_EQ(v->detector_setup.de_beamfoil(1, 1), v->detector_setup.de_beamfoil(1, 0));

    auto w = foil_state();
    beam_foil(*w, 10000.0f);  // 1000 keV to lose from 900 keV
    // The message names the beam, its energy and the foil.
    EXPECT_EQ(stop_message([&] { BEAMFOIL(*w); }),
              "beam does not have energy enough to cross the BEAMFOIL\n The 4He beam of 900 keV stops in the beam "
              "foil of 10000 1e15 at/cm2 of C 1 (file geom1.geo)");
}

// A fitted beam energy is held behind the foil; the energy in front of it, which line 4 gives
// and the results file prints, comes back through the foil by the same walk. With a stopping
// of 20000/E keV per 1e18 at/cm2, 1e18 at/cm2 leave sqrt(E^2 - 40000): a straight line between
// the energies out of the foil at 500, 700 and 900 keV (as the results file drew it) misses the
// energy in front by up to a keV and a half. A lower limit at which the beam stops in the foil
// is raised to the least energy that crosses it, naming line 4 and the "beamfoil" line.
TEST(BEAMFOIL, FittedEnergyIsCarriedBackThroughTheFoil) {
    auto v = foil_state();
    beam_foil(*v, 1000.0f);
    fill_stopping(*v, kCarbon, 1, [](float e) { return 20000.0f / std::max(e, 10.0f); });
    GeoParams& gp = v->geo_params;
    gp.exp_par(exp_slot::kBeamEnergy, 1) = 700.0f;
    gp.fit_par(exp_slot::kBeamEnergy, 1) = true;
    gp.chpar(exp_slot::kBeamEnergy, 1) = 200.0f;
    gp.xparx(1, exp_slot::kBeamEnergy, 1) = 500.0f;
    gp.xparx(1, exp_slot::kBeamEnergy, 2) = 900.0f;
    BEAMFOIL(*v);
    const DetectorSetup& d = v->detector_setup;
    auto out = [](float e) { return std::sqrt(e * e - 40000.0f); };
    EXPECT_NEAR(d.de_beamfoil(1, -1), out(500), 0.5);
    EXPECT_NEAR(d.de_beamfoil(1, 0), out(700), 0.5);
    EXPECT_NEAR(d.de_beamfoil(1, 1), out(900), 0.5);
    for (const float front : {500.0f, 550.0f, 600.0f, 650.0f, 700.0f, 760.0f, 830.0f, 900.0f}) {
        // The energy out of the foil at `front`, by the walk of an unfitted set-up there.
        auto w = foil_state();
        beam_foil(*w, 1000.0f);
        fill_stopping(*w, kCarbon, 1, [](float e) { return 20000.0f / std::max(e, 10.0f); });
        w->geo_params.exp_par(exp_slot::kBeamEnergy, 1) = front;
        BEAMFOIL(*w);
        const float behind = w->detector_setup.de_beamfoil(1, 0);
        gp.exp_par(exp_slot::kBeamEnergy, 1) = behind;
        EXPECT_NEAR(incident_beam_energy(*v, 1), front, 0.02f) << front;
        EXPECT_NEAR(beam_energy_in_front(*v, 1, out(front)), front, 0.5f) << front;
    }
    gp.fit_par(exp_slot::kBeamEnergy, 1) = false;
    EXPECT_FLOAT_EQ(incident_beam_energy(*v, 1), 700.0f);

    auto s = foil_state();
    beam_foil(*s, 1000.0f);
    fill_stopping(*s, kCarbon, 1, [](float e) { return 20000.0f / std::max(e, 10.0f); });
    s->geo_params.fit_par(exp_slot::kBeamEnergy, 1) = true;
    s->geo_params.chpar(exp_slot::kBeamEnergy, 1) = 800.0f;
    s->geo_params.xparx(1, exp_slot::kBeamEnergy, 1) = 100.0f;  // stops: sqrt(100^2 - 40000)
    s->geo_params.xparx(1, exp_slot::kBeamEnergy, 2) = 1700.0f;
    s->geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 900.0f;
    BEAMFOIL(*s);
    // About 200 keV (the walk's steps at the steep low end take some keV off it), up to 0.1 keV.
    const float lo = s->geo_params.xparx(1, exp_slot::kBeamEnergy, 1);
    EXPECT_NEAR(lo, 200.0f, 10.0f);
    EXPECT_FLOAT_EQ(lo, std::round(lo * 10.0f) / 10.0f);
    EXPECT_GE(s->detector_setup.de_beamfoil(1, -1), kLeastBeamEnergy);
    const std::string said = fake(*s).console;
    EXPECT_NE(said.find(": the fit moves the beam energy only from " + fmt::shortest(lo) + " keV, not from 100 keV"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("below it the beam stops in the beam foil"), std::string::npos) << said;
}

// A state's beam energy behind the foil gives the energy in front of it and the spread behind
// it of a set-up read at that energy in front (the foil-loss term of the depth convolution and
// the beam's spread at the surface follow the state). With a stopping of 20000/E the spread
// behind the foil grows with the loss (the stopping ratio carries it through), so the start's
// spread is wrong elsewhere: 20 keV FWHM given, a fit from 700 keV within 500..900.
TEST(BEAMFOIL, StateBehindTheFoilGivesTheFrontAndSpreadOfASetUpReadThere) {
    const auto set_up = [](float front, bool fitted) {
        auto v = foil_state();
        beam_foil(*v, 1000.0f);
        fill_stopping(*v, kCarbon, 1, [](float e) { return 20000.0f / std::max(e, 10.0f); });
        v->spread_setup.stragg_state(1) = StragglingState::kStraggling;
        v->spread_setup.md_bes(1) = 20.0f;
        GeoParams& gp = v->geo_params;
        gp.exp_par(exp_slot::kBeamEnergy, 1) = front;
        if (fitted) {
            gp.fit_par(exp_slot::kBeamEnergy, 1) = true;
            gp.chpar(exp_slot::kBeamEnergy, 1) = 200.0f;
            gp.xparx(1, exp_slot::kBeamEnergy, 1) = 500.0f;
            gp.xparx(1, exp_slot::kBeamEnergy, 2) = 900.0f;
        }
        BEAMFOIL(*v);
        return v;
    };
    const auto fit = set_up(700.0f, true);
    const DetectorSetup& d = fit->detector_setup;
    float first_bes = 0;
    for (const float front : {500.0f, 520.0f, 613.7f, 700.0f, 800.0f, 899.0f, 900.0f}) {
        SCOPED_TRACE(front);
        const auto there = set_up(front, false);
        const float behind = there->detector_setup.de_beamfoil(1, 0);
        float e = 0, bes = 0;
        beam_foil_state(d, fit->spread_setup, 1, behind, e, bes);
        EXPECT_NEAR(e, front, 0.02f);
        EXPECT_NEAR(bes / there->spread_setup.bes(1), 1.0f, 1e-4f);
        if (front == 500.0f) first_bes = bes;
        // An unfitted set-up keeps its own.
        beam_foil_state(there->detector_setup, there->spread_setup, 1, behind, e, bes);
        EXPECT_EQ(e, front);
        EXPECT_EQ(bes, there->spread_setup.bes(1));
    }
    // The spread behind the foil does move with the energy: the start's would be off by more.
    EXPECT_GT(first_bes / fit->spread_setup.bes(1), 1.01f);
}

}  // namespace
}  // namespace vlk
