// The block stepping of exit paths gives every lane what a lone scalar path gives, on
// whatever vector unit it runs, including energies off the grid at both ends and NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "depth/exit_paths.h"

namespace vlk {
namespace {

// Three materials on a grid of 2.1 keV, 300 entries alternating between them.
SlabStopping irregular_tables(int points) {
    SlabStopping s;
    s.points = points;
    s.origin[1] = 0.0f;
    s.step[1] = 2.1f;
    s.classes = 3;
    s.table.resize(3 * 2 * static_cast<std::size_t>(points));
    for (std::size_t k = 0; k < s.table.size(); ++k) s.table[k] = 20.0f + 60.0f * std::sin(0.37f * static_cast<float>(k));
    s.slab_class.resize(301);
    s.exit_loss.resize(301);
    for (std::size_t j = 0; j < 301; ++j) {
        s.slab_class[j] = static_cast<int>((j / 7) % 3);
        s.exit_loss[j] = 0.02f + 0.001f * static_cast<float>(j % 13);
    }
    return s;
}

const char* unit_name(ExitUnit u) {
    return u == ExitUnit::scalar ? "scalar" : u == ExitUnit::avx2 ? "avx2" : "avx512";
}

// Every unit the processor has, on a grid wider than the 16-lane table window and on one
// narrower (101 and 20 points); paths far apart on the grid within one vector, lanes past
// the end of the block, and one to three rows stepped together.
TEST(ExitPaths, BlocksMatchLoneScalarPaths) {
    for (ExitUnit u : {ExitUnit::scalar, ExitUnit::avx2, ExitUnit::avx512}) {
        if (!exit_unit_available(u)) continue;
        for (int points : {101, 20}) {
            const SlabStopping s = irregular_tables(points);
            for (int p0 : {3, 40, 171}) {
                for (int n : {1, 7, 8, 17, 64, kExitBlock}) {
                    if (p0 + n - 1 > 300) continue;
                    std::vector<std::vector<float>> block(3, std::vector<float>(static_cast<std::size_t>(n)));
                    for (int w = 0; w < 3; ++w) {
                        std::vector<float>& b = block[static_cast<std::size_t>(w)];
                        const float scale = 1.0f - 0.2f * static_cast<float>(w);  // rows apart on the grid
                        for (int l = 0; l < n; ++l)
                            b[static_cast<std::size_t>(l)] = (230.0f - 1.3f * static_cast<float>(l)) * scale;
                        b[0] = 1e6f;  // above the grid
                        if (n > 3) b[3] = -5.0f;  // below it
                        if (n > 5) b[5] = std::numeric_limits<float>::quiet_NaN();
                        if (n > 9) b[9] = std::numeric_limits<float>::infinity();
                        if (n > 12) b[12] = 1e30f;  // beyond the integer range on the grid
                        if (n > 40) b[40] = 500.0f;  // far above its neighbours
                    }
                    for (int nrows : {1, 3}) {
                        std::vector<std::vector<float>> stepped = block, lone = block;
                        float* rows[3] = {stepped[0].data(), stepped[1].data(), stepped[2].data()};
                        exit_paths_on(u, s, p0, n, rows, nrows);
                        for (int w = 0; w < nrows; ++w) {
                            std::vector<float>& want = lone[static_cast<std::size_t>(w)];
                            for (int l = 0; l < n; ++l)
                                exit_paths_scalar(s, p0 + l, 1, &want[static_cast<std::size_t>(l)]);
                            // Bitwise: NaN lanes stay NaN, the others agree to the last bit.
                            const std::vector<float>& got = stepped[static_cast<std::size_t>(w)];
                            EXPECT_EQ(std::memcmp(got.data(), want.data(), want.size() * sizeof(float)), 0)
                                << unit_name(u) << " points " << points << " p0 " << p0 << " n " << n << " row " << w
                                << " of " << nrows;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace vlk
