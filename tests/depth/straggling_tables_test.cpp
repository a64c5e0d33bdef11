// The Chu/Yang straggling tables, the slab straggling sum and the low-energy weight.
#include "depth/straggling_tables.h"

#include <gtest/gtest.h>

#include <cmath>

#include "elements/chu_coefficients.h"
#include "physics/straggling_rule.h"
#include "support/sample_setup.h"

namespace vlk {
namespace {

using namespace testing;

// Chu's fit in MeV/amu reproduces his published reduction of the Bohr straggling for
// 1 MeV protons in silicon (about 0.82); hydrogen targets keep Bohr's value.
TEST(ChuYang, PublishedValues) {
    const ChuRow& si = chu_coefficients(14);
    EXPECT_NEAR(chu_factor(si.data(), 14, 1.0f / 1.007825f), 0.82f, 0.01f);
    EXPECT_FLOAT_EQ(chu_factor(nullptr, 1, 1.0f), 1.0f);
    const ChuRow& he = chu_coefficients(2);  // Chu's published row for helium targets
    EXPECT_FLOAT_EQ(he[0], -0.3291f);
    EXPECT_FLOAT_EQ(he[1], -0.8312f);
    EXPECT_FLOAT_EQ(he[2], 0.2460f);
    EXPECT_FLOAT_EQ(he[3], -1.0220f);
    // Yang's proton term peaks near x = B4 = 0.6941 MeV/amu with the value B1/Gamma.
    const float gam = 2.522f * (1.0f - std::exp(-1.04f * 0.6941f));
    EXPECT_NEAR(yang_delta(1, 14, 0.6941f), 0.1955f / gam, 1e-6f);
    EXPECT_LT(yang_delta(1, 14, 5.0f), yang_delta(1, 14, 0.6941f));
    // Heavier ions: reduced energy and the Z1^(4/3)/Z2^(1/3) scale.
    const float x = 0.5f / (std::pow(2.0f, 1.5f) * std::sqrt(14.0f));
    const float g2 = 0.3931f * (1.0f - std::exp(-3.812f * x));
    const float d2 = 0.01273f * g2 / ((x - 0.03458f) * (x - 0.03458f) + g2 * g2) *
                     std::pow(2.0f, 4.0f / 3.0f) / std::cbrt(14.0f);
    EXPECT_NEAR(yang_delta(2, 14, 0.5f), d2, 1e-6f);
    // A fast light ion is fully stripped: gamma close to 1; near 2 MeV/amu the proton
    // correction of the effective charge is largest, 1 + (0.18 + 0.0015 Z2).
    EXPECT_NEAR(straggling_charge_fraction(1, 14, 100000.0f, 1.0f, 1.0f), 1.0f, 0.01f);
    EXPECT_NEAR(straggling_charge_fraction(1, 14, std::exp(7.6f), 1.0f, 1.0f), 1.201f, 0.01f);
    EXPECT_EQ(straggling_charge_fraction(2, 14, 0.0f, 1.0f, 1.0f), 0.0f);
}

struct StraggState {
    std::unique_ptr<Vlkcom> v = make_sample({.ngeom = 1, .nels = 2, .nelstot_final = 2, .nmols = 1});
    StraggState() {
        Vlkcom& s = *v;
        s.sizing.nelstot = 2;
        copy_chu_coefficients(s.straggling_tables.chucoef);
        s.sample_element.z2(1) = 14;
        s.sample_element.z2(2) = 1;
        s.sample_element.vfermi(1) = s.sample_element.vfermi(2) = 1.0f;
        s.geometry_setup.z1(1, 1) = 1;  // protons in, helium out
        s.geometry_setup.m1(1, 1) = 1.007825f;
        s.geometry_setup.z1(1, 2) = 2;
        s.geometry_setup.m1(1, 2) = 4.002603f;
        s.geometry_setup.ambda(1, 1) = s.geometry_setup.ambda(1, 2) = 1.0f;
        s.geometry_setup.emax_inout(1, 1) = 4.0f * 1007.825f;  // steps of 1 MeV/amu
        s.geometry_setup.emax_inout(1, 2) = 8000.0f;
        s.spread_setup.f_strag(1) = 1.0f;
    }
};

TEST(ZETA4STRAGG, EachLegHasItsOwnTables) {
    StraggState st;
    Vlkcom& v = *st.v;
    v.spread_setup.stragg_model(1) = StragglingModel::kBohr;  // Bohr: nothing built
    ZETA4STRAGG(v, v.iong);
    EXPECT_EQ(v.straggling_tables.step_zeta_stragg(1, 1), 0.0f);
    // Bohr oracle: 2 MeV 4He through 1e18 Si/cm2 gives 14.6 keV2, 9.0 keV FWHM.
    v.geometry_setup.z1(1, 1) = 2;
    EXPECT_NEAR(STRAGG2(v, v.iong, 2000.0f, 1.0f, 1, 1), 14.6f, 0.05f);
    EXPECT_NEAR(2.35482f * std::sqrt(STRAGG2(v, v.iong, 2000.0f, 1.0f, 1, 1)), 9.0f, 0.02f);
    v.geometry_setup.z1(1, 1) = 1;

    v.spread_setup.stragg_model(1) = StragglingModel::kChuYang;
    ZETA4STRAGG(v, v.iong);
    const StragglingTables& t = v.straggling_tables;
    EXPECT_FLOAT_EQ(t.step_zeta_stragg(1, 1), 1007.825f);
    EXPECT_FLOAT_EQ(t.step_zeta_stragg(1, 2), 2000.0f);
    for (int leg = 1; leg <= 2; ++leg) {
        EXPECT_EQ(t.schu2_stragg(1, 1, 0, leg), 0.0f);
        EXPECT_EQ(t.zeta_stragg(1, 1, 0, leg), 0.0f);
        EXPECT_EQ(t.sdelta2_stragg(1, 1, 0, leg), 0.0f);
        EXPECT_FLOAT_EQ(t.schu2_stragg(1, 2, 3, leg), 1.0f);  // hydrogen target
    }
    // Step 1 of the beam leg is 1 MeV/amu, of the helium leg 0.4997 MeV/amu.
    const ChuRow& si = chu_coefficients(14);
    EXPECT_FLOAT_EQ(t.schu2_stragg(1, 1, 1, 1), chu_factor(si.data(), 14, 1.0f));
    EXPECT_FLOAT_EQ(t.schu2_stragg(1, 1, 1, 2), chu_factor(si.data(), 14, 2.0f / 4.002603f));
    // The rule looks each leg up in its own table at the nearest step.
    const float bohr1 = 0.26f * 14 * 0.5f;
    const float expect1 = bohr1 * (t.zeta_stragg(1, 1, 1, 1) * t.zeta_stragg(1, 1, 1, 1) *
                                       t.schu2_stragg(1, 1, 1, 1) + t.sdelta2_stragg(1, 1, 1, 1));
    EXPECT_FLOAT_EQ(STRAGG2(v, v.iong, 1100.0f, 0.5f, 1, 1), expect1);
    // Below half a step nothing; far beyond the table its last step.
    EXPECT_EQ(STRAGG2(v, v.iong, 400.0f, 0.5f, 1, 1), 0.0f);
    EXPECT_GT(STRAGG2(v, v.iong, 1e6f, 0.5f, 1, 1), 0.0f);

    // A resonance-profiling spectrum builds the beam leg only.
    v.geometry_setup.is_nrp(1) = true;
    v.straggling_tables.step_zeta_stragg(1, 2) = -1.0f;
    ZETA4STRAGG(v, v.iong);
    EXPECT_EQ(v.straggling_tables.step_zeta_stragg(1, 2), -1.0f);
}

TEST(STRAGG2_LAYER, SumsTheSlabElements) {
    StraggState st;
    Vlkcom& v = *st.v;
    v.spread_setup.stragg_model(1) = StragglingModel::kBohr;
    v.depth_slab.slab_conc(2, 1) = 0.25f;
    v.depth_slab.slab_conc(2, 2) = 0.75f;
    EXPECT_FLOAT_EQ(STRAGG2_LAYER(v, v.iong, 1000.0f, 2, 2.0f, 1), 0.26f * (14 * 0.5f + 1 * 1.5f));
    EXPECT_FLOAT_EQ(STRAGG2_LAYER(v, v.iong, 1000.0f, 2, 0.0f, 1), 0.0f);
    EXPECT_FLOAT_EQ(STRAGG2_LAYER(v, v.iong, -5.0f, 2, 2.0f, 1), 0.0f);
}

TEST(LOWE_DEPT, PartAboveZeroEnergy) {
    StraggState st;
    Vlkcom& v = *st.v;
    float mean = 0, weight = 0;
    v.depth_slab.lowe_strag(1, 2) = 0.0f;
    LOWE_DEPT(v, 1, 2, 50.0f, mean, weight);
    EXPECT_EQ(mean, 50.0f);
    EXPECT_EQ(weight, 1.0f);
    v.depth_slab.lowe_strag(1, 2) = 100.0f;  // sigma 10 keV, far above zero
    LOWE_DEPT(v, 1, 2, 50.0f, mean, weight);
    EXPECT_EQ(weight, 1.0f);
    // Centred at zero: half the distribution, mean sigma*sqrt(2/pi) (bins of 2.4 keV).
    LOWE_DEPT(v, 1, 2, 0.0f, mean, weight);
    EXPECT_NEAR(weight, 0.5f, 0.01f);
    EXPECT_NEAR(mean, 10.0f * std::sqrt(2.0f / 3.1415927f), 0.3f);
    // Entirely below zero: nothing arrives.
    LOWE_DEPT(v, 1, 2, -100.0f, mean, weight);
    EXPECT_EQ(weight, 0.0f);
}

}  // namespace
}  // namespace vlk
