// The pulse-pair pile-up models. The time windows depend on the channels and the pulse
// shape only, not on the counts, so they are computed once per calculation: the summed
// loss window of every pair of channels, and the gain windows of every pair as a run of
// channels; the iterations on the count rate then only weight them.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "conditioning/lld.h"
#include "conditioning/molodtsov_table.h"
#include "conditioning/pileup_models.h"
#include "conditioning/pulse_windows.h"
#include "control/format.h"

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

// The gain windows of one pair (i first, j second): channels k0.. of the run.
struct GainRun {
    int i, j, k0, k1;
    std::size_t at;
};

struct PairWindows {
    int n = 0;
    std::vector<float> loss;  // (i, j) at (i - 1) n + j - 1: sum of the loss windows
    std::vector<GainRun> runs;
    std::vector<float> gain;
    float& L(int i, int j) {
        return loss[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(n) +
                    static_cast<std::size_t>(j - 1)];
    }
};

// Sum over k = k0..k1 of the parabolic windows of pulses i then j, with the cut and test of
// DTIJK_T1T2; the terms that need neither are summed without calling it.
float parabolic_sum(const Vlkcom& v, float tp, float tpur, int i, int j, int k0, int k1,
                    bool gainmode) {
    const FArray<float, 1>& E = v.scratch_buffers.aux3_1024;
    const float ei = E(i);
    const float ej = E(j);
    if (ei <= 0.0f || ej <= 0.0f || k1 < k0) return 0.0f;
    const bool plain = !(tpur > 0.0f && gainmode) && !v.pileup_setup.pileup_t1t2(v.iong);
    if (!plain) {
        float sum = 0.0f;
        for (int k = k0; k <= k1; ++k) sum += DTIJK(v, tp, tpur, i, j, k, gainmode);
        return sum;
    }
    const float h = v.geo_params.exp_par(1, v.iong) / 2.0f;
    const float e = (ei + ej) / (ei * ej);
    float sum = 0.0f;
    for (int k = k0; k <= k1; ++k) {
        const float c = ei + ej - E(k);
        if (c + h < 0.0f) continue;
        const float t1 = c - h <= 0.0f ? 0.0f : tp * std::sqrt((c - h) * e);
        sum += tp * std::sqrt((c + h) * e) - t1;
    }
    return sum;
}

// Whether the summed Molodtsov-Gurbich signal of pulses into channel k, the second in
// channel j, starting t1 apart, shows two peaks.
bool two_peaked(const Vlkcom& v, int j, int k, float t1) {
    const int g = v.iong;
    const float s = t1 / v.pileup_setup.pilupfct(g);
    const int type = v.pileup_setup.pulse_type(g);
    if (!(s > 1.0f)) return false;
    if (type == 1) return true;
    if (type != 2) return false;
    const FArray<float, 1>& E = v.scratch_buffers.aux3_1024;
    return E(k) / E(j) < (2.0f * s * (s - std::sqrt(s * s - 1.0f)) - 1.0f) * std::exp(2.0f * s);
}

void build_loss_windows(Vlkcom& v, const PileupWork& w, MolodtsovTable* mol, PairWindows& pw) {
    const int n = pw.n;
    const int g = v.iong;
    const float pur = v.pileup_setup.pur(g);
    const bool first_lost = v.pileup_setup.first_pulse_lost(g);
    const float T2 = w.t_pulse;
    pw.loss.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0f);
    // Pairs in order of their channel sum, so the Molodtsov table reuses its coefficients.
    for (int s = 2 * w.ch_first; s <= 2 * n; ++s) {
        for (int i = std::max(w.ch_first, s - n); i <= std::min(n, s - w.ch_first); ++i) {
            const int j = s - i;
            float sum = 0.0f;
            if (!mol) {
                const int k0 = std::max(i, j);
                sum = parabolic_sum(v, w.t_peak, pur, i, j, k0, i + j, false) +
                      parabolic_sum(v, w.t_peak, pur, j, i, k0, i + j, false);
            } else {
                float t1 = 0, t2 = 0;
                for (int k = j; k <= i + j; ++k) {
                    mol->window(i, j, k, t1, t2);
                    if (!(t1 <= T2)) continue;
                    if (!first_lost && two_peaked(v, j, k, t1)) continue;
                    sum += DTIJK_T1T2(v, t1, t2, pur, i, false);
                }
                for (int k = i; k <= i + j; ++k) {
                    mol->window(j, i, k, t1, t2);
                    if (!(t1 <= T2)) continue;
                    sum += DTIJK_T1T2(v, t1, t2, pur, j, false);
                }
            }
            pw.L(i, j) = sum;
        }
    }
}

void build_gain_windows(Vlkcom& v, const PileupWork& w, MolodtsovTable* mol, PairWindows& pw) {
    const int n = pw.n;
    const float pur = v.pileup_setup.pur(v.iong);
    const float T2 = w.t_pulse;
    const bool code3 = mol == nullptr;
    std::vector<float> values(static_cast<std::size_t>(n) + 1);
    pw.runs.clear();
    pw.gain.clear();
    for (int s = 2 * w.ch_first; s <= 2 * n; ++s) {
        for (int i = std::max(w.ch_first, s - n); i <= std::min(n, s - w.ch_first); ++i) {
            const int j = s - i;
            int k0 = std::max({w.ch_first, j + 1, code3 ? i + 1 : 0});
            int k1 = code3 ? std::min(n, i + j + w.ch_shift + 1) : n;
            if (!code3 && j < -w.ch_shift) continue;
            if (k1 < k0) continue;
            int first = 0, last = -1;
            for (int k = k0; k <= k1; ++k) {
                float x = 0.0f;
                if (code3) {
                    x = DTIJK(v, w.t_peak, pur, i, j, k, true);
                } else {
                    float t1 = 0, t2 = 0;
                    mol->window(i, j, k, t1, t2);
                    if (t1 <= T2) x = DTIJK_T1T2(v, t1, t2, pur, i, true);
                }
                values[static_cast<std::size_t>(k)] = x;
                if (x != 0.0f) {
                    if (last < first) first = k;
                    last = k;
                }
            }
            if (last < first) continue;
            pw.runs.push_back({i, j, first, last, pw.gain.size()});
            pw.gain.insert(pw.gain.end(), values.begin() + first, values.begin() + last + 1);
        }
    }
}

