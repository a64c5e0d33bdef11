// The ZBL electronic stopping formulas against published stopping values (two independent
// public implementations of the ZBL 2000 formulas agree on them to 3e-4), and the corners
// of the formulas: thresholds, the switch points of the kernels, the low-velocity exponents.
#include "physics/zbl_stopping.h"

#include <gtest/gtest.h>

#include <cmath>

#include "elements/data_files.h"
#include "support/sample_setup.h"

namespace vlk {
namespace {

using testing::make_sample;

const FArray<float, 2>& shipped_stopc() {
    static const FArray<float, 2> table = [] {
        auto v = make_sample({.ngeom = 1, .nels = 1, .nelstot_final = 1, .nmols = 0});
        load_stopc(*v);
        return v->installation.stopc;
    }();
    return table;
}

// eV/(1e15 at/cm2) at the beam energy, ZBL 2000.
TEST(ZBL2000, PublishedStoppingValues) {
    struct Case {
        int z1;
        float m1;
        int z2;
        float e;
        float expected;
    } cases[] = {
        {2, 4.0026f, 14, 2000.0f, 48.63f},
        {2, 4.0026f, 79, 2000.0f, 110.00f},
        {1, 1.00783f, 14, 1000.0f, 8.306f},
    };
    for (const Case& c : cases) {
        const float s = zbl00_electronic(c.e, c.z1, c.m1, c.z2, shipped_stopc());
        EXPECT_NEAR(s / c.expected, 1.0f, 1e-3f) << c.z1 << " in " << c.z2 << ": " << s;
    }
}

// Below the normal-velocity range the heavy-ion forms scale the stopping at a reference energy
// by a power of the energy; the power depends on the ion and the target. Two energies of that
// range give it back as the slope of ln S against ln E.
TEST(ZBL, LowVelocityExponentsOfHeavyIons) {
    auto v = make_sample({.ngeom = 1, .nels = 1, .nelstot_final = 1, .nmols = 0});
    load_stopc(*v);
    const auto& stopc = v->installation.stopc;
    struct Case {
        int z1;
        int z2;
        bool zbl2000;
        float power;
    } cases[] = {
        {6, 6, false, 0.2625f},  {18, 14, false, 0.35f}, {19, 14, false, 0.5f},  {8, 79, false, 0.5f},
        {3, 79, true, 0.55f},    {8, 6, true, 0.375f},   {17, 14, true, 0.375f}, {18, 14, true, 0.47f},
    };
    for (const Case& c : cases) {
        const float m1 = 2.0f * static_cast<float>(c.z1);
        // pscoef.dat coefficients and Fermi velocity of the target, screening factor 1.
        DATAIN(*v, v->iong, c.z2, 0.0f, 1);
        Zbl90Coefficients a{};
        for (int k = 1; k <= 8; ++k) a[static_cast<std::size_t>(k - 1)] = v->stopping_set.mcoeff(1, 1, 1, k);
        const float vf = v->sample_element.vfermi(1);
        auto s = [&](float e) {
            return c.zbl2000 ? zbl00_heavy(e, c.z1, m1, c.z2, stopc) : zbl90_heavy(e, c.z1, m1, a, c.z2, vf, 1.0f);
        };
        // 0.001 and 0.002 keV/amu lie deep in the low-velocity range for every case.
        const float e1 = 0.001f * m1, e2 = 0.002f * m1;
        const float slope = std::log(s(e2) / s(e1)) / std::log(2.0f);
        // The 2000 correction factor is linear in energy below 10 keV/amu: nearly constant here.
        EXPECT_NEAR(slope, c.power, 2e-3f) << c.z1 << " in " << c.z2 << (c.zbl2000 ? " (2000)" : " (1990)");
    }
}

// The proton kernels: continuous where the low-energy factor starts, 0 at energy 0; the
// 2000 kernel takes its high-energy form only above 10000 keV/amu; the helium forms below
// 1 keV/amu are the kernel at 1 keV/amu times sqrt(E).
TEST(ZBL, KernelSwitchPoints) {
    auto v = make_sample({.ngeom = 1, .nels = 1, .nelstot_final = 1, .nmols = 0});
    load_stopc(*v);
    const auto& stopc = v->installation.stopc;
    DATAIN(*v, v->iong, 14, 0.0f, 1);
    Zbl90Coefficients a{};
    for (int k = 1; k <= 8; ++k) a[static_cast<std::size_t>(k - 1)] = v->stopping_set.mcoeff(1, 1, 1, k);

    EXPECT_NEAR(zbl90_proton(24.999f, a, 14) / zbl90_proton(25.0f, a, 14), 1.0f, 1e-4f);
    EXPECT_EQ(zbl90_proton(0.0f, a, 14), 0.0f);
    // Carbon and nitrogen targets: exponents 0.25 and 0.45 below 25 keV/amu.
    DATAIN(*v, v->iong, 6, 0.0f, 1);
    Zbl90Coefficients c{};
    for (int k = 1; k <= 8; ++k) c[static_cast<std::size_t>(k - 1)] = v->stopping_set.mcoeff(1, 1, 1, k);
    EXPECT_NEAR(zbl90_proton(12.5f, c, 6) / zbl90_proton(25.0f, c, 6), std::pow(0.5f, 0.25f), 1e-5f);
    EXPECT_NEAR(zbl90_proton(12.5f, c, 7) / zbl90_proton(25.0f, c, 7), std::pow(0.5f, 0.45f), 1e-5f);

    EXPECT_NEAR(zbl00_proton_kernel(10000.0f, 14, stopc) / zbl00_proton_kernel(10000.01f, 14, stopc), 1.0f, 2e-2f);
    const float y = std::log(10000.0f) / 10000.0f;
    const float high = stopc(14, 17) + stopc(14, 18) * y + stopc(14, 19) * y * y + stopc(14, 20) / y;
    EXPECT_NE(zbl00_proton_kernel(10000.0f, 14, stopc), high);
    EXPECT_NEAR(zbl00_proton_kernel(10000.0f * (1 + 1e-6f), 14, stopc) / high, 1.0f, 1e-4f);

    const float at1 = zbl90_helium(4.0f, 4.0f, a, 14);
    EXPECT_NEAR(zbl90_helium(2.0f, 4.0f, a, 14), at1 * std::sqrt(0.5f), 1e-5f * at1);
    EXPECT_EQ(zbl90_helium(0.0f, 4.0f, a, 14), 0.0f);
    EXPECT_EQ(zbl00_electronic(1000.0f, 0, 1.0f, 14, stopc), 0.0f);
    EXPECT_EQ(zbl00_proton(0.0f, 1.0f, 14, stopc), 0.0f);
    // Elements without coefficients (the neutron pseudo-element, Z = 0) give 0, not NaN.
    const Zbl90Coefficients none{};
    EXPECT_EQ(zbl90_helium(2000.0f, 4.0f, none, 0), 0.0f);
    EXPECT_EQ(zbl90_heavy(2000.0f, 6, 12.0f, none, 0, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(zbl90_heavy(2000.0f, 6, 12.0f, a, 14, 0.0f, 1.0f), 0.0f);
    for (int z1 : {1, 2, 6}) EXPECT_EQ(zbl00_electronic(2000.0f, z1, 2.0f * z1, 0, stopc), 0.0f) << z1;
}

// The routines on the shared state dispatch by the leg's ion and read its element.
TEST(ZBL, StateRoutinesAgreeWithTheKernels) {
    auto v = make_sample({.ngeom = 1, .nels = 1, .nelstot_final = 1, .nmols = 0});
    load_stopc(*v);
    v->sample_element.z2(1) = 79;
    DATAIN(*v, v->iong, 79, 0.0f, 1);
    v->geometry_setup.z1(1, 2) = 2;
    v->geometry_setup.m1(1, 2) = 4.0026f;
    float s = 0;
    ZBL00_SE(*v, s, 1, 2000.0f, 2);
    EXPECT_NEAR(s / 110.00f, 1.0f, 1e-3f);
    float h = 0;
    HESTOP00(*v, h, 1, 2000.0f, 2);
    EXPECT_EQ(s, h);
    ZBL_SE(*v, s, 1, 2000.0f, 2);
    NHESTOP(*v, h, 1, 2000.0f, 2);
    EXPECT_EQ(s, h);
    // The 1990 helium stopping of gold is close to the 2000 value (the models differ by a few %).
    EXPECT_NEAR(s / 110.0f, 1.0f, 0.05f);
    v->geometry_setup.z1(1, 2) = 0;
    ZBL_SE(*v, s, 1, 2000.0f, 2);
    EXPECT_EQ(s, 0.0f);
}

}  // namespace
}  // namespace vlk
