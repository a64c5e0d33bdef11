// The grid of a resonance scan's Gaussian average against the bin sums it stands for, on a
// Breit-Wigner resonance tabulated as a measured one would be (dense over the peak, sparse in
// the wings), and its sharing between threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "depth/resonance_grid.h"
#include "depth/resonance_xsec.h"

namespace vlk {
namespace {

// A Breit-Wigner line of width 0.1 keV and peak 100 mb/sr at 991.9 keV, tabulated at 0.02 keV
// over the peak and ever more sparsely away from it, with the running integral and start
// index the table builder makes (flat below the first point).
struct BreitWigner {
    std::vector<float> x{0.0f}, y{0.0f}, yint{0.0f};
    std::vector<int> index;
    XsecTableView view;
    static constexpr float kPeak = 100.0f, kCentre = 991.9f, kWidth = 0.1f;
    static float value(float e) {
        const float d = (e - kCentre) / (kWidth / 2.0f);
        return kPeak / (1.0f + d * d);
    }
    BreitWigner() {
        std::vector<float> es = {900, 950, 980, 985, 988, 990, 991};
        for (float e = 991.4f; e < 992.41f; e += 0.02f) es.push_back(e);
        for (float e : {993.0f, 994.0f, 996.0f, 1000.0f, 1010.0f, 1050.0f, 1100.0f}) es.push_back(e);
        for (float e : es) {
            x.push_back(e);
            y.push_back(value(e));
        }
        rebuild();
    }
    // The running integral and start index of the points, and the view on them.
    void rebuild() {
        yint.assign(1, 0.0f);
        yint.push_back(x[1] * y[1]);
        for (std::size_t i = 2; i < x.size(); ++i) yint.push_back(yint[i - 1] + (x[i] - x[i - 1]) * (y[i] + y[i - 1]) / 2);
        const float step = 1.0f;
        const int top = 2000;
        index.clear();
        for (int j = 0; j <= top; ++j) {
            int i = 0;
            while (i + 1 < static_cast<int>(x.size()) && x[static_cast<std::size_t>(i) + 1] <= static_cast<float>(j) * step) ++i;
            index.push_back(i);
        }
        view = {x, y, yint, index, static_cast<int>(x.size()) - 1, step, top, false};
    }
};

// A smooth table: a broad bump of 20 mb/sr (standard deviation 5 keV) at 1000 keV on a floor
// of 1 mb/sr, tabulated every 0.1 keV.
struct Bump : BreitWigner {
    Bump() {
        x.assign(1, 0.0f);
        y.assign(1, 0.0f);
        yint.assign(1, 0.0f);
        for (float e = 900.0f; e <= 1100.0f; e += 0.1f) {
            x.push_back(e);
            y.push_back(1.0f + 20.0f * std::exp(-(e - 1000.0f) * (e - 1000.0f) / 50.0f));
        }
        rebuild();
    }
};

float level_spread(int k) { return static_cast<float>(std::exp2(k / 32.0)); }

TEST(ResonanceGrid, NodesGiveTheBinSumsAndSmoothTablesTheirValuesBetween) {
    static_assert(ResonanceAverageGrid::kLevelsPerOctave == 32 && ResonanceAverageGrid::kNodesPerSpread == 32);
    const BreitWigner line;
    const ResonanceAverageGrid grid(line.view);
    // On a node the interpolation weights are 1, 0, 0, 0: the sum itself, whatever the
    // resonance does between nodes.
    for (int k : {-40, -10, 0, 25, 60}) {
        const float s = level_spread(k);
        const double h = std::exp2(std::floor(std::log2(static_cast<double>(s) / 32.0)));  // a power of two
        for (long i = static_cast<long>(985.0 / h); i < static_cast<long>(1000.0 / h); i += 7) {
            const float e = static_cast<float>(static_cast<double>(i) * h);
            const float direct = gaussian_resonance_average(e, s, line.view);
            ASSERT_NEAR(grid.average(e, s), direct, 1e-5f * (1.0f + direct)) << "s " << s << " e " << e;
        }
    }
    // Between nodes: a table that varies slowly against the spread is read as closely as the
    // sums are taken themselves. (Near 1000 keV a bin of 0.04 keV takes its mean from two
    // running integrals near 1000 mb/sr keV, each good to 6e-5: the sum of the bins scatters
    // by a few 1e-4 mb/sr about its value.)
    const Bump bump;
    const ResonanceAverageGrid smooth(bump.view);
    for (float s : {0.4247f, 1.0f, 2.3f, 6.0f})
        for (float e = 960.0f; e < 1040.0f; e += 0.0371f)
            ASSERT_NEAR(smooth.average(e, s), gaussian_resonance_average(e, s, bump.view), 1e-3f) << "s " << s << " e " << e;
    // Outside the levels and below the second node the sums are taken directly.
    for (auto [e, s] : {std::pair{991.9f, 0.05f}, {991.9f, 300.0f}, {0.001f, 1.0f}, {991.9f, 0.0f}, {-1.0f, 1.0f}})
        EXPECT_EQ(grid.average(e, s), gaussian_resonance_average(e, s, line.view)) << "s " << s << " e " << e;
}

// A scan point's yield is the sum over depth slabs of their mean cross sections: the sharp
// line read from the grid gives the sums of the bins to a few hundred thousandths of the
// peak, although single averages differ by more (the 101 bins are wider than the line at
// large spreads, and their sum ripples as the line moves across a bin: the grid does not
// follow the ripple, and the slabs average it out).
TEST(ResonanceGrid, ScanYieldsAreTheBinSumsYields) {
    const BreitWigner line;
    const ResonanceAverageGrid grid(line.view);
    double worst = 0, peak = 0;
    for (float e0 = 985.0f; e0 <= 1015.0f; e0 += 0.5f) {
        // 450 slabs of 0.03 keV, the spread growing from the beam's 0.4247 keV with depth.
        double direct = 0, read = 0;
        float w_direct = -1, w_read = -1;
        for (int j = 0; j < 450; ++j) {
            const float e1 = e0 - 0.03f * static_cast<float>(j), e2 = e1 - 0.03f;
            const float s1 = std::sqrt(0.18f + 0.01f * static_cast<float>(j)), s2 = std::sqrt(0.18f + 0.01f * static_cast<float>(j + 1));
            const float c = j < 150 ? 0.1f : 0.03f;
            direct += c * RESONANCE_NRP(line.view.n, e1, e2, s1, s2, w_direct, StragglingShape::kGaussian, 0.4247f, e0, line.view);
            read += c * RESONANCE_NRP(line.view.n, e1, e2, s1, s2, w_read, StragglingShape::kGaussian, 0.4247f, e0, line.view,
                                      nullptr, &grid);
        }
        peak = std::max(peak, direct);
        worst = std::max(worst, std::fabs(read - direct));
    }
    EXPECT_LT(worst, 5e-5 * peak);
}

// A grid serves the table it was made from and no other: a moved point takes a new grid.
TEST(ResonanceGrid, AChangedTableTakesANewGrid) {
    BreitWigner line;
    ResonanceGridHandle handle;
    const ResonanceAverageGrid* first = &resonance_grid_of(handle, line.view);
    EXPECT_EQ(&resonance_grid_of(handle, line.view), first);
    const BreitWigner copy;
    EXPECT_EQ(&resonance_grid_of(handle, copy.view), first) << "the same values elsewhere in memory";
    line.y[20] *= 1.0001f;
    line.rebuild();
    const ResonanceAverageGrid& moved = resonance_grid_of(handle, line.view);
    EXPECT_NE(&moved, first);
    EXPECT_EQ(moved.average(992.0f, 0.5f), gaussian_resonance_average(992.0f, 0.5f, line.view));
}

}  // namespace
}  // namespace vlk