// c = max(data - pup, 0) on 1..n, extended below the discriminator.
void pileup_free_estimate(Vlkcom& v, int n, bool extend) {
    const int g = v.iong;
    FArray<float, 1>& c = v.scratch_buffers.aux2_1024;
    for (int i = 1; i <= n; ++i)
        c(i) = std::max(v.spectrum_set.data(i, g) - v.channel_work.pup(i), 0.0f);
    if (extend && v.pileup_setup.lld_set(g)) EXTEND_LLD_AUX2_1024(v);
}

// P(i) = c(i)/sum over ch_first..n, 0 below ch_first (and everywhere when the sum is 0).
float normalise(Vlkcom& v, int n, int ch_first) {
    const FArray<float, 1>& c = v.scratch_buffers.aux2_1024;
    FArray<float, 1>& P = v.scratch_buffers.aux1_512;
    float sum = 0.0f;
    for (int i = ch_first; i <= n; ++i) sum += c(i);
    for (int i = 1; i <= n; ++i) P(i) = i >= ch_first && sum != 0.0f ? c(i) / sum : 0.0f;
    return sum;
}

void triple_pileup(Vlkcom& v, const PileupWork& w, const PairWindows& pw, float R, float R3) {
    const int g = v.iong;
    const int n = pw.n;
    const FArray<float, 1>& P = v.scratch_buffers.aux1_512;
    const FArray<float, 1>& Q = v.scratch_buffers.aux2_512;
    FArray<float, 1>& X = v.scratch_buffers.aux3_512;
    X.fill(0.0f);
    const float hh = R * R * std::exp(-w.t_pulse * R3);
    for (int i = w.ch_first; i <= n; ++i) {
        const float a = 2.0f * hh * P(i);
        if (!(a > 0.0f)) continue;
        for (int j = w.ch_first; j <= n; ++j) {
            const float b = a * Q(j);
            if (!(b > 0.0f)) continue;
            const int k1 = std::min(i + j + w.ch_shift, 2 * n);
            X(i) -= parabolic_sum(v, w.t_peak, 0.0f, i, j, std::max(i, j), k1, true) * b;
        }
    }
    // The gain windows of the pairs are those of the double gains; the triple sum stops one
    // channel lower (k <= i + j + ch_shift).
    for (const GainRun& r : pw.runs) {
        const float a = hh * P(r.i);
        if (!(a > 0.0f)) continue;
        const float aq = a * Q(r.j);
        const int k1 = std::min(r.k1, r.i + r.j + w.ch_shift);
        for (int k = r.k0; k <= k1; ++k)
            X(k) += pw.gain[r.at + static_cast<std::size_t>(k - r.k0)] * aq;
    }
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
    FArray<float, 1>& P = v.scratch_buffers.aux1_512;
    FArray<float, 1>& D = v.scratch_buffers.aux4_1024;
    pup.fill(0.0f);
    gains.fill(0.0f);
    losses.fill(0.0f);
    D.fill(0.0f);

    PairWindows pw;
    pw.n = n;
    std::vector<MolodtsovTable> table;
    if (code != 3) table.emplace_back(v, n, T2);
    MolodtsovTable* mol = table.empty() ? nullptr : &table.front();
    build_loss_windows(v, w, mol, pw);
    build_gain_windows(v, w, mol, pw);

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
        w.gain_mode = false;
        for (int i = w.ch_first; i <= n; ++i) {
            if (!(P(i) > 0.0f)) continue;
            float sum = 0.0f;
            for (int j = w.ch_first; j <= n; ++j)
                if (P(j) > 0.0f) sum += pw.L(i, j) * P(j);
            pup(i) -= sum * P(i) * gr;
        }
        for (int i = 1; i <= n; ++i) losses(i) = pup(i) * Tr;
        out.piece("gained... ");
        w.gain_mode = true;
        D.fill(0.0f);
        for (const GainRun& r : pw.runs) {
            const float a = P(r.i) * gr * P(r.j);
            if (!(P(r.i) > 0.0f) || !(P(r.j) > 0.0f)) continue;
            const float* x = &pw.gain[r.at];
            for (int k = r.k0; k <= r.k1; ++k) {
                const float add = x[k - r.k0] * a;
                pup(k) += add;
                D(k) += add;
            }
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
    FArray<float, 1>& Q = v.scratch_buffers.aux2_512;
    float S3 = 0.0f;
    for (int i = 1; i <= n; ++i) {
        Q(i) = i >= w.ch_first && sigma != 0.0f ? D(i) / sigma : 0.0f;
        if (i >= w.ch_first) S3 += D(i);
    }
    const float R3 = S3 / Tr;
    out.piece(fmt::Line().text("pile-up rate=").f(R3, 10, 2).text(" hz").str());
    if (code == 3 && (R3 / R >= 0.01f || v.run_options.pure_simulation)) {
        out.line("...calculating triple pileup");
        triple_pileup(v, w, pw, R, R3);
    } else {
        out.line("...do not calculate triple pileup");
    }
    out.line(fmt::Line().text("ready geo ").i(g, 2).str());
}

}  // namespace vlk
