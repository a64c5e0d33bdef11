#include "toolbox/exp_floats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vlk {
namespace {

// Distance of f from `exact`, in units of the last place of the float nearest it (2^-149
// below the normal floats).
double ulps_between(float f, double exact) {
    int ex = 0;
    std::frexp(exact, &ex);
    const double ulp = std::ldexp(1.0, std::max(ex - 24, -149));
    return std::fabs(static_cast<double>(f) - exact) / ulp;
}

// The same from the exact e^x, for which the double exponential stands: its own error is
// some 2^-29 of a float's last place.
double ulps_from_exact(float f, float x) { return ulps_between(f, std::exp(static_cast<double>(x))); }

// Every 61st float pattern from -104 to 89 (every 1999th in the sanitizers' slower build):
// a prime stride that walks all through the mantissas of the normal range, the subnormal
// results and the overflow. Over all 2.2e9 floats of that range the largest error is 0.87
// of a unit in the last place and 0.8 % of the results are not the nearest float.
TEST(ExpFloats, WithinOneUnitInTheLastPlaceOfTheExactExponential) {
#if defined(NDEBUG)
    constexpr std::uint64_t kStride = 61;
#else
    constexpr std::uint64_t kStride = 1999;
#endif
    double worst = 0;
    float worst_x = 0;
    long not_nearest = 0, n = 0;
    for (std::uint64_t b = 0; b < 0x100000000ull; b += kStride) {
        const float x = std::bit_cast<float>(static_cast<std::uint32_t>(b));
        if (!(x >= -104.0f && x <= 89.0f)) continue;
        const float f = exp_float(x);
        const double e = std::exp(static_cast<double>(x));
        if (e > std::numeric_limits<float>::max()) {
            ASSERT_EQ(f, std::numeric_limits<float>::infinity()) << x;
            continue;
        }
        ++n;
        if (f != static_cast<float>(e)) ++not_nearest;
        const double d = ulps_from_exact(f, x);
        if (d > worst) {
            worst = d;
            worst_x = x;
        }
    }
    EXPECT_LT(worst, 0.9) << "at " << worst_x;
    EXPECT_GT(n, 2000000000L / static_cast<long>(kStride));
    EXPECT_LT(not_nearest * 100, n) << "more than one in a hundred not the nearest float";
}

// Values known without the C library (the exact exponential to twelve digits), the ends of
// the range and what lies beyond them.
TEST(ExpFloats, KnownValuesLimitsAndSpecialArguments) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Near {
        float x;
        double exact;
    };
    const Near near[] = {
        {1.0f, 2.71828182846},
        {-1.0f, 0.367879441171},
        {-0.5f, 0.606530659713},  // the Gaussian one sigma from its centre
        {-4.5f, 0.0111089965382},  // three sigmas
        {10.0f, 22026.4657948},
        {-20.0f, 2.06115362244e-9},
        {50.0f, 5.18470552859e21},
        {-80.0f, 1.80485138785e-35},
        {0x1.62e43p-1f, 2.00000000381},       // the float nearest ln 2
        {0x1.62e42ep+6f, 3.40279853741e38},   // the largest float whose e^x is finite
        {-0x1.5d58ap+6f, 1.17549070561e-38},  // just below the normal floats
        {-100.0f, 3.72007597602e-44},         // a subnormal result
    };
    for (const Near& c : near) EXPECT_LT(ulps_between(exp_float(c.x), c.exact), 0.9) << "x " << c.x;
    struct Exact {
        float x;
        float want;
    };
    const Exact exact[] = {
        {0.0f, 1.0f},
        {-0.0f, 1.0f},
        {1e-30f, 1.0f},
        {-1e-30f, 1.0f},
        {0x1.62e43p+6f, inf},  // the next float above the last finite one
        {89.0f, inf},
        {1e30f, inf},
        {inf, inf},
        {-0x1.9d1dap+6f, std::numeric_limits<float>::denorm_min()},  // e^x = 0.99999 of it
        {-103.9f, std::numeric_limits<float>::denorm_min()},
        {-104.0f, 0.0f},  // below half the smallest subnormal
        {-200.0f, 0.0f},
        {-1e30f, 0.0f},
        {-inf, 0.0f},
    };
    for (const Exact& c : exact) EXPECT_EQ(exp_float(c.x), c.want) << "x " << c.x;
    EXPECT_TRUE(std::isnan(exp_float(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(exp_float(-std::numeric_limits<float>::quiet_NaN())));
}

// Every vector width the machine has gives exp_float's very floats, in runs of every
// length up to 40 (the vector loops' bodies and their masked last vectors), in place or
// not, with the special arguments mixed into vectors of ordinary ones. (Over all 2.2e9
// floats from -104 to 89 the widths of this machine agreed to the bit.)
TEST(ExpFloats, EveryVectorWidthGivesTheOneByOneFloatsBitForBit) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> x = {-0.0f,  0.0f,  -1.5f,   88.0f, 88.8f, -88.0f, -103.5f, -104.0f, -inf,
                            inf,    nan,   1e-45f,  -1e-45f, -87.9f, 87.9f, -0.25f,  3.0f};
    // Gaussian exponents -(i/2)^2 / (2 sigma^2) for a few widths, as the kernels take them.
    for (const float sigma : {0.3f, 1.7f, 12.0f})
        for (int i = 0; i < 200; ++i) {
            const float h = static_cast<float>(i) / 2.0f;
            x.push_back(-(h * h) / (2.0f * sigma * sigma));
        }
    for (std::uint32_t b = 0x3f000000u; x.size() < 4000; b += 0x0badf1u) x.push_back(std::bit_cast<float>(b) * -40.0f);
    const auto n = static_cast<int>(x.size());
    for (ExpLanes w : {ExpLanes::scalar, ExpLanes::avx2, ExpLanes::avx512}) {
        if (!exp_lanes_available(w)) continue;
        std::vector<float> y(x.size()), in_place = x;
        for (int i = 0, len = 1; i < n; i += len, len = len % 40 + 1) {
            const int m = std::min(len, n - i);
            exp_floats_on(w, x.data() + i, y.data() + i, m);
            exp_floats_on(w, in_place.data() + i, in_place.data() + i, m);
        }
        long differ = 0;
        for (std::size_t k = 0; k < x.size(); ++k) {
            const std::uint32_t want = std::bit_cast<std::uint32_t>(exp_float(x[k]));
            if (std::bit_cast<std::uint32_t>(y[k]) != want || std::bit_cast<std::uint32_t>(in_place[k]) != want) {
                if (differ++ == 0) ADD_FAILURE() << "width " << static_cast<int>(w) << ", first at x " << x[k];
            }
        }
        EXPECT_EQ(differ, 0) << "width " << static_cast<int>(w);
    }
    // The run form takes the widest of them.
    std::vector<float> y(x.size());
    exp_floats(x.data(), y.data(), n);
    for (std::size_t k = 0; k < x.size(); ++k)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(y[k]), std::bit_cast<std::uint32_t>(exp_float(x[k]))) << x[k];
}

}  // namespace
}  // namespace vlk
