#include "toolbox/exp_floats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace vlk {
namespace {

std::uint32_t bits_of(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Every float of magnitude below 88 for the unit in use, every third for the other unit
// (31 and 93 times fewer under the sanitizers' slower build), in runs of every length
// up to 40: each vector unit of the machine gives the very bits of std::exp.
TEST(ExpFloats, VectorUnitsEqualStdExpBitForBit) {
#if defined(NDEBUG)
    constexpr std::uint64_t kScale = 1;
#else
    constexpr std::uint64_t kScale = 31;
#endif
    std::vector<float> x(1 << 16), y(x.size()), want(x.size());
    for (ExpUnit u : {ExpUnit::avx2, ExpUnit::avx512}) {
        if (!exp_unit_available(u)) continue;
        const std::uint64_t stride = (u == exp_unit_in_use() ? 1 : 3) * kScale;
        long mismatches = 0;
        std::uint32_t first_bad = 0;
        std::size_t filled = 0;
        auto flush = [&]() {
            for (std::size_t i = 0, len = 1; i < filled; i += len, len = len % 40 + 1)
                exp_floats_on(u, x.data() + i, y.data() + i, static_cast<int>(std::min(len, filled - i)));
            exp_floats_scalar(x.data(), want.data(), static_cast<int>(filled));
            for (std::size_t i = 0; i < filled; ++i) {
                if (bits_of(y[i]) != bits_of(want[i]) && mismatches++ == 0) first_bad = bits_of(x[i]);
            }
            filled = 0;
        };
        for (std::uint64_t b = 0; b < 0x100000000ull; b += stride) {
            float f;
            const auto b32 = static_cast<std::uint32_t>(b);
            std::memcpy(&f, &b32, sizeof f);
            if (!(std::fabs(f) < 88.0f)) continue;
            x[filled++] = f;
            if (filled == x.size()) flush();
        }
        flush();
        EXPECT_EQ(mismatches, 0) << "unit " << static_cast<int>(u) << ", first at bit pattern " << std::hex
                                 << first_bad;
    }
    // A machine with AVX-512 uses it (the check at first use found it equal as well).
    if (exp_unit_available(ExpUnit::avx512)) {
        EXPECT_EQ(exp_unit_in_use(), ExpUnit::avx512);
    }
}

// The arguments the vector lanes leave to std::exp, mixed into blocks with ordinary ones,
// and runs whose length is not a multiple of eight; the output may overwrite the input.
TEST(ExpFloats, OutOfRangeArgumentsAndRaggedRuns) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> base = {-0.0f, 0.0f, -1.5f, 88.0f,  88.8f,  -88.0f,   -103.5f, -104.0f, -inf,
                                     inf,   nan,  1e-45f, -1e-45f, -87.9f, 87.9f, -0.25f, 3.0f};
    for (ExpUnit u : {ExpUnit::scalar, ExpUnit::avx2, ExpUnit::avx512}) {
        if (!exp_unit_available(u)) continue;
        for (int n = 0; n <= static_cast<int>(base.size()); ++n) {
            std::vector<float> y(base.begin(), base.begin() + n);
            exp_floats_on(u, y.data(), y.data(), n);
            for (int i = 0; i < n; ++i) {
                const auto k = static_cast<std::size_t>(i);
                const float want = std::exp(base[k]);
                const std::string at = "unit " + std::to_string(static_cast<int>(u)) + " n " + std::to_string(n) +
                                       " i " + std::to_string(i);
                if (std::isnan(want)) {
                    EXPECT_TRUE(std::isnan(y[k])) << at;
                } else {
                    EXPECT_EQ(bits_of(y[k]), bits_of(want)) << at;
                }
            }
        }
    }
}

}  // namespace
}  // namespace vlk
