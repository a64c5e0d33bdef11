// Effective atomic number of a mixture against the power-law sums worked out directly.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "datamodel/vlkcom.h"
#include "physics/mixture_z.h"

namespace vlk {
namespace {

// With exponents 23/15 and 15/23 cancelling, a single element at fraction 1 gives back its own Z.
// The sum is not divided by the total fraction, and an empty or all-zero mixture returns 0.
double power_sum(const std::vector<int>& z, const std::vector<float>& c) {
    double s = 0;
    for (std::size_t i = 0; i < z.size(); ++i) s += c[i] * std::pow(static_cast<double>(z[i]), 23.0 / 15.0);
    return s > 0 ? std::pow(s, 15.0 / 23.0) : 0.0;
}

TEST(ZEQ, PureElementsMixturesAndNothing) {
    struct Case {
        std::vector<int> z;
        std::vector<float> c;
        double expected;
    };
    // Worked by hand for Z 14 and 8 at one half each: (0.5 * 57.2 + 0.5 * 24.3)^(15/23) = 11.22.
    // With quarters the sum halves, so the result falls to about 7.14.
    const Case cases[] = {
        {{79, 14}, {1.0f, 0.0f}, 79.0},
        {{14, 8}, {0.5f, 0.5f}, 11.22},           // SiO-like half and half
        {{14, 8}, {1.0f / 3, 2.0f / 3}, power_sum({14, 8}, {1.0f / 3, 2.0f / 3})},
        {{14, 8}, {0.25f, 0.25f}, power_sum({14, 8}, {0.25f, 0.25f})},  // not renormalised
        {{14, 8}, {0.0f, 0.0f}, 0.0},
    };
    for (const Case& k : cases) {
        Vlkcom v;
        v.sizing.nels = static_cast<int>(k.z.size());
        v.sample_element.z2.allocate("z2", v.sizing.nels);
        for (int i = 1; i <= v.sizing.nels; ++i) v.sample_element.z2(i) = k.z[static_cast<std::size_t>(i - 1)];
        EXPECT_NEAR(ZEQ(v, k.c), k.expected, 0.01) << k.z[0] << " " << k.c[0];
    }
    // No element count or Z table is set here, and the result must be exactly 0.
    Vlkcom none;
    EXPECT_EQ(ZEQ(none, {}), 0.0f);
}

}  // namespace
}  // namespace vlk
