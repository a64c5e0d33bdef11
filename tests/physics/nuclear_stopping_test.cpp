// The ZBL universal nuclear stopping and the effective-charge correction from a charge-state
// file.
#include "physics/nuclear_stopping.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/zbl_stopping.h"
#include "stopping_fixture.h"

namespace vlk {
namespace {

using testing::ScratchDir;
using testing::StoppingSample;

// The reduced energy at which the two forms of the reduced nuclear stopping meet is 30; the
// two forms agree there to about 0.3 %. A neutron, or a target without charge, gives 0.
TEST(ZBL_SN, FormsMeetAtReducedEnergy30AndNeutralParticlesGiveZero) {
    const int z1 = 2, z2 = 14;
    const float m1 = 4.0f, m2 = 28.0f;
    const float d = (m1 + m2) * (std::pow(2.0f, 0.23f) + std::pow(14.0f, 0.23f));
    const float e30 = 30.0f * static_cast<float>(z1 * z2) * d / (32.53f * m2);  // keV at eps = 30
    const float below = zbl_nuclear(e30 * 0.9999f, z1, m1, z2, m2);
    const float above = zbl_nuclear(e30 * 1.0001f, z1, m1, z2, m2);
    EXPECT_NEAR(below / above, 1.0f, 1.5e-2f);
    EXPECT_NE(below, above);
    // The high-energy form: ln(eps)/(2 eps) times 8.462 Z1 Z2 M1 / D.
    const float eps = 32.53f * m2 * (2.0f * e30) / (z1 * z2 * d);
    EXPECT_NEAR(zbl_nuclear(2.0f * e30, z1, m1, z2, m2), 8.462f * z1 * z2 * m1 * std::log(eps) / (2 * eps) / d, 1e-5f);
    EXPECT_EQ(zbl_nuclear(1000.0f, 0, 1.0f, z2, m2), 0.0f);
    EXPECT_EQ(zbl_nuclear(1000.0f, z1, m1, 0, 1.0f), 0.0f);
    EXPECT_EQ(zbl_nuclear(0.0f, z1, m1, z2, m2), 0.0f);
}

// For protons the model's effective charge is 1: the corrected value is the table value times
// q^2, at the grid points whose loss below the beam energy lies within the file's losses.
TEST(EFFECTIVE_CHARGE_CORR, ProtonTableScaledOnlyWhereTheFileCoversTheLoss) {
    StoppingSample s({{14, 28.086f}}, 1, 1.008f, StoppingModel::kZbl2000, 100, 20.0f);
    ScratchDir dir("charge");
    // Losses 500..1000 keV below 2000 keV: grid energies 1000..1500 keV, points 50..75.
    s.v.geometry_setup.charge_state_file(1, 1) = dir.write("q.dat", "500 0.5\n1000 0.5\n").string();
    for (int k = 0; k <= 100; ++k) s.v.stopping_set.nnstop(1, k, 1, 1) = 10.0f + k;
    EFFECTIVE_CHARGE_CORR(s.v, 1, 1);
    for (int k = 0; k <= 100; ++k) {
        const float expected = (k >= 50 && k <= 75) ? 0.25f * (10.0f + k) : 10.0f + k;
        EXPECT_FLOAT_EQ(s.table(1, k), expected) << k;
    }
    // A missing file changes nothing.
    s.v.geometry_setup.charge_state_file(1, 1) = (dir.path() / "none.dat").string();
    EFFECTIVE_CHARGE_CORR(s.v, 1, 1);
    EXPECT_FLOAT_EQ(s.table(1, 60), 0.25f * 70.0f);
}

// A file that gives the ZBL model's own helium effective charge leaves a model-2 table
// unchanged. The outside module's tables (model 4) carry a charge of their own, fitted apart
// for light (Z2 <= 14) and heavier targets, so the same file changes silicon and copper apart.
TEST(EFFECTIVE_CHARGE_CORR, ModelOwnChargeLeavesHeliumTableUnchanged) {
    ScratchDir dir("charge");
    // One loss point per grid point (loss 2000 - 20 k, k = 1..99), so q is exact there.
    std::string text;
    for (int k = 99; k >= 1; --k) {
        const float e = 20.0f * static_cast<float>(k);
        const float q = 2.0f * std::sqrt(zbl_helium_charge_fraction(e / 4.0026f));
        text += std::to_string(2000.0f - e) + " " + std::to_string(q) + "\n";
    }
    const std::string file = dir.write("q.dat", text).string();
    for (const StoppingModel model : {StoppingModel::kZbl2000, StoppingModel::kGenerator}) {
        StoppingSample s({{14, 28.086f}, {29, 63.546f}}, 2, 4.0026f, model, 100, 20.0f);
        s.v.geometry_setup.charge_state_file(1, 1) = file;
        for (int k = 0; k <= 100; ++k)
            for (int el = 1; el <= 2; ++el) s.v.stopping_set.nnstop(el, k, 1, 1) = 1.0f;
        EFFECTIVE_CHARGE_CORR(s.v, 1, 1);
        EFFECTIVE_CHARGE_CORR(s.v, 2, 1);
        for (int k : {5, 40, 90}) {
            if (model == StoppingModel::kZbl2000) {
                EXPECT_NEAR(s.table(1, k), 1.0f, 2e-5f) << k;
                EXPECT_NEAR(s.table(2, k), 1.0f, 2e-5f) << k;
            } else {
                EXPECT_GT(std::fabs(s.table(1, k) - s.table(2, k)), 1e-3f) << k;
            }
        }
        EXPECT_EQ(s.table(1, 0), 1.0f);
        EXPECT_EQ(s.table(1, 100), 1.0f);  // loss 0 lies below the file's first loss
    }
}

}  // namespace
}  // namespace vlk
