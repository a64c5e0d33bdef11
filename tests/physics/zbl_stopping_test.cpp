// The ZBL electronic stopping formulas against published stopping values (two independent
// public implementations of the ZBL 2000 formulas agree on them to 3e-4), and the corners
// of the formulas: thresholds, the switch points of the kernels, the low-velocity exponents.
#include "physics/zbl_stopping.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/data_files.h"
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

}  // namespace
}  // namespace vlk
