// Energy ranges of the foil tables and the exit-energy walk.
#include "physics/energy_limits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "physics/derived_tables.h"
#include "physics/kinematics.h"
#include "physics/reaction_setup.h"
#include "physics/spectrum_setup_fixture.h"
#include "control/spectrum_selection.h"

namespace vlk {
namespace {

using namespace testing;

// One backscattering spectrum with E0 2000 keV, gain 2 keV, FWHM 15 keV, kmax 0.9 and an
// element whose contributing isotopes spread by 0.01.
std::unique_ptr<Vlkcom> rbs_limits() {
    auto v = setup_state(1, 2);
    set_element(*v, 1, {"Si", 14, 28.0855f, {{kM28Si, 0.9f}, {kM29Si, 0.1f}}});
    set_element(*v, 2, {"Au", 79, kM197Au, {}});
    set_spectrum(*v, 1, Technique::rbs, 1, 165, 0);
    FArray<float, 2>& p = v->geo_params.exp_par;
    p(exp_slot::kGain, 1) = 2.0f;
    p(exp_slot::kBeamEnergy, 1) = 2000.0f;
    p(exp_slot::kFwhm, 1) = 15.0f;
    v->derived_tables.kmax(1) = 0.9f;
    v->derived_tables.fsigfact(1, 2, 1) = true;
    v->derived_tables.maxdk(1, 1) = 0.01f;
    v->derived_tables.maxdk(2, 1) = 0.05f;  // no contributing isotope: ignored
    return v;
}

TEST(EMINFOILEMAXFOIL, BackscatteringRange) {
    auto v = rbs_limits();
    EMINFOILEMAXFOIL(*v);
    EXPECT_FLOAT_EQ(v->detector_setup.eminfoil(1), 0.0f);
    EXPECT_NEAR(v->detector_setup.emaxfoil(1), 0.91 * 2000 + 6 + 15, 1e-3);

    v->ds_setup.ds_on(1) = true;
    v->geo_params.chpar(exp_slot::kBeamEnergy, 1) = 20.0f;
    EMINFOILEMAXFOIL(*v);
    EXPECT_NEAR(v->detector_setup.emaxfoil(1), 2020 + 6 + 15, 1e-3);
}

TEST(EMINFOILEMAXFOIL, RecoilRange) {
    auto v = rbs_limits();
    set_spectrum(*v, 1, Technique::erda, 1, 30, 75);
    v->geometry_setup.recoil_el(1) = 1;
    v->derived_tables.recoi(1, 1) = 0.4f;
    v->geo_params.chpar(exp_slot::kBeamEnergy, 1) = 10.0f;
    EMINFOILEMAXFOIL(*v);
    EXPECT_FLOAT_EQ(v->detector_setup.eminfoil(1), 0.0f);
    EXPECT_NEAR(v->detector_setup.emaxfoil(1), 0.41 * 2010 + 6 + 15, 1e-3);
}

// The foil grid of a spectrum whose scattering angle is fitted reaches the fastest particle
// the fit can give: that of a set-up read at the angle of least size within the amplitude,
// whatever angle the fit starts from. 4He on H (isotopes 1H, 2H) in Si, recoils at 30 degrees
// +- 3 (27 is forward), 27 +- 3, a mirror image, a range across 0 (taken as 1e-3 radians,
// nearly the recoil factor of 0 degrees, 4 M1 M2 / (M1 + M2)^2); backscattering from Si and Au at 165 +- 5.
// The angle that stands for 0 (degrees): 1e-3 radians.
constexpr float kForward = 0.0572958f;

struct FittedAngleCase {
    Technique technique;
    float theta, amplitude, fastest;
};

// option: the run option (0 a simulation-only run, 1 a fit).
std::unique_ptr<Vlkcom> kinematic_limits(const FittedAngleCase& c, float theta, float amplitude, int option = 1) {
    auto v = setup_state(1, 2);
    v->run_options.option_number = option;
    set_element(*v, 1, {"H", 1, 1.00794f, {{kM1H, 0.9999f}, {kM2H, 0.0001f}}});
    set_element(*v, 2, {"Si", 14, 28.0855f, {{kM28Si, 0.92f}, {kM29Si, 0.05f}, {kM30Si, 0.03f}}});
    if (c.technique == Technique::rbs) set_element(*v, 1, {"Au", 79, kM197Au, {}});
    set_spectrum(*v, 1, c.technique, 1, theta, theta > 0 ? -75.0f : 75.0f);
    set_beam(*v, 1, "4He", 2, kM4He);
    if (c.technique == Technique::erda) set_detected(*v, 1, "H", 1, 1.00794f);
    FArray<float, 2>& p = v->geo_params.exp_par;
    p(exp_slot::kGain, 1) = 2.0f;
    p(exp_slot::kBeamEnergy, 1) = 2000.0f;
    p(exp_slot::kFwhm, 1) = 15.0f;
    v->geo_params.chpar(exp_slot::kBeamEnergy, 1) = 10.0f;
    // As the angle line leaves them: the amplitude in radians, fitted when above 0.
    v->geo_params.chpar(exp_slot::kScatteringAngle, 1) = amplitude * static_cast<float>(rad(1));
    v->geo_params.fit_par(exp_slot::kScatteringAngle, 1) = amplitude > 0.0f;
    select_spectrum(*v, 1);
    IANGLE_ONCE(*v);
    IANGLE(*v);
    IKINEM_SIGMA_ONCE(*v);
    IKINEM_SIGMA(*v);
    EMINFOILEMAXFOIL(*v);
    return v;
}

TEST(EMINFOILEMAXFOIL, FittedScatteringAngleReachesItsFastestParticles) {
    for (const FittedAngleCase& c : {FittedAngleCase{Technique::erda, 30, 3, 27}, FittedAngleCase{Technique::erda, 27, 3, 24},
                                     FittedAngleCase{Technique::erda, -30, 3, -27}, FittedAngleCase{Technique::erda, 2, 5, kForward},
                                     FittedAngleCase{Technique::rbs, 165, 5, 160}}) {
        const auto fit = kinematic_limits(c, c.theta, c.amplitude);
        const auto read = kinematic_limits(c, c.fastest, 0);
        const auto start = kinematic_limits(c, c.theta, 0);
        const float fitted = fit->detector_setup.emaxfoil(1);
        EXPECT_NEAR(fitted / read->detector_setup.emaxfoil(1), 1, 2e-6) << c.theta << " +- " << c.amplitude;
        EXPECT_GT(fitted, start->detector_setup.emaxfoil(1)) << c.theta;
        // The tables of the set-up stay at the angle read.
        EXPECT_EQ(fit->derived_tables.kmax(1), start->derived_tables.kmax(1)) << c.theta;
        // A run that fits nothing keeps the range of its angle: the amplitude changes nothing.
        const auto simulate = kinematic_limits(c, c.theta, c.amplitude, 0);
        EXPECT_EQ(simulate->detector_setup.emaxfoil(1), start->detector_setup.emaxfoil(1)) << c.theta;
    }
    // Recoils forward of 0 degrees carry 4 M1 M2 / (M1 + M2)^2 of the beam energy, raised by
    // its amplitude (the 2H isotope adds its spread).
    const auto across = kinematic_limits({Technique::erda, 2, 5, kForward}, 2, 5);
    const double k2h = 4 * kM4He * kM2H / ((kM4He + kM2H) * (kM4He + kM2H));
    EXPECT_NEAR(across->detector_setup.emaxfoil(1), k2h * 2010 + 6 + 15, 0.01);
}

// 12C(d,p)13C at 150 degrees, E0 1000 keV, gain 2 keV, FWHM 20 keV.
std::unique_ptr<Vlkcom> reaction_limits(float q) {
    auto v = setup_state(1, 1);
    set_element(*v, 1, {"12C", 6, kM12C, {}});
    set_spectrum(*v, 1, Technique::nra, 1, 150, 0);
    GeometrySetup& gs = v->geometry_setup;
    gs.reaction_name(1, 1) = "12C";
    gs.mnra(1, 1) = kM2H;
    gs.mnra(1, 2) = kM12C;
    gs.mnra(1, 3) = kM1H;
    gs.mnra(1, 4) = kM13C;
    gs.qnra(1) = q;
    set_beam(*v, 1, "2H", 1, kM2H);
    FArray<float, 2>& p = v->geo_params.exp_par;
    p(exp_slot::kGain, 1) = 2.0f;
    p(exp_slot::kBeamEnergy, 1) = 1000.0f;
    p(exp_slot::kFwhm, 1) = 20.0f;
    IANGLE_ONCE(*v);
    IANGLE(*v);
    INITNRA(*v);
    return v;
}

TEST(EMINFOILEMAXFOIL, ReactionRangeScansTheBeamEnergies) {
    auto v = reaction_limits(2722.0f);
    v->geo_params.chpar(exp_slot::kBeamEnergy, 1) = 10.0f;
    EMINFOILEMAXFOIL(*v);
    // Beam energies 0, 10, ..., 10 (int((30 + 1000 + 2 + 10)/10) - 1) keV, product
    // energies from the two-body formula.
    double low = 1e30, high = -1e30;
    for (int k = 0; k < 104; ++k) {
        const double e = 10.0 * k;
        const double a = std::sqrt(kM2H * kM1H * e) * std::cos(rad(150));
        const double b = (kM1H + kM13C) * (kM13C * 2722.0 + (kM13C - kM2H) * e);
        const double ep = std::pow((a + std::sqrt(a * a + b)) / (kM1H + kM13C), 2);
        low = std::min(low, ep);
        high = std::max(high, ep);
    }
    // Products of deeper slabs leave the sample with anything below the surface's energies.
    EXPECT_EQ(v->detector_setup.eminfoil(1), 0.0f);
    EXPECT_NEAR(v->detector_setup.emaxfoil(1), high + 26, 0.05);
    EXPECT_LT(low, 2722.0 * kM13C / (kM1H + kM13C));  // the lowest lies above beam energy 0
}

// The product energy range of a reaction whose scattering angle is fitted (150 +- 10) is that
// of a set-up read at 140 degrees, forward of it; and the synthesis's coefficient anra of the
// model's angle (derived_tables.anra_model), derived for 140 after a set-up at 150, is the one a set-up
// read at 140 makes (INITNRA). The product coefficient that tops the grid of the way out
// is that of 140 too, in a fit; a run that fits nothing keeps its own.
TEST(EMINFOILEMAXFOIL, ReactionRangeOfAFittedAngleAndTheStatesProductEnergy) {
    auto fit = reaction_limits(2722.0f);
    fit->geo_params.chpar(exp_slot::kScatteringAngle, 1) = 10.0f * static_cast<float>(rad(1));
    fit->geo_params.fit_par(exp_slot::kScatteringAngle, 1) = true;
    fit->run_options.option_number = 0;
    EXPECT_EQ(fastest_reaction_anra(*fit, 1), fit->geometry_setup.anra(1));
    fit->run_options.option_number = 1;
    EMINFOILEMAXFOIL(*fit);
    auto read = reaction_limits(2722.0f);
    set_spectrum(*read, 1, Technique::nra, 1, 140, 0);
    IANGLE_ONCE(*read);
    IANGLE(*read);
    INITNRA(*read);
    EMINFOILEMAXFOIL(*read);
    EXPECT_NEAR(fit->detector_setup.emaxfoil(1) / read->detector_setup.emaxfoil(1), 1, 2e-6);
    EXPECT_NEAR(fastest_reaction_anra(*fit, 1), read->geometry_setup.anra(1), 1e-6);
    EXPECT_EQ(fit->derived_tables.anra_model(1), fit->geometry_setup.anra(1));

    FittedModel moved = fit->model();
    moved.geo_params.exp_par(exp_slot::kScatteringAngle, 1) = 140.0f * (fit->run_constants.pi / 180.0f);
    EXPECT_TRUE(derive_angle_tables(*fit, *fit, moved, 1, fit->derived_tables));
    EXPECT_EQ(fit->derived_tables.anra_model(1), read->geometry_setup.anra(1));
    EXPECT_NE(fit->derived_tables.anra_model(1), fit->geometry_setup.anra(1));
}

TEST(EMINFOILEMAXFOIL, ReactionWithoutProductStops) {
    // Far below threshold at every scanned energy.
    auto v = reaction_limits(-20000.0f);
    const std::string stop = stop_message([&] { EMINFOILEMAXFOIL(*v); });
    EXPECT_EQ(stop, " The reaction of GEO file geom1.geo gives no product energy for beam energies up to 1002.0 keV");
}

TEST(EMINEDOUT, LowestEnergiesOfEverySpectrum) {
    auto v = setup_state(3, 2);
    set_element(*v, 1, {"Si", 14, 28.0855f, {}});
    set_element(*v, 2, {"12C", 6, kM12C, {}});
    set_spectrum(*v, 1, Technique::rbs, 1, 165, 0);
    set_spectrum(*v, 2, Technique::nra, 1, 150, 0);
    set_spectrum(*v, 3, Technique::rbs, 1, 165, 0);
    GeometrySetup& gs = v->geometry_setup;
    for (int g = 1; g <= 3; ++g) v->geo_params.exp_par(exp_slot::kBeamEnergy, g) = 2000.0f;
    v->derived_tables.kmax(1) = 0.9f;
    v->derived_tables.mindk(1) = -0.01f;
    gs.emin_fix(1) = 100.0f;
    v->derived_tables.kmax(3) = 0.9f;
    v->derived_tables.mindk(3) = -0.1f;
    gs.emin_fix(3) = 50.0f;
    gs.nr_el(2) = 2;
    gs.emin_fix(2) = 0.0f;
    select_spectrum(*v, 2);
    EMINEDOUT(*v);
    EXPECT_EQ(v->iong, 2);
    EXPECT_NEAR(gs.emin_geo(1), 100 - 0.01 * 0.9 * 2000, 1e-3);
    EXPECT_FLOAT_EQ(gs.emin_geo(3), 0.0f);  // never below 0
    EXPECT_FLOAT_EQ(gs.emin_geo(2), 0.0f);
    EXPECT_TRUE(v->derived_tables.fsigfact(2, 1, 2));
    EXPECT_TRUE(v->derived_tables.flag_calc_el(2, 2));
    EXPECT_FALSE(v->derived_tables.flag_calc_el(1, 2));
}

}  // namespace
}  // namespace vlk
