#include "dscatt/ds_bins.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolbox/constants.h"
#include "toolbox/numerics.h"

namespace vlk {

namespace {

// Counts of the bins between 0 keV and energy e: the whole bins below e and the share of
// the bin holding it (the counts spread evenly over each bin). `prefix` holds the whole
// bins' running sums, prefix[b] = bins 1..b.
double counts_below(std::span<const double> prefix, std::span<const float> bins, double width, double e) {
    if (!(e > 0.0)) return 0.0;
    const double x = e / width;
    const auto n = static_cast<double>(bins.size());
    if (!(x < n)) return prefix[bins.size()];
    const auto b = static_cast<std::size_t>(x);
    return prefix[b] + (x - static_cast<double>(b)) * static_cast<double>(bins[b]);
}

// The widest reach of the kernels, in bins.
constexpr int kMaxReach = 400;

// Standard deviation, in bins of `width`, of the resolution at energy e: the detector's width
// times a factor falling from 3 at 0 keV to 1 at the beam energy e0 and beyond.
float fold_sigma(float e, float e0, float fwhm, float slope, float width) {
    const float phi = 3.0f - 2.0f * std::clamp(e0 > 0.0f ? e / e0 : 1.0f, 0.0f, 1.0f);
    return std::max(phi * (fwhm + slope * e) / kFwhmPerSigma, 0.0f) / width;
}

}  // namespace

float ds_fold_sigma(const Vlkcom& v, int g, float e) {
    const FArray<float, 2>& p = v.geo_params.exp_par;
    return fold_sigma(e, p(exp_slot::kBeamEnergy, g), p(exp_slot::kFwhm, g), p(exp_slot::kFwhmSlope, g), 1.0f);
}

void fold_ds_bins(const Vlkcom& v, int g, float width, std::span<const float> in, std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.0f);
    const FArray<float, 2>& p = v.geo_params.exp_par;
    const float e0 = p(exp_slot::kBeamEnergy, g);
    const float fwhm = p(exp_slot::kFwhm, g), slope = p(exp_slot::kFwhmSlope, g);
    const int n = static_cast<int>(in.size());
    // Kernel weights of target bins k = 0..reach away, kept while the width stays.
    float weights[kMaxReach + 1];
    float sigma_done = -1.0f;
    int reach = 0;
    for (int b = 0; b < n; ++b) {
        const float y = in[static_cast<std::size_t>(b)];
        if (!(y > 0.0f)) continue;
        const float e = (static_cast<float>(b) + 0.5f) * width;
        // In bins; the width moves by less than 1 % of itself before the kernel is made anew.
        const float sigma = fold_sigma(e, e0, fwhm, slope, width);
        if (sigma_done < 0.0f || std::fabs(sigma - sigma_done) > 0.01f * sigma_done) {
            sigma_done = sigma;
            reach = count_at_most(4.0f * sigma, kMaxReach - 1) + 1;
            if (sigma < 0.05f) {
                reach = 0;
                weights[0] = 1.0f;
            } else {
                const double s = std::sqrt(2.0) * static_cast<double>(sigma);
                double sum = 0;
                for (int k = 0; k <= reach; ++k) {
                    const double lo = k == 0 ? -0.5 : static_cast<double>(k) - 0.5;
                    const double wk = 0.5 * (std::erf((static_cast<double>(k) + 0.5) / s) - std::erf(lo / s));
                    weights[k] = static_cast<float>(wk);
                    sum += k == 0 ? wk : 2.0 * wk;
                }
                // The tails beyond the reach go to the kernel's body: the fold keeps the counts.
                for (int k = 0; k <= reach; ++k) weights[k] = static_cast<float>(weights[k] / sum);
            }
        }
        const int lo = std::max(b - reach, 0), hi = std::min(b + reach, n - 1);
        for (int t = lo; t <= hi; ++t) out[static_cast<std::size_t>(t)] += y * weights[std::abs(t - b)];
    }
}

void ds_bins_to_channels(const Vlkcom& v, int g, float width, std::span<const float> bins, std::span<float> counts) {
    const GeometrySetup& gs = v.geometry_setup;
    const FArray<float, 2>& p = v.geo_params.exp_par;
    const int f = gs.summing_factor(g);
    const int skip = f > 1 ? gs.head_time_channels(g) : 0;
    const double gain = static_cast<double>(p(exp_slot::kGain, g)) / f;
    const double quad = static_cast<double>(p(exp_slot::kQuadratic, g)) / (static_cast<double>(f) * f);
    const double offset = p(exp_slot::kOffset, g);
    // The running sums of the bins, made once per spectrum (the bins are a few thousand).
    std::vector<double> prefix(bins.size() + 1, 0.0);
    for (std::size_t b = 0; b < bins.size(); ++b) prefix[b + 1] = prefix[b] + static_cast<double>(bins[b]);
    const double w = width;
    auto edge = [&](int c) {
        const double x = c;
        return (quad * x + gain) * x + offset;
    };
    const int n = static_cast<int>(counts.size());
    for (int c = 1; c <= n; ++c) {
        double s = 0;
        const int first = c == 1 ? 1 + skip : f * (c - 1) + 1;
        for (int k = first; k <= f * c; ++k) {
            // A calibration that turns back has its channel's ends the other way round.
            s += std::fabs(counts_below(prefix, bins, w, edge(k)) - counts_below(prefix, bins, w, edge(k - 1)));
        }
        counts[static_cast<std::size_t>(c - 1)] = static_cast<float>(s);
    }
}

}  // namespace vlk
