// Threads that read one grid of a resonance average at once (the spectrum threads, the
// annealing's replicas and the chain share it) fill its nodes in any order and race to
// publish them: every thread must read what one thread alone reads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "depth/resonance_grid.h"
#include "depth/resonance_xsec.h"

namespace vlk {
namespace {

TEST(ResonanceGridThreads, ThreadsReadingOneGridReadWhatOneThreadReads) {
    // A triangle of 100 mb/sr, 0.1 keV wide at its foot, at 992 keV on a floor of 0.1 mb/sr.
    const std::vector<float> x{0.0f, 900.0f, 991.95f, 992.0f, 992.05f, 1100.0f};
    const std::vector<float> y{0.0f, 0.1f, 0.1f, 100.0f, 0.1f, 0.1f};
    std::vector<float> yint{0.0f, x[1] * y[1]};
    for (std::size_t i = 2; i < x.size(); ++i) yint.push_back(yint[i - 1] + (x[i] - x[i - 1]) * (y[i] + y[i - 1]) / 2);
    const int top = 1200;
    std::vector<int> index;
    for (int j = 0; j <= top; ++j) {
        int i = 0;
        while (i + 1 < static_cast<int>(x.size()) && x[static_cast<std::size_t>(i) + 1] <= static_cast<float>(j)) ++i;
        index.push_back(i);
    }
    const XsecTableView t{x, y, yint, index, static_cast<int>(x.size()) - 1, 1.0f, top, false};
    std::vector<std::pair<float, float>> points;
    for (int k = 0; k < 120; ++k) points.emplace_back(988.0f + 0.07f * static_cast<float>(k), 0.45f + 0.004f * static_cast<float>(k));

    const ResonanceAverageGrid alone(t);
    std::vector<float> expected;
    for (auto [e, s] : points) expected.push_back(alone.average(e, s));

    const ResonanceAverageGrid shared(t);
    constexpr int kThreads = 4;
    std::vector<std::vector<float>> read(kThreads);
    std::vector<std::thread> threads;
    for (int n = 0; n < kThreads; ++n)
        threads.emplace_back([&, n] {
            // Each thread starts at its own point, so that they meet on half-filled levels.
            for (std::size_t k = 0; k < points.size(); ++k) {
                const auto [e, s] = points[(k + static_cast<std::size_t>(n) * 30) % points.size()];
                read[static_cast<std::size_t>(n)].push_back(shared.average(e, s));
            }
        });
    for (std::thread& th : threads) th.join();
    for (int n = 0; n < kThreads; ++n)
        for (std::size_t k = 0; k < points.size(); ++k)
            EXPECT_EQ(read[static_cast<std::size_t>(n)][k], expected[(k + static_cast<std::size_t>(n) * 30) % points.size()])
                << "thread " << n << " point " << k;
}

}  // namespace
}  // namespace vlk
