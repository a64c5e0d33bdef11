#include "depth/resonance_grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "depth/resonance_xsec.h"

namespace vlk {
namespace {

constexpr int kLevels = ResonanceAverageGrid::kHighestLevel - ResonanceAverageGrid::kLowestLevel + 1;
// Nodes reach this many spreads past the table's last energy (the average is constant
// beyond about 4.85).
constexpr double kPastTable = 8.0;

template <class T>
std::vector<T> copy_of(std::span<const T> a, std::size_t n) {
    return std::vector<T>(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(n, a.size())));
}

template <class T>
bool same_start(std::span<const T> a, const std::vector<T>& b) {
    return a.size() >= b.size() && std::equal(b.begin(), b.end(), a.begin());
}

double level_spread(int k) { return std::exp2(static_cast<double>(k) / ResonanceAverageGrid::kLevelsPerOctave); }

// Four-point Lagrange weights at u (0 <= u < 1) of the nodes at -1, 0, 1 and 2.
std::array<double, 4> cubic_weights(double u) {
    return {-u * (u - 1.0) * (u - 2.0) / 6.0, (u + 1.0) * (u - 1.0) * (u - 2.0) / 2.0,
            -(u + 1.0) * u * (u - 2.0) / 2.0, (u + 1.0) * u * (u - 1.0) / 6.0};
}

// Node steps are powers of two, so that a node's energy i h is exact in single precision
// (the sum at it takes it as it is) and the levels of one octave share their nodes'
// energies: the largest power of two within 1/kNodesPerSpread of the level's spread.
double node_step(float s) {
    return std::exp2(std::floor(std::log2(static_cast<double>(s) / ResonanceAverageGrid::kNodesPerSpread)));
}

// Nodes up to 2^24 steps: their energies stay exact in single precision.
constexpr long kMostNodes = (1L << 24) - 1;

}  // namespace

struct ResonanceAverageGrid::Level {
    float s = 0;     // the level's spread, keV
    double h = 0;    // its node step, keV (node_step)
    long last = 0;   // its last node
    mutable std::vector<std::atomic<float*>> blocks;
    Level(int k, double e_limit) : s(static_cast<float>(level_spread(k))), h(node_step(s)) {
        // Capped before the conversion: an energy limit of no set-up (a fitted beam energy
        // far out) takes the most nodes.
        const double nodes = (e_limit + kPastTable * static_cast<double>(s)) / h;
        if (!(nodes >= 0.0)) {
            last = 1;
        } else {
            last = nodes < static_cast<double>(kMostNodes - 1) ? static_cast<long>(nodes) + 1 : kMostNodes;
        }
        blocks = std::vector<std::atomic<float*>>(static_cast<std::size_t>(last / kBlock + 1));
    }
    ~Level() {
        for (std::atomic<float*>& b : blocks) delete[] b.load(std::memory_order_relaxed);
    }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
};

ResonanceAverageGrid::ResonanceAverageGrid(const XsecTableView& t) : levels_(kLevels) {
    const auto n = static_cast<std::size_t>(std::max(t.n, 0)) + 1;
    x_ = copy_of(t.x, n);
    y_ = copy_of(t.y, n);
    yint_ = copy_of(t.yint, n);
    index_ = copy_of(t.index, static_cast<std::size_t>(std::max(t.top, 0)) + 1);
    view_ = t;
    view_.x = x_;
    view_.y = y_;
    view_.yint = yint_;
    view_.index = index_;
    const float last_x = t.n >= 1 ? x_[static_cast<std::size_t>(t.n)] : 0.0f;
    e_limit_ = std::min(last_x, static_cast<float>(t.top) * t.step);
}

ResonanceAverageGrid::~ResonanceAverageGrid() {
    for (std::atomic<Level*>& l : levels_) delete l.load(std::memory_order_relaxed);
}

bool ResonanceAverageGrid::serves(const XsecTableView& t) const {
    return t.n == view_.n && t.step == view_.step && t.top == view_.top && t.ratio == view_.ratio &&
           same_start(t.x, x_) && same_start(t.y, y_) && same_start(t.yint, yint_);
}

const ResonanceAverageGrid::Level& ResonanceAverageGrid::level(int k) const {
    std::atomic<Level*>& slot = levels_[static_cast<std::size_t>(k - kLowestLevel)];
    Level* l = slot.load(std::memory_order_acquire);
    if (l != nullptr) return *l;
    auto made = std::make_unique<Level>(k, static_cast<double>(e_limit_));
    if (slot.compare_exchange_strong(l, made.get(), std::memory_order_acq_rel)) return *made.release();
    return *l;  // another thread's, the same
}

const float* ResonanceAverageGrid::block(const Level& l, long b) const {
    std::atomic<float*>& slot = l.blocks[static_cast<std::size_t>(b)];
    const float* p = slot.load(std::memory_order_acquire);
    if (p != nullptr) return p;
    auto filled = std::make_unique<float[]>(kBlock);
    for (long j = 0; j < kBlock; ++j)
        filled[static_cast<std::size_t>(j)] =
            gaussian_resonance_average(static_cast<float>(static_cast<double>(b * kBlock + j) * l.h), l.s, view_);
    float* expected = nullptr;
    if (slot.compare_exchange_strong(expected, filled.get(), std::memory_order_acq_rel)) return filled.release();
    return expected;  // another thread's, the same values
}

float ResonanceAverageGrid::average(float e, float s) const {
    // Levels k - 1 .. k + 2 around s, nodes i - 1 .. i + 2 around e on each.
    if (!(s > 0.0f) || !(e >= 0.0f)) return gaussian_resonance_average(e, s, view_);
    const double lambda = std::log2(static_cast<double>(s)) * kLevelsPerOctave;
    const double kf = std::floor(lambda);
    if (!(kf - 1.0 >= kLowestLevel && kf + 2.0 <= kHighestLevel)) return gaussian_resonance_average(e, s, view_);
    const int k = static_cast<int>(kf);
    const std::array<double, 4> across = cubic_weights(lambda - kf);
    double sum = 0;
    double h = 0;  // the step of the weights along, as the last level's
    long i = 0;
    std::array<double, 4> along{};
    for (int a = 0; a < 4; ++a) {
        const Level& l = level(k - 1 + a);
        if (l.h != h) {
            h = l.h;
            const double t = static_cast<double>(e) / h;
            const double fi = std::floor(t);
            if (!(fi - 1.0 >= 0.0 && fi + 2.0 <= static_cast<double>(l.last))) return gaussian_resonance_average(e, s, view_);
            i = static_cast<long>(fi);
            along = cubic_weights(t - fi);
        } else if (i + 2 > l.last) {
            return gaussian_resonance_average(e, s, view_);
        }
        // Nodes i - 1 .. i + 2, from one block or across two.
        const long first = i - 1;
        const float* lo = block(l, first / kBlock);
        const float* hi = (first + 3) / kBlock == first / kBlock ? lo : block(l, (first + 3) / kBlock);
        double v = 0;
        for (long b = 0; b < 4; ++b) {
            const long n = first + b;
            const float* p = n / kBlock == first / kBlock ? lo : hi;
            v += along[static_cast<std::size_t>(b)] * static_cast<double>(p[n % kBlock]);
        }
        sum += across[static_cast<std::size_t>(a)] * v;
    }
    return static_cast<float>(sum);
}

const ResonanceAverageGrid& resonance_grid_of(ResonanceGridHandle& h, const XsecTableView& t) {
    if (!h.grid || !h.grid->serves(t)) h.grid = std::make_shared<const ResonanceAverageGrid>(t);
    return *h.grid;
}

}  // namespace vlk
