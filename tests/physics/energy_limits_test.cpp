// Energy ranges of the foil tables and the exit-energy walk.
#include "physics/energy_limits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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
