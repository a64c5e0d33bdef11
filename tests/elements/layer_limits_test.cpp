/*
 * Checks that LIMIT2 raises a negative molecule fraction to zero, rescales a layer's fractions to
 * sum to one, and does so without console output.
 */
#include "elements/layer_limits.h"

#include <gtest/gtest.h>

#include "support/sample_setup.h"

namespace vlk {
namespace {

using testing::SampleState;

TEST(LIMIT2, ClampsTheMoleculeAndNormalisesItsLayer) {
    // Row one: -0.1 becomes 0, then 0.2 and 0.3 are divided by their sum 0.5. An all-zero layer
    // has no sum to divide by and gets equal shares.
    struct Case {
        int imol;
        float c[3];
        float expected[3];
    } cases[] = {
        {2, {0.2f, -0.1f, 0.3f}, {0.4f, 0, 0.6f}},
        {1, {0, 0, 0}, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f}},
        {3, {1, 1, 2}, {0.25f, 0.25f, 0.5f}},
    };
    for (const Case& c : cases) {
        SampleState s(3, 3);
        // Molecule indices in atconc start at 1, those of the case arrays at 0.
        for (int i = 1; i <= 3; ++i) s.v.sample_layer.atconc(i, 4) = c.c[i - 1];
        s.v.sample_layer.fvol_sphere(4) = 7;  // untouched without inclusions
        LIMIT2(s.v, c.imol, 4);
        for (int i = 1; i <= 3; ++i)
            EXPECT_FLOAT_EQ(s.v.sample_layer.atconc(i, 4), c.expected[i - 1]) << c.imol << i;
        EXPECT_EQ(s.v.sample_layer.fvol_sphere(4), 7.0f);
        EXPECT_TRUE(s.console().empty());
    }
}

}  // namespace
}  // namespace vlk
