#include "depth/resonance_xsec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "depth/gamma_density.h"
#include "depth/resonance_grid.h"
#include "toolbox/constants.h"
#include "toolbox/romberg.h"
#include "toolbox/numerics.h"

namespace vlk {
namespace {

// Gamma bins: at most 500 + 1, widened by at most 200 on each side by the beam spread.
constexpr int kGammaBinsMax = 500;
constexpr int kFoldMax = 200;
constexpr int kFoldedSize = kGammaBinsMax + 1 + 2 * kFoldMax;
// Range of the energy loss, in straggling standard deviations, on either side of its mean.
constexpr float kGammaRange = 4.291932f;
// The gamma density is followed up to where it falls below this.
constexpr float kGammaTail = 1e-5f;
constexpr float kMinLoss = 1e-4f;
// Width of the interval mean used where the gamma part has no spread and there is no beam
// spread either, keV.
constexpr float kNarrowWidth = 0.01f;

float last_value(const XsecTableView& t) { return t.y[static_cast<std::size_t>(t.n)]; }

}  // namespace

float gaussian_resonance_average(float e, float s, const XsecTableView& t) {
    if (!(s > 0.0f)) return INTERP_SIGMA(e, t, 0.0f);
    const float h = kResonanceRange * s / static_cast<float>(kResonanceBins);
    std::array<float, kResonanceBins + 1> q{};
    gaussian_bin_weights(h, s, kResonanceBins, q.data());
    float num = q[0] * INTERP_SIGMA(e, t, h);
    float den = q[0];
    for (int b = 1; b <= kResonanceBins; ++b) {
        const float fb = static_cast<float>(b) * h;
        const float w = q[static_cast<std::size_t>(b)];
        num += w * (INTERP_SIGMA(e + fb, t, h) + INTERP_SIGMA(e - fb, t, h));
        den += 2.0f * w;
    }
    return num / den;
}

namespace {

// Probabilities of the energy-loss bins l = 0 .. n (centre U + l W, W < 0) of a gamma
// distribution of shape alpha and rate beta, normalised as described in gamma_average.
void gamma_bins(float u, float w, int n, float alpha, float beta, float* pi) {
    float total = 0;
    for (int l = 0; l <= n; ++l) {
        const float t = std::max(u + static_cast<float>(l) * w, 0.0f);
        const float lo = std::max(t - std::fabs(w) / 2.0f, 0.0f);
        const float hi = t + std::fabs(w) / 2.0f;
        float step = (hi - lo) / 555.0f;
        float p = 0;
        ROMBERG(lo, hi, 1e-6f, step, GAMMA_DIST, alpha, beta, p);
        pi[l] = p;
        total += p;
    }
    if (!(total > 0.0f)) return;
    if (total < 0.999999f && alpha < 1.0f) {
        pi[n] += 1.0f - total;  // the missing probability sits at the smallest losses
    } else if (total > 1.000001f || total < 0.999999f) {
        for (int l = 0; l <= n; ++l) pi[l] /= total;
    }
}

float gamma_average(float e, float s, float sb, float e0, const XsecTableView& t, NrpFault* fault) {
    auto fail = [&](NrpFault f) {
        if (fault != nullptr && *fault == NrpFault::none) *fault = f;
        return 0.0f;
    };
    float sigma = s;
    if (sb > 0.0f) {
        if (sigma < sb) return fail(NrpFault::spread_below_beam);
        sigma = std::sqrt(sigma * sigma - sb * sb);
    }
    if (!(sigma > 0.0f)) return INTERP_SIGMA(e, t, sb > 0.0f ? sb : kNarrowWidth);
    float p = e0 - e;
    if (p < 0.0f) return fail(NrpFault::energy_above_beam);
    p = std::max(p, kMinLoss);
    const float alpha = (p / sigma) * (p / sigma);
    const float beta = p / (sigma * sigma);

    // The bins across the loss distribution, decided before any conversion: a spread far
    // beyond the loss (a fitted width of no set-up) takes the most bins.
    const int n = std::min(count_at_most(100.0f * sigma / p, kGammaBinsMax) + 100, kGammaBinsMax);
    float u = p + kGammaRange * sigma;
    for (int guard = 0; guard < 200 && GAMMA_DIST(u, alpha, beta) > kGammaTail; ++guard) u *= 1.2f;
    const float lo_end = std::max(p - kGammaRange * sigma, 0.0f);
    const float w = (lo_end - u) / static_cast<float>(n);
    const float aw = std::fabs(w);

    std::array<float, kGammaBinsMax + 1> pi{};
    gamma_bins(u, w, n, alpha, beta, pi.data());

    // Fold with the beam spread: bins -c .. n + c, stored from index kFoldMax - c.
    int c = 0;
    std::array<float, kFoldedSize> folded{};
    float* f = folded.data() + kFoldMax;  // f[l] is bin l
    if (sb > 0.0f && 3.0f * kResonanceRange * sb > aw) {
        c = std::min(count_at_most(kResonanceRange * sb / aw, kFoldMax) + 1, kFoldMax);
        std::array<float, kFoldMax + 1> q{};
        gaussian_bin_weights(aw, sb, c, q.data());
        float sum = q[0];
        for (int b = 1; b <= c; ++b) sum += 2.0f * q[static_cast<std::size_t>(b)];
        for (int b = 0; b <= c; ++b) q[static_cast<std::size_t>(b)] /= sum;
        for (int l = 0; l <= n; ++l)
            for (int k = -c; k <= c; ++k) f[l + k] += pi[static_cast<std::size_t>(l)] * q[static_cast<std::size_t>(std::abs(k))];
    } else {
        for (int l = 0; l <= n; ++l) f[l] = pi[static_cast<std::size_t>(l)];
    }
    float result = 0;
    for (int l = -c; l <= n + c; ++l) {
        if (f[l] == 0.0f) continue;
        result += f[l] * INTERP_SIGMA(e0 - (u + static_cast<float>(l) * w), t, w);
    }
    return result;
}

}  // namespace

NrpFaultLines NRP_FAULT_LINES(NrpFault f) {
    const char* first = f == NrpFault::spread_below_beam
                            ? "Something is wrong in resonance_nrp; sigma is smaller than beam energy spread"
                            : "Something is wrong in resonance_nrp; energy larger than maximum energy";
    return {first, "Will ignore this energy and continue to next value"};
}

namespace {

// The exponent of the Gaussian at the k-th half-bin point.
float weight_exponent(int k, float h, float s) {
    const float x = static_cast<float>(k) * h / 2.0f;
    return -(x * x) / (2.0f * s * s);
}

std::uint32_t float_bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// std::exp at the exponents of the averaging's weights. With h = kResonanceRange s /
// kResonanceBins the exponent of point k is -(k kResonanceRange / 100)^2 / 2 whatever s, up
// to the rounding of single precision: a few units in the last place about its value at
// s = 1. The values of std::exp over kUlps units on either side are computed once; any
// other exponent (other bins, other points, NaN) takes std::exp itself, so a weight is the
// same to the bit either way.
class AveragingExp {
public:
    static const AveragingExp& get() {
        static const AveragingExp table;
        return table;
    }
    float operator()(int k, float a) const {
        if (k >= kPoints) return std::exp(a);
        const std::int64_t d = static_cast<std::int64_t>(float_bits(a)) -
                              static_cast<std::int64_t>(centre_[static_cast<std::size_t>(k)]);
        if (d < -kUlps || d > kUlps) return std::exp(a);
        return value_[static_cast<std::size_t>(k)][static_cast<std::size_t>(d + kUlps)];
    }

private:
    static constexpr int kPoints = 2 * kResonanceBins + 2;
    static constexpr int kUlps = 16;
    AveragingExp() {
        const float h = kResonanceRange * 1.0f / static_cast<float>(kResonanceBins);
        for (int k = 0; k < kPoints; ++k) {
            const std::uint32_t c = float_bits(weight_exponent(k, h, 1.0f));
            centre_[static_cast<std::size_t>(k)] = c;
            for (int d = -kUlps; d <= kUlps; ++d)
                value_[static_cast<std::size_t>(k)][static_cast<std::size_t>(d + kUlps)] =
                    std::exp(std::bit_cast<float>(c + static_cast<std::uint32_t>(d)));
        }
    }
    std::array<std::uint32_t, kPoints> centre_{};
    std::array<std::array<float, 2 * kUlps + 1>, kPoints> value_{};
};

}  // namespace

void gaussian_bin_weights(float h, float s, int nbins, float* q) {
    const float norm = h / (kSqrt2Pi * s);
    const AveragingExp& exp_of = AveragingExp::get();
    auto g = [&](int k) { return exp_of(k, weight_exponent(k, h, s)); };
    // Neighbouring bins share the density at their common edge: each is evaluated once.
    float edge = g(1);
    q[0] = (2.0f / 3.0f * g(0) + 1.0f / 3.0f * edge) * norm;
    for (int b = 1; b <= nbins; ++b) {
        const float below = edge;
        edge = g(2 * b + 1);
        q[b] = (2.0f / 3.0f * g(2 * b) + (below + edge) / 6.0f) * norm;
    }
}

float INTERP_SIGMA(float e, const XsecTableView& t, float h) {
    const float half = std::fabs(h) / 2.0f;
    const float lo = std::max(e - half, 0.0f);
    const float hi = std::max(e + half, 0.0f);
    if (hi == 0.0f || t.n < 1) return 0.0f;
    if (lo >= t.x[static_cast<std::size_t>(t.n)]) return last_value(t);
    const float top = static_cast<float>(t.top) * t.step;
    if (hi > top) return last_value(t);
    return interval_mean(t, lo, hi);
}

float RESONANCE_NRP_SINGLE(float e, float s, StragglingShape shape, float sb, float e0, const XsecTableView& t,
                           NrpFault* fault, const ResonanceAverageGrid* grid) {
    if (shape == StragglingShape::kGaussian) return grid != nullptr ? grid->average(e, s) : gaussian_resonance_average(e, s, t);
    if (shape == StragglingShape::kGamma) return gamma_average(e, s, sb, e0, t, fault);
    return 0.0f;
}

float RESONANCE_NRP(int n, float e1, float e2, float s1, float s2, float& w, StragglingShape shape, float sb, float e0,
                    const XsecTableView& t, NrpFault* fault, const ResonanceAverageGrid* grid) {
    const float de = e1 - e2;
    auto spread = [&](float u) { return de != 0.0f ? s1 + (u - e1) * (s1 - s2) / de : (s1 + s2) / 2.0f; };
    auto single = [&](float u, float s) { return RESONANCE_NRP_SINGLE(u, s, shape, sb, e0, t, fault, grid); };
    float top = e1;
    float c_top = w >= 0.0f ? w : single(e1, s1);
    const float c_first = c_top;
    double integral = 0;
    // One Simpson panel from the current top down to bottom (bottom is the slab's end when
    // last is set, so it takes the bottom spread exactly).
    auto panel = [&](float bottom, bool last) {
        const float mid = (top + bottom) / 2.0f;
        const float c_mid = single(mid, last && de == 0.0f ? (s1 + s2) / 2.0f : spread(mid));
        const float c_bot = single(bottom, last ? s2 : spread(bottom));
        integral += static_cast<double>(top - bottom) * (c_top + 4.0f * c_mid + c_bot) / 6.0;
        top = bottom;
        c_top = c_bot;
    };
    // The table's energies strictly inside (e2, e1), from the top down. They rise with k, so
    // these are the run that ends below the first of the n points at or above e1: found by
    // bisection rather than by looking at all n points for each slab.
    const float* const x = t.x.data();
    int k = static_cast<int>(std::lower_bound(x + 1, x + n + 1, e1) - x) - 1;
    for (; k >= 1 && e2 < x[k]; --k) panel(x[k], false);
    panel(e2, true);
    w = c_top;
    if (de == 0.0f) return c_first;
    return static_cast<float>(integral / static_cast<double>(de));
}

}  // namespace vlk
