#include "conditioning/molodtsov_table.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "conditioning/fast_exp.h"
#include "conditioning/pulse_windows.h"

namespace vlk {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

}  // namespace

MolodtsovTable::MolodtsovTable(const Vlkcom& v, int n, float tmax)
    : v_(v), tmax_(tmax), tau_(v.pileup_setup.pilupfct(v.iong)),
      ln_tau_over_tmax_(std::log(tau_ / tmax)),
      linear_(v.geo_params.exp_par(exp_slot::kQuadratic, v.iong) == 0.0f) {
    if (!linear_) return;
    const FArray<float, 1>& E = v.scratch_buffers.pileup_energy;
    const float h = v.geo_params.exp_par(exp_slot::kGain, v.iong) / 2.0f;
    const int ne = 2 * n + 1;
    edge_.resize(static_cast<std::size_t>(ne));
    edge_[0] = E(1) - h;
    for (int e = 1; e < ne; ++e) edge_[static_cast<std::size_t>(e)] = E(e) + h;
    ln_x_.assign(static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(ne), kInf);
    ln_1mx_.assign(ln_x_.size(), -kInf);
    for (int j = 1; j <= n; ++j) {
        for (int e = 0; e < ne; ++e) {
            const float u = edge_[static_cast<std::size_t>(e)];
            const float x = E(j) / u;
            if (u <= 0.0f || x > 1.0f) continue;
            const std::size_t at = static_cast<std::size_t>(j) * static_cast<std::size_t>(ne) +
                                   static_cast<std::size_t>(e);
            ln_x_[at] = std::log(x);
            ln_1mx_[at] = x < 1.0f ? std::log(1.0f - x) : -kInf;
        }
    }
    for (auto* r : {&row_a_, &row_b_, &row_c_, &row_d_}) r->assign(static_cast<std::size_t>(ne), 0.0f);
    // Row 4 has a negative amplitude: its logarithm is that of -A.
    const FArray<float, 2>& m = v.run_constants.mg_pulse_coef;
    for (int row = 1; row <= 4; ++row) {
        const std::size_t q = static_cast<std::size_t>(row - 1);
        ln_amp_[q] = std::log(row == 4 ? -m(row, 1) : m(row, 1));
        pow_r_[q] = m(row, 2);
        pow_1mr_[q] = m(row, 3);
        exp_r_[q] = m(row, 4);
    }
}

void MolodtsovTable::use_pair_sum(int sum, float s) {
    if (sum == current_sum_) return;
    current_sum_ = sum;
    current_s_ = s;
    rows_lo_ = 0;
    rows_hi_ = -1;
}

void MolodtsovTable::cover_rows(int e0, int e1) {
    if (rows_hi_ < rows_lo_) {
        set_rows(e0, e1);
        rows_lo_ = e0;
        rows_hi_ = e1;
        return;
    }
    if (e0 < rows_lo_) set_rows(e0, rows_lo_ - 1);
    if (e1 > rows_hi_) set_rows(rows_hi_ + 1, e1);
    rows_lo_ = std::min(rows_lo_, e0);
    rows_hi_ = std::max(rows_hi_, e1);
}

void MolodtsovTable::set_rows(int e0, int e1) {
    // ln F(r) = ln A + B ln r + C ln(1 - r) + D r of the rows 1 to 4; only edges strictly
    // between 0 and the sum have a row, the others are never used.
    auto ln_f = [&](int row, float ln_r, float ln_1mr, float r) {
        const std::size_t q = static_cast<std::size_t>(row - 1);
        return ln_amp_[q] + pow_r_[q] * ln_r + pow_1mr_[q] * ln_1mr + exp_r_[q] * r;
    };
    for (int e = e0; e <= e1; ++e) {
        const std::size_t q = static_cast<std::size_t>(e);
        const float r = edge_[q] / current_s_;
        if (!(r > 0.0f && r < 1.0f)) {
            row_a_[q] = row_b_[q] = row_c_[q] = row_d_[q] = 0.0f;
            continue;
        }
        const float ln_r = std::log(r);
        const float ln_1mr = std::log(1.0f - r);
        row_a_[q] = ln_f(1, ln_r, ln_1mr, r);
        row_b_[q] = std::exp(ln_f(2, ln_r, ln_1mr, r));
        row_c_[q] = std::exp(ln_f(3, ln_r, ln_1mr, r));
        row_d_[q] = -std::exp(ln_f(4, ln_r, ln_1mr, r));
    }
}

