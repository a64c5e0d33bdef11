// The straggling rule: Bohr straggling, and its Chu/Yang form looked up in the tables.
#include "physics/straggling_rule.h"

#include <gtest/gtest.h>

#include "physics/spectrum_setup_fixture.h"

namespace vlk {
namespace {

using namespace testing;

TEST(STRAGG2, BohrAndTableForms) {
    auto v = setup_state(1, 1);  // tables of 4 steps
    set_element(*v, 1, {"Si", 14, 28.0855f, {}});
    set_beam(*v, 1, "4He", 2, kM4He);
    set_detected(*v, 1, "1H", 1, kM1H);
    v->spread_setup.f_strag(1) = 1.5f;
    v->spread_setup.stragg_model(1) = StragglingModel::kBohr;
    const float bohr = 1.5f * 1.5f * 0.26f * 4 * 14 * 0.3f;
    EXPECT_FLOAT_EQ(STRAGG2(*v, v->iong, 1000.0f, 0.3f, 1, 1), bohr);
    EXPECT_FLOAT_EQ(STRAGG2(*v, v->iong, 1000.0f, 0.3f, 1, 2), bohr / 4);  // the proton leg
    EXPECT_FLOAT_EQ(STRAGG2(*v, v->iong, 0.0f, 0.3f, 1, 1), 0.0f);
    v->geometry_setup.z1(1, 1) = 0;  // a neutron
    EXPECT_FLOAT_EQ(STRAGG2(*v, v->iong, 1000.0f, 0.3f, 1, 1), 0.0f);
    v->geometry_setup.z1(1, 1) = 2;

    // Chu and Yang: gamma^2 H + Delta at the nearest table step (100 keV steps).
    v->spread_setup.stragg_model(1) = StragglingModel::kChuYang;
    StragglingTables& t = v->straggling_tables;
    t.step_zeta_stragg(1, 1) = 100.0f;
    for (int k = 0; k <= 4; ++k) {
        t.zeta_stragg(1, 1, k, 1) = 0.5f + 0.1f * k;
        t.schu2_stragg(1, 1, k, 1) = 0.9f;
        t.sdelta2_stragg(1, 1, k, 1) = 0.01f * k;
    }
    EXPECT_NEAR(STRAGG2(*v, v->iong, 260.0f, 0.3f, 1, 1), bohr * (0.8f * 0.8f * 0.9f + 0.03f), 1e-5);
    // Beyond the tables: the last step.
    EXPECT_NEAR(STRAGG2(*v, v->iong, 5000.0f, 0.3f, 1, 1), bohr * (0.9f * 0.9f * 0.9f + 0.04f), 1e-5);
}

}  // namespace
}  // namespace vlk
