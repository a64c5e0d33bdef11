// The calibration of a compressed spectrum: the energy of a channel is that of its upper
// end, and compressed channel x sums full-scale channels a(x-1)+1 .. ax, so it ends where
// full-scale channel ax ends and begins where channel a(x-1) ends.
#include <gtest/gtest.h>

#include <cmath>

#include "datamodel/calibration_scale.h"

namespace vlk {
namespace {

double energy(const float c[4], double x) { return ((c[3] * x + c[2]) * x + c[1]) * x + c[0]; }

TEST(CalibrationScale, CompressedChannelsEndWhereTheirLastChannelEnds) {
    struct Case {
        float a;
        float c[4];  // offset, gain, quadratic, cubic
    };
    const Case cases[] = {
        {4, {10, 2, 0, 0}}, {2, {10, 2, 0, 0}}, {2, {-15, 3.5f, 0.001f, 0}}, {3, {40, 1.5f, 2e-4f, 0}},
        {8, {100, 1.25f, -2e-4f, 3e-8f}}, {1, {10, 2, 0.001f, 1e-7f}},
    };
    Vlkcom v;
    v.geometry_setup.xcmprfct.allocate("xcmprfct", 1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.a);
        v.geometry_setup.xcmprfct(1) = k.a;
        float d[4], back[4];
        CHANGE_X_SCALE(v, 1, true, k.c[0], k.c[1], k.c[2], k.c[3], d[0], d[1], d[2], d[3]);
        for (double x : {1.0, 17.0, 250.0}) {
            const double tol = 1e-4 * (1 + std::abs(energy(k.c, k.a * x)));
            EXPECT_NEAR(energy(d, x), energy(k.c, k.a * x), tol);
            EXPECT_NEAR(energy(d, x - 1), energy(k.c, k.a * (x - 1)), tol);
        }
        // A calibration of the compressed channels (a fitted one, say) taken back to the
        // channels of the file is the calibration they started from.
        CHANGE_X_SCALE(v, 1, false, d[0], d[1], d[2], d[3], back[0], back[1], back[2], back[3]);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(back[i], k.c[i], 1e-6 * std::abs(k.c[i])) << i;
    }
    // The worked numbers: a = 4, (10, 2) becomes (10, 8); a = 1 copies.
    v.geometry_setup.xcmprfct(1) = 4;
    float d0, d1, d2, d3;
    CHANGE_X_SCALE(v, 1, true, 10, 2, 0, 0, d0, d1, d2, d3);
    EXPECT_FLOAT_EQ(d0, 10);
    EXPECT_FLOAT_EQ(d1, 8);
    EXPECT_FLOAT_EQ(d2, 0);
    EXPECT_FLOAT_EQ(d3, 0);
}

// The compression is that of the spectrum handed over, whatever spectrum the state is on.
TEST(CalibrationScale, TakesTheCompressionOfTheSpectrumHandedOver) {
    Vlkcom v;
    v.geometry_setup.xcmprfct.allocate("xcmprfct", 3);
    v.geometry_setup.xcmprfct(1) = 1;
    v.geometry_setup.xcmprfct(2) = 4;
    v.geometry_setup.xcmprfct(3) = 2;
    ASSERT_EQ(v.iong, 0);  // no spectrum chosen
    float d0, d1, d2, d3;
    CHANGE_X_SCALE(v, 2, true, 10, 2, 0, 0, d0, d1, d2, d3);
    EXPECT_FLOAT_EQ(d0, 10);  // a = 4
    EXPECT_FLOAT_EQ(d1, 8);
    CHANGE_X_SCALE(v, 3, true, 10, 2, 0.5f, 0, d0, d1, d2, d3);
    EXPECT_FLOAT_EQ(d0, 10);  // a = 2: 10 + 2 (2x) + 0.5 (2x)^2 = 10 + 4x + 2x^2
    EXPECT_FLOAT_EQ(d1, 4);
    EXPECT_FLOAT_EQ(d2, 2);
}

}  // namespace
}  // namespace vlk
