#include "toolbox/exp_floats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace vlk {
namespace {

std::uint32_t bits_of(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Every float of magnitude below 88 (every third pattern under the sanitizers' slower
// build): the vector path gives the very bits of std::exp.
TEST(ExpFloats, VectorPathEqualsStdExpBitForBit) {
    std::vector<float> x(1 << 16), y(x.size()), want(x.size());
    float probe = 0;
    if (!exp_floats_vector(&probe, &probe, 1)) GTEST_SKIP() << "no AVX2 and FMA on this machine";
#if defined(NDEBUG)
    constexpr std::uint64_t kStride = 1;
#else
    constexpr std::uint64_t kStride = 3;
#endif
    long mismatches = 0;
    std::uint32_t first_bad = 0;
    std::size_t filled = 0;
    auto flush = [&]() {
        exp_floats_vector(x.data(), y.data(), static_cast<int>(filled));
        exp_floats_scalar(x.data(), want.data(), static_cast<int>(filled));
        for (std::size_t i = 0; i < filled; ++i) {
            if (bits_of(y[i]) != bits_of(want[i])) {
                if (mismatches++ == 0) first_bad = bits_of(x[i]);
            }
        }
        filled = 0;
    };
    for (std::uint64_t b = 0; b < 0x100000000ull; b += kStride) {
        float f;
        const auto b32 = static_cast<std::uint32_t>(b);
        std::memcpy(&f, &b32, sizeof f);
        if (!(std::fabs(f) < 88.0f)) continue;
        x[filled++] = f;
        if (filled == x.size()) flush();
    }
    flush();
    EXPECT_EQ(mismatches, 0) << "first at bit pattern " << std::hex << first_bad;
    EXPECT_TRUE(exp_floats_vector_in_use());
}

// The arguments the vector lanes leave to std::exp, mixed into blocks with ordinary ones,
// and runs whose length is not a multiple of eight; the output may overwrite the input.
TEST(ExpFloats, OutOfRangeArgumentsAndRaggedRuns) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> base = {-0.0f, 0.0f, -1.5f, 88.0f,  88.8f,  -88.0f,   -103.5f, -104.0f, -inf,
                                     inf,   nan,  1e-45f, -1e-45f, -87.9f, 87.9f, -0.25f, 3.0f};
    for (int n = 0; n <= static_cast<int>(base.size()); ++n) {
        std::vector<float> y(base.begin(), base.begin() + n);
        exp_floats(y.data(), y.data(), n);
        for (int i = 0; i < n; ++i) {
            const float want = std::exp(base[static_cast<std::size_t>(i)]);
            if (std::isnan(want)) EXPECT_TRUE(std::isnan(y[static_cast<std::size_t>(i)])) << "n " << n << " i " << i;
            else EXPECT_EQ(bits_of(y[static_cast<std::size_t>(i)]), bits_of(want)) << "n " << n << " i " << i;
        }
    }
}

}  // namespace
}  // namespace vlk