namespace {

// The rows of one table of a second pulse: ln_x, ln_1mx, the edge energies u and the
// row terms A..D for the edges e0..e1, the pulse energy ej and the sum s. Compiled for
// AVX2 and the baseline; kept file-local so that every caller goes through the one
// non-cloned member (compilers name the clones of members differently).
struct EdgeRows {
    const float *ln_x, *ln_1mx, *u, *A, *B, *C, *D;
    float ej, s, threshold, tau;
};

// Edges strictly between the second pulse and the sum, whose pulse falls to them within
// tmax; the others give +infinity.
// This file is compiled with -fno-trapping-math (CMakeLists.txt) so that the loop, free of
// branches, vectorises; floating-point exceptions are never looked at.
VLK_WIDE_LOOPS void edge_loop(const EdgeRows& r, int e0, int e1, float* out) {
    const float *ln_x = r.ln_x, *ln_1mx = r.ln_1mx, *u = r.u, *A = r.A, *B = r.B, *C = r.C, *D = r.D;
    const float ej = r.ej, s = r.s, threshold = r.threshold, tau = r.tau;
    float* __restrict o = out - e0;
    for (int e = e0; e <= e1; ++e) {
        const float ln_f = A[e] + B[e] * ln_x[e] + C[e] * ln_1mx[e] + D[e] * (ej / u[e]);
        // Bitwise, not short-circuit: the loop stays free of branches.
        const bool ok = (ln_x[e] < kInf) & (u[e] < s) & (ln_f > threshold);
        const float t = tau * exp_of(ok ? -ln_f : 0.0f);
        o[e] = ok ? t : kInf;
    }
}

}  // namespace

void MolodtsovTable::edge_times(int i, int j, int e0, int e1, float* out) {
    const FArray<float, 1>& E = v_.scratch_buffers.pileup_energy;
    const float s = E(i) + E(j);
    use_pair_sum(i + j, s);
    cover_rows(e0, e1);
    const std::size_t ne = edge_.size();
    const EdgeRows rows{&ln_x_[static_cast<std::size_t>(j) * ne],
                        &ln_1mx_[static_cast<std::size_t>(j) * ne],
                        edge_.data(),
                        row_a_.data(),
                        row_b_.data(),
                        row_c_.data(),
                        row_d_.data(),
                        E(j),
                        s,
                        ln_tau_over_tmax_,
                        tau_};
    edge_loop(rows, e0, e1, out);
}

float MolodtsovTable::edge_time(int i, int j, int e) {
    float t = 0;
    edge_times(i, j, e, e, &t);
    return t;
}

void MolodtsovTable::window(int i, int j, int k, float& t1, float& t2) {
    if (!linear_) {
        TIJK_MOLODTSOV(v_, i, j, k, tmax_, t1, t2);
        return;
    }
    const FArray<float, 1>& E = v_.scratch_buffers.pileup_energy;
    const float ej = E(j);
    if (E(i) <= 0.0f || ej <= 0.0f) {
        t1 = t2 = tmax_;
        return;
    }
    const float s = E(i) + ej;
    use_pair_sum(i + j, s);
    const float upper = edge_[static_cast<std::size_t>(k)];
    if (upper / s >= 1.0f) {
        t1 = 0.0f;
    } else {
        const float t = edge_time(i, j, k);
        if (t >= tmax_) {
            t1 = t2 = tmax_;
            return;
        }
        t1 = t;
    }
    const float lower = edge_[static_cast<std::size_t>(k - 1)];
    if (lower / s >= 1.0f) {
        t2 = 0.0f;
    } else if (lower <= 0.0f || ej / lower > 1.0f) {
        t2 = tmax_;
    } else {
        const float t = edge_time(i, j, k - 1);
        t2 = t > tmax_ ? tmax_ : t;
    }
}

}  // namespace vlk
