// The pulse-pair pile-up models. The time windows depend on the channels and the pulse
// shape only, not on the counts: the summed loss window of every pair of channels is
// tabulated once per calculation, and the iterations on the count rate weight it; the gain
// windows (one per pair and channel, too many to keep) are taken pair by pair from the
// edge times of the pair, each edge evaluated once.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "conditioning/fast_exp.h"
#include "conditioning/lld.h"
#include "conditioning/molodtsov_table.h"
#include "conditioning/pileup_models.h"
#include "conditioning/pulse_windows.h"
#include "toolbox/format.h"
#include "toolbox/numerics.h"

namespace vlk {

namespace {

// A console and log line assembled from pieces written without a line end.
class ProgressLine {
public:
    explicit ProgressLine(Vlkcom& v) : v_(v) {}
    ~ProgressLine() { flush(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    void piece(const std::string& s) { pending_ += s; }
    void line(const std::string& s) {
        v_.platform->message(pending_ + s);
        pending_.clear();
    }
    void flush() {
        if (!pending_.empty()) v_.platform->message(pending_);
        pending_.clear();
    }

private:
    Vlkcom& v_;
    std::string pending_;
};

// The summed loss windows of every pair of channels: (i, j) at (i - 1) n + j - 1.
struct LossTable {
    int n = 0;
    std::vector<float> loss;
    float& L(int i, int j) {
        return loss[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(n) +
                    static_cast<std::size_t>(j - 1)];
    }
};

// The windows [t1(k), t2(k)] of one ordered pair of pulses (a first, b second) over a
// range of channels k, from the edge times of the pair when the calibration is linear (the
// lower edge of channel k is then the upper edge of channel k - 1, so each edge is
// evaluated once), else channel by channel from the window functions. An empty window is
// t1 = t2. The loops of the linear case are written as selects, free of branches, so that
// they vectorise.
class PairWindowRange {
public:
    PairWindowRange(Vlkcom& v, const PileupWork& w, MolodtsovTable* mol, int n)
        : v_(v), w_(w), mol_(mol), E_(v.scratch_buffers.pileup_energy),
          h_(v.geo_params.exp_par(exp_slot::kGain, v.iong) / 2.0f),
          linear_(v.geo_params.exp_par(exp_slot::kQuadratic, v.iong) == 0.0f),
          t1_(static_cast<std::size_t>(2 * n + 2)), t2_(t1_.size()), edge_(t1_.size()) {
        upper_.resize(t1_.size());
        upper_[0] = E_(1) - h_;
        for (int e = 1; e <= 2 * n; ++e) upper_[static_cast<std::size_t>(e)] = E_(e) + h_;
    }

    // Fills the windows of channels k0..k1 (1 <= k0, k1 <= 2n).
    void fill(int a, int b, int k0, int k1) {
        if (mol_) {
            molodtsov(a, b, k0, k1);
        } else {
            parabolic(a, b, k0, k1);
        }
    }
    float t1(int k) const { return t1_[static_cast<std::size_t>(k)]; }
    // The windows as arrays indexed by channel.
    const float* t1s() const { return t1_.data(); }
    const float* t2s() const { return t2_.data(); }

private:
    VLK_WIDE_LOOPS void parabolic(int a, int b, int k0, int k1) {
        const float ea = E_(a), eb = E_(b);
        const float tp = w_.t_peak;
        if (ea <= 0.0f || eb <= 0.0f) {
            for (int k = k0; k <= k1; ++k) set(k, 0.0f, 0.0f);
            return;
        }
        const float e = (ea + eb) / (ea * eb);
        const float s = ea + eb;
        if (!linear_) {
            for (int k = k0; k <= k1; ++k) {
                const float c = s - E_(k);
                if (c + h_ < 0.0f) {
                    set(k, 0.0f, 0.0f);
                    continue;
                }
                const float t1 = c - h_ <= 0.0f ? 0.0f : tp * std::sqrt((c - h_) * e);
                set(k, t1, tp * std::sqrt((c + h_) * e));
            }
            return;
        }
        // Separation at which the summed peak falls to edge u: tp sqrt((s - u) e).
        const float* __restrict u = upper_.data();
        float* __restrict edge = edge_.data();
        for (int q = k0 - 1; q <= k1; ++q) {
            const float c = s - u[q];
            const float t = tp * std::sqrt(c * e);
            edge[q] = c <= 0.0f ? 0.0f : t;
        }
        float* __restrict t1 = t1_.data();
        float* __restrict t2 = t2_.data();
        for (int k = k0; k <= k1; ++k) {
            const float lower = u[k - 1], t = edge[k], tl = edge[k - 1];
            const bool empty = s - lower < 0.0f;
            const float start = empty ? 0.0f : t, end = empty ? 0.0f : tl;
            t1[k] = start;
            t2[k] = end;
        }
    }

    VLK_WIDE_LOOPS void molodtsov(int a, int b, int k0, int k1) {
        const float T = w_.t_pulse;
        if (!linear_ || !mol_->linear()) {
            float t1 = 0, t2 = 0;
            for (int k = k0; k <= k1; ++k) {
                TIJK_MOLODTSOV(v_, a, b, k, T, t1, t2);
                set(k, t1, t2);
            }
            return;
        }
        const float ea = E_(a), eb = E_(b);
        if (ea <= 0.0f || eb <= 0.0f) {
            for (int k = k0; k <= k1; ++k) set(k, T, T);
            return;
        }
        const float s = ea + eb;
        mol_->edge_times(a, b, k0 - 1, k1, &edge_[static_cast<std::size_t>(k0 - 1)]);
        // The tests of TIJK_MOLODTSOV on the edge times of the pair (+infinity where the
        // summed pulse does not fall to the edge within T).
        const float* __restrict u = mol_->edges();
        const float* __restrict edge = edge_.data();
        float* __restrict t1s = t1_.data();
        float* __restrict t2s = t2_.data();
        for (int k = k0; k <= k1; ++k) {
            const float upper = u[k], lower = u[k - 1];
            const float t = edge[k], tl = edge[k - 1];
            const bool above = upper >= s;
            // The pulse does not fall to the upper edge within T: no window.
            const bool late = !above && t >= T;
            const float t1 = above ? 0.0f : t;
            // Bitwise, not short-circuit: the loop stays free of branches.
            const bool below_second = (lower <= 0.0f) | (eb > lower);
            const float t2 = lower >= s ? 0.0f : below_second ? T : T < tl ? T : tl;
            const float start = late ? T : t1, end = late ? T : t2;
            t1s[k] = start;
            t2s[k] = end;
        }
    }

    void set(int k, float t1, float t2) {
        t1_[static_cast<std::size_t>(k)] = t1;
        t2_[static_cast<std::size_t>(k)] = t2;
    }

    Vlkcom& v_;
    const PileupWork& w_;
    MolodtsovTable* mol_;
    const FArray<float, 1>& E_;
    float h_;
    bool linear_;
    std::vector<float> t1_, t2_, edge_, upper_;
};

// DTIJK_T1T2 on whole ranges of windows. Without the restorer test the cut is a select on
// the window (t2 - t1, or in gain mode with the rejector only the part closer than pur)
// and the loops over the windows vectorise; with it every window goes through DTIJK_T1T2.
struct WindowCut {
    const Vlkcom& v;
    float pur;
    bool restorer;
    // Whether the cut of this mode is a select on the window alone.
    bool plain(bool gainmode) const { return !restorer || (pur > 0.0f && gainmode); }
    // out[k] = the cut window of channels k = k0..k1 (out indexed by channel).
    void widths(const float* t1, const float* t2, int first, bool gainmode, int k0, int k1,
                float* out) const {
        if (!plain(gainmode)) {
            for (int k = k0; k <= k1; ++k) out[k] = DTIJK_T1T2(v, t1[k], t2[k], pur, first, gainmode);
            return;
        }
        float* __restrict o = out;
        if (pur > 0.0f && gainmode) {
            const float tpur = pur;
            for (int k = k0; k <= k1; ++k) {
                const float a = t1[k], b = t2[k];
                const float top = tpur < b ? tpur : b;
                o[k] = a > tpur ? 0.0f : top - a;
            }
            return;
        }
        for (int k = k0; k <= k1; ++k) o[k] = t2[k] - t1[k];
    }
};

// Sum of x[k0..k1] in eight running sums (so that the loop vectorises); the order of the
// additions differs from one running sum by float round-off only.
VLK_WIDE_LOOPS float sum_of(const float* x, int k0, int k1) {
    float part[8] = {};
    int k = k0;
    for (; k + 7 <= k1; k += 8)
        for (int l = 0; l < 8; ++l) part[l] += x[k + l];
    float sum = 0.0f;
    for (; k <= k1; ++k) sum += x[k];
    for (float p : part) sum += p;
    return sum;
}

// The ordered pairs (a first, b second) of channels ch_first..n in order of their channel
// sum, so that the Molodtsov-Gurbich coefficients of one sum serve all its pairs.
template <class F>
void for_each_pair(const PileupWork& w, int n, F&& f) {
    for (int s = 2 * w.ch_first; s <= 2 * n; ++s)
        for (int a = std::max(w.ch_first, s - n); a <= std::min(n, s - w.ch_first); ++a) f(a, s - a);
}

// The channels k0..k1 of the gain windows of the ordered pair (a, b): from the larger of
// ch_first, b + 1 and (code 3) a + 1, up to n for code 4 and to a + b + ch_shift + extra
// for code 3 (extra 1 for the double gains, 0 for the triple ones); with a linear
// calibration the channels whose lower edge lies above the sum, where no window is, are
// left out. k1 < k0 when there is none.
void gain_range(const Vlkcom& v, const PileupWork& w, bool code3, int n, int extra, int a,
                int b, int& k0, int& k1) {
    k0 = std::max({w.ch_first, b + 1, code3 ? a + 1 : 0});
    k1 = code3 ? std::min(n, a + b + w.ch_shift + extra) : n;
    if (!code3 && b < -w.ch_shift) k1 = k0 - 1;
    const FArray<float, 2>& p = v.geo_params.exp_par;
    const int g = v.iong;
    if (p(exp_slot::kQuadratic, g) == 0.0f && p(exp_slot::kGain, g) > 0.0f) {
        // E(k - 1) + h < E(a) + E(b) for the channels that can gain.
        const FArray<float, 1>& E = v.scratch_buffers.pileup_energy;
        const float top = (E(a) + E(b) - p(exp_slot::kOffset, g)) / p(exp_slot::kGain, g) + 0.5f;
        if (top < static_cast<float>(n)) k1 = std::min(k1, channel_int(top) + 2);
    }
}

// The gain windows of the ordered pairs, as runs of channels with a window, kept while
// they fit in kGainCacheFloats; the pairs beyond are taken again at every iteration.
class GainCache {
public:
    struct Run {
        int a, b, k0, k1;
        std::size_t at;
    };
    // Room for `floats` values at most (the bound is taken once, so that the store never
    // moves).
    void reserve(std::size_t floats) {
        capacity_ = std::min(floats, kGainCacheFloats);
        values_ = std::make_unique_for_overwrite<float[]>(capacity_);  // pages touched as filled
        used_ = 0;
    }
    // Keeps x[first..last] (indexed by channel) as the run of pair (a, b), or the pair
    // among those to take again when there is no room.
    void keep(int a, int b, int first, int last, const float* x) {
        const std::size_t len = static_cast<std::size_t>(last - first + 1);
        if (used_ + len > capacity_) {
            uncached.emplace_back(a, b);
            return;
        }
        runs.push_back({a, b, first, last, used_});
        std::copy(x + first, x + last + 1, values_.get() + used_);
        used_ += len;
    }
    const float* values(const Run& r) const { return values_.get() + r.at; }

    std::vector<Run> runs;
    std::vector<std::pair<int, int>> uncached;

private:
    static constexpr std::size_t kGainCacheFloats = std::size_t{48} << 20;  // 192 MB
    std::unique_ptr<float[]> values_;
    std::size_t capacity_ = 0, used_ = 0;
};

// An upper bound of the values the gain cache keeps: the lengths of the gain ranges.
std::size_t gain_floats(const Vlkcom& v, const PileupWork& w, bool code3, int n) {
    std::size_t total = 0;
    for_each_pair(w, n, [&](int a, int b) {
        int k0 = 0, k1 = 0;
        gain_range(v, w, code3, n, 1, a, b, k0, k1);
        if (k1 >= k0) total += static_cast<std::size_t>(k1 - k0 + 1);
    });
    return total;
}

// The loss windows of one ordered pair (a first, b second), summed over their channels:
// `both` goes to L(a, b) and L(b, a) for code 3; for code 4, `first` (with the two-peak
// test) is the part of L(a, b) and `all` the part of L(b, a), in which the pair comes in
// the other order.
struct PairLoss {
    float first = 0, all = 0;
};

class LossSums {
public:
    LossSums(const Vlkcom& v, const PileupWork& w, const WindowCut& cut, int n)
        : v_(v), w_(w), cut_(cut), first_lost_(v.pileup_setup.first_pulse_lost(v.iong)),
          tau_(v.pileup_setup.pilupfct(v.iong)), type_(v.pileup_setup.pulse_type(v.iong)),
          x_(static_cast<std::size_t>(2 * n + 2)), kept_(x_.size()), single_(x_.size()) {}

    // Code 3: the windows of channels loss0..a + b.
    float parabolic(const PairWindowRange& win, int a, int loss0, int top) {
        cut_.widths(win.t1s(), win.t2s(), a, false, loss0, top, x_.data());
        return sum_of(x_.data(), loss0, top);
    }

    // Code 4: the windows of channels loss0..a + b whose window starts within T2; those of
    // a two-peaked sum do not count for the first order unless the first pulse is lost.
    VLK_WIDE_LOOPS PairLoss molodtsov(const PairWindowRange& win, int a, int b, int loss0, int top) {
        const float* t1 = win.t1s();
        const float T2 = w_.t_pulse;
        cut_.widths(t1, win.t2s(), a, false, loss0, top, x_.data());
        const float* __restrict x = x_.data();
        float* __restrict kept = kept_.data();
        for (int k = loss0; k <= top; ++k) {
            const float start = t1[k], width = x[k];
            kept[k] = start <= T2 ? width : 0.0f;
        }
        PairLoss out;
        out.all = sum_of(kept, loss0, top);
        if (first_lost_ || (type_ != 1 && type_ != 2)) {
            out.first = out.all;
            return out;
        }
        // Only windows that start after one shaping time can be two-peaked.
        float* __restrict single = single_.data();
        const float tau = tau_;
        if (type_ == 1) {
            for (int k = loss0; k <= top; ++k) {
                const float start = t1[k], width = kept[k];
                single[k] = start / tau > 1.0f ? 0.0f : width;
            }
        } else {
            // The test, with its exponential, only where it can matter: from the first
            // to the last window with a width that starts after one shaping time.
            // (t1 > 0.999 tau takes in every t1/tau > 1, without the division.)
            int lo = loss0, hi = top;
            const float near_tau = 0.999f * tau;
            auto can_be_two = [&](int k) { return kept[k] != 0.0f && t1[k] > near_tau; };
            for (; lo <= hi && !can_be_two(lo); ++lo) single[lo] = kept[lo];
            for (; hi >= lo && !can_be_two(hi); --hi) single[hi] = kept[hi];
            const FArray<float, 1>& E = v_.scratch_buffers.pileup_energy;
            const float* e = &E(1);  // E(k) = e[k - 1]
            const float eb = E(b);
            int open = 0;
            for (int k = lo; k <= hi; ++k) {
                const float height = e[k - 1], start = t1[k], width = kept[k];
                const PeakTest p = cr2rc_peaks(height / eb, start / tau);
                single[k] = (p.two | p.open) != 0 ? 0.0f : width;
                open += p.open;
            }
            for (int k = lo; open > 0 && k <= hi; ++k) {
                const float sr = t1[k] / tau;
                if (cr2rc_peaks(e[k - 1] / eb, sr).open == 0) continue;
                --open;
                if (!two_peaked_cr2rc(e[k - 1] / eb, sr)) single[k] = kept[k];
            }
        }
        out.first = sum_of(single, loss0, top);
        return out;
    }

private:
    const Vlkcom& v_;
    const PileupWork& w_;
    const WindowCut& cut_;
    bool first_lost_;
    float tau_;
    int type_;
    std::vector<float> x_, kept_, single_;
};

// The gain windows x[k0..k1] of the pair whose windows win holds, first pulse a; for the
// pulse shapes other than the parabolic one a window counts only when it opens before the
// pulse has ended (T2).
void gain_widths(const WindowCut& cut, const PairWindowRange& win, bool code3, float T2, int a, int k0,
                 int k1, float* x) {
    cut.widths(win.t1s(), win.t2s(), a, true, k0, k1, x);
    if (code3) return;
    const float* t1 = win.t1s();
    for (int k = k0; k <= k1; ++k) x[k] = t1[k] <= T2 ? x[k] : 0.0f;
}

// L(i, j), the loss windows of pulses i and j summed over the channels they pile up into
// (both orders, as the models weight them), and the gain windows of every ordered pair.
void build_tables(Vlkcom& v, const PileupWork& w, bool code3, PairWindowRange& win,
                  LossTable& table, GainCache& cache) {
    const int n = table.n;
    const int g = v.iong;
    const WindowCut cut{v, v.pileup_setup.pur(g), v.pileup_setup.pileup_t1t2(g)};
    const float T2 = w.t_pulse;
    table.loss.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0f);
    cache = GainCache{};
    cache.reserve(gain_floats(v, w, code3, n));
    LossSums losses(v, w, cut, n);
    std::vector<float> run(static_cast<std::size_t>(2 * n) + 2);
    for_each_pair(w, n, [&](int a, int b) {
        const int loss0 = code3 ? std::max(a, b) : b;
        int gain0 = 0, gain1 = 0;
        gain_range(v, w, code3, n, 1, a, b, gain0, gain1);
        win.fill(a, b, std::min(loss0, gain0), std::max(a + b, gain1));
        if (code3) {
            const float sum = losses.parabolic(win, a, loss0, a + b);
            table.L(a, b) += sum;
            table.L(b, a) += sum;
        } else {
            const PairLoss sums = losses.molodtsov(win, a, b, loss0, a + b);
            table.L(a, b) += sums.first;
            table.L(b, a) += sums.all;
        }
        if (gain1 < gain0) return;
        float* x = run.data();
        gain_widths(cut, win, code3, T2, a, gain0, gain1, x);
        int first = gain0, last = gain1;
        while (first <= last && x[first] == 0.0f) ++first;
        while (last >= first && x[last] == 0.0f) --last;
        if (last < first) return;
        cache.keep(a, b, first, last, x);
    });
}

// Calls use(a, b, k0, k1, x) with the gain windows x[0..k1 - k0] of channels k0..k1 of the
// ordered pairs that skip(a, b) lets through, on the channels of gain_range with `extra`:
// from the cache, and for the pairs that are not in it, computed again.
template <class Skip, class Use>
void for_each_gain_run(Vlkcom& v, const PileupWork& w, bool code3, PairWindowRange& win,
                       const GainCache& cache, int n, int extra, Skip&& skip, Use&& use) {
    for (const GainCache::Run& r : cache.runs) {
        if (skip(r.a, r.b)) continue;
        const int k1 = extra == 1 ? r.k1 : std::min(r.k1, r.a + r.b + w.ch_shift + extra);
        if (k1 >= r.k0) use(r.a, r.b, r.k0, k1, cache.values(r));
    }
    if (cache.uncached.empty()) return;
    const int g = v.iong;
    const WindowCut cut{v, v.pileup_setup.pur(g), v.pileup_setup.pileup_t1t2(g)};
    const float T2 = w.t_pulse;
    std::vector<float> run(static_cast<std::size_t>(2 * n) + 2);
    for (const auto& [a, b] : cache.uncached) {
        if (skip(a, b)) continue;
        int k0 = 0, k1 = 0;
        gain_range(v, w, code3, n, extra, a, b, k0, k1);
        if (k1 < k0) continue;
        win.fill(a, b, k0, k1);
        gain_widths(cut, win, code3, T2, a, k0, k1, run.data());
        use(a, b, k0, k1, run.data() + k0);
    }
}

// acc[0..len) += weight x[0..len).
VLK_WIDE_LOOPS void add_scaled(float* __restrict acc, const float* __restrict x, float weight, int len) {
    for (int k = 0; k < len; ++k) acc[k] += x[k] * weight;
}

// Sum over k = k0..k1 of DTIJK(tp, 0, i, j, k, on): by its two end edges when the windows
// tile (linear calibration, no restorer test), else window by window.
float triple_loss_window(const Vlkcom& v, float tp, int i, int j, int k0, int k1) {
    const FArray<float, 1>& E = v.scratch_buffers.pileup_energy;
    const float ei = E(i), ej = E(j);
    if (ei <= 0.0f || ej <= 0.0f || k1 < k0) return 0.0f;
    const int g = v.iong;
    if (v.pileup_setup.pileup_t1t2(g) || v.geo_params.exp_par(exp_slot::kQuadratic, g) != 0.0f) {
        float sum = 0.0f;
        for (int k = k0; k <= k1; ++k) sum += DTIJK(v, tp, 0.0f, i, j, k, true);
        return sum;
    }
    const float h = v.geo_params.exp_par(exp_slot::kGain, g) / 2.0f;
    const float e = (ei + ej) / (ei * ej);
    const float s = ei + ej;
    auto at_edge = [&](float u) {
        const float c = s - u;
        return c <= 0.0f ? 0.0f : tp * std::sqrt(c * e);
    };
    const float lower = k0 == 1 ? E(1) - h : E(k0 - 1) + h;
    return at_edge(lower) - at_edge(E(k1) + h);
}

// c = max(data - pup, 0) on 1..n, extended below the discriminator.
void pileup_free_estimate(Vlkcom& v, int n, bool extend) {
    const int g = v.iong;
    FArray<float, 1>& c = v.scratch_buffers.pileup_free;
    for (int i = 1; i <= n; ++i)
        c(i) = std::max(v.spectrum_set.data(i, g) - v.channel_work.pup(i), 0.0f);
    if (extend && v.pileup_setup.lld_set(g)) EXTEND_LLD_AUX2_1024(v);
}

// P(i) = c(i)/sum over ch_first..n, 0 below ch_first (and everywhere when the sum is 0).
float normalise(Vlkcom& v, int n, int ch_first) {
    const FArray<float, 1>& c = v.scratch_buffers.pileup_free;
    FArray<float, 1>& P = v.scratch_buffers.pileup_single_prob;
    float sum = 0.0f;
    for (int i = ch_first; i <= n; ++i) sum += c(i);
    for (int i = 1; i <= n; ++i) P(i) = i >= ch_first && sum != 0.0f ? c(i) / sum : 0.0f;
    return sum;
}

void triple_pileup(Vlkcom& v, const PileupWork& w, PairWindowRange& win, const GainCache& cache,
                   int n, float R, float R3) {
    const int g = v.iong;
    const FArray<float, 1>& P = v.scratch_buffers.pileup_single_prob;
    const FArray<float, 1>& Q = v.scratch_buffers.pileup_double_prob;
    FArray<float, 1>& X = v.scratch_buffers.pileup_triple;
    X.fill(0.0f);
    const float hh = R * R * std::exp(-w.t_pulse * R3);
    for (int i = w.ch_first; i <= n; ++i) {
        const float a = 2.0f * hh * P(i);
        if (!(a > 0.0f)) continue;
        for (int j = w.ch_first; j <= n; ++j) {
            const float b = a * Q(j);
            if (!(b > 0.0f)) continue;
            const int k1 = std::min(i + j + w.ch_shift, 2 * n);
            X(i) -= triple_loss_window(v, w.t_peak, i, j, std::max(i, j), k1) * b;
        }
    }
    std::vector<float> gained(static_cast<std::size_t>(n) + 1, 0.0f);
    for_each_gain_run(
        v, w, true, win, cache, n, 0, [&](int i, int) { return !(hh * P(i) > 0.0f); },
        [&](int i, int j, int k0, int k1, const float* x) {
            add_scaled(gained.data() + k0, x, hh * P(i) * Q(j), k1 - k0 + 1);
        });
    for (int k = 1; k <= n; ++k) X(k) += gained[static_cast<std::size_t>(k)];
    const float Tr = v.pileup_setup.realtime(g);
    for (int i = 1; i <= n; ++i) {
        X(i) *= Tr;
        v.channel_work.pup(i) += X(i);
    }
}

}  // namespace

void pulse_pair_pileup(Vlkcom& v, PileupWork& w) {
    const int g = v.iong;
    const int n = v.geometry_setup.nch(g);
    const int code = v.pileup_setup.pileup_model(g);
    const float Tr = v.pileup_setup.realtime(g);
    const float T2 = w.t_pulse;
    ProgressLine out(v);
    out.line(code == 3 ? " calculate pile-up with Wielopolski&Gardner nim133(1976)303 "
                       : " calculate pile-up with Molodtsov&Gurbich nimb267(2009)3484 ");
    out.piece(std::string(18, ' '));
    FArray<float, 1>& pup = v.channel_work.pup;
    FArray<float, 1>& gains = v.channel_work.pupgains;
    FArray<float, 1>& losses = v.channel_work.puplosses;
    FArray<float, 1>& P = v.scratch_buffers.pileup_single_prob;
    FArray<float, 1>& D = v.scratch_buffers.pileup_double;
    pup.fill(0.0f);
    gains.fill(0.0f);
    losses.fill(0.0f);
    D.fill(0.0f);

    const bool code3 = code == 3;
    std::vector<MolodtsovTable> table;
    if (!code3) table.emplace_back(v, n, T2);
    PairWindowRange win(v, w, table.empty() ? nullptr : &table.front(), n);
    LossTable losses_of;
    losses_of.n = n;
    GainCache cache;
    build_tables(v, w, code3, win, losses_of, cache);
    // The gains of one iteration, before they go into pup and D.
    std::vector<float> gained(static_cast<std::size_t>(n) + 1);

    float R = 1e23f;
    const int M = v.run_options.pure_simulation ? 1 : 5;
    for (int t = 1; t <= M; ++t) {
        const float R_prev = R;
        pileup_free_estimate(v, n, true);
        R = normalise(v, n, w.ch_first) / Tr;
        out.line(fmt::list("prob pile-up=", w.t_resolve * R * std::exp(-T2 * R), "count rate=",
                           R, "hz"));
        if (std::abs(R - R_prev) / R_prev <= 0.01f) break;
        const float gr = R * R * std::exp(-T2 * R);
        pup.fill(0.0f);
        gains.fill(0.0f);
        losses.fill(0.0f);
        out.piece("lost... ");
        for (int i = w.ch_first; i <= n; ++i) {
            if (!(P(i) > 0.0f)) continue;
            float sum = 0.0f;
            for (int j = w.ch_first; j <= n; ++j)
                if (P(j) > 0.0f) sum += losses_of.L(i, j) * P(j);
            pup(i) -= sum * P(i) * gr;
        }
        for (int i = 1; i <= n; ++i) losses(i) = pup(i) * Tr;
        out.piece("gained... ");
        D.fill(0.0f);
        std::fill(gained.begin(), gained.end(), 0.0f);
        for_each_gain_run(
            v, w, code3, win, cache, n, 1, [&](int a, int b) { return !(P(a) > 0.0f) || !(P(b) > 0.0f); },
            [&](int a, int b, int k0, int k1, const float* x) {
                add_scaled(gained.data() + k0, x, P(a) * gr * P(b), k1 - k0 + 1);
            });
        for (int k = 1; k <= n; ++k) {
            pup(k) += gained[static_cast<std::size_t>(k)];
            D(k) += gained[static_cast<std::size_t>(k)];
        }
        for (int i = 1; i <= n; ++i) {
            pup(i) *= Tr;
            gains(i) = pup(i) - losses(i);
        }
        for (int i = 1; i <= 2 * n; ++i) D(i) *= Tr;
    }

    // Final estimate and the triple pile-up of code 3.
    pileup_free_estimate(v, n, false);
    const float sigma = normalise(v, n, w.ch_first);
    R = sigma / Tr;
    FArray<float, 1>& Q = v.scratch_buffers.pileup_double_prob;
    float S3 = 0.0f;
    for (int i = 1; i <= n; ++i) {
        Q(i) = i >= w.ch_first && sigma != 0.0f ? D(i) / sigma : 0.0f;
        if (i >= w.ch_first) S3 += D(i);
    }
    const float R3 = S3 / Tr;
    out.piece(fmt::Line().text("pile-up rate=").f(R3, 10, 2).text(" hz").str());
    if (code == 3 && (R3 / R >= 0.01f || v.run_options.pure_simulation)) {
        out.line("...calculating triple pileup");
        triple_pileup(v, w, win, cache, n, R, R3);
    } else {
        out.line("...do not calculate triple pileup");
    }
    out.line(fmt::Line().text("ready geo ").i(g, 2).str());
}

}  // namespace vlk
