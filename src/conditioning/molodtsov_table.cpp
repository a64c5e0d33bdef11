#include "conditioning/molodtsov_table.h"

#include <cmath>
#include <limits>

#include "conditioning/pulse_windows.h"

namespace vlk {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// ln F(r) of a row A r^B (1-r)^C exp(D r) with A > 0.
float ln_pulse_function(const FArray<float, 2>& m, int row, float ln_r, float ln_1mr, float r) {
    return std::log(m(row, 1)) + m(row, 2) * ln_r + m(row, 3) * ln_1mr + m(row, 4) * r;
}

}  // namespace

MolodtsovTable::MolodtsovTable(const Vlkcom& v, int n, float tmax)
    : v_(v), n_(n), tmax_(tmax), tau_(v.pileup_setup.pilupfct(v.iong)),
      ln_tau_over_tmax_(std::log(tau_ / tmax)),
      linear_(v.geo_params.exp_par(5, v.iong) == 0.0f) {
    if (!linear_) return;
    const FArray<float, 1>& E = v.scratch_buffers.aux3_1024;
    const float h = v.geo_params.exp_par(1, v.iong) / 2.0f;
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
    row_.assign(static_cast<std::size_t>(ne) * 4, 0.0f);
    row_stamp_.assign(static_cast<std::size_t>(ne), 0);
}

void MolodtsovTable::use_pair_sum(int s) {
    if (s == current_sum_) return;
    current_sum_ = s;
    ++stamp_;
}

void MolodtsovTable::set_row(int e) {
    if (row_stamp_[static_cast<std::size_t>(e)] == stamp_) return;
    float* row = &row_[static_cast<std::size_t>(e) * 4];
    const FArray<float, 2>& m = v_.run_constants.mg_pulse_coef;
    const float r = edge_[static_cast<std::size_t>(e)] / current_s_;
    const float ln_r = std::log(r);
    const float ln_1mr = std::log(1.0f - r);
    row[0] = ln_pulse_function(m, 1, ln_r, ln_1mr, r);
    row[1] = std::exp(ln_pulse_function(m, 2, ln_r, ln_1mr, r));
    row[2] = std::exp(ln_pulse_function(m, 3, ln_r, ln_1mr, r));
    // Row 4 has a negative amplitude.
    row[3] = -std::exp(std::log(-m(4, 1)) + m(4, 2) * ln_r + m(4, 3) * ln_1mr + m(4, 4) * r);
    row_stamp_[static_cast<std::size_t>(e)] = stamp_;
}

float MolodtsovTable::edge_time(int i, int j, int e) {
    float t = 0;
    edge_times(i, j, e, e, &t);
    return t;
}

void MolodtsovTable::edge_times(int i, int j, int e0, int e1, float* out) {
    const FArray<float, 1>& E = v_.scratch_buffers.aux3_1024;
    use_pair_sum(i + j);
    current_s_ = E(i) + E(j);
    const std::size_t ne = edge_.size();
    const float ej = E(j);
    const float* ln_x = &ln_x_[static_cast<std::size_t>(j) * ne];
    const float* ln_1mx = &ln_1mx_[static_cast<std::size_t>(j) * ne];
    for (int e = e0; e <= e1; ++e) {
        const float u = edge_[static_cast<std::size_t>(e)];
        // Only edges strictly between the second pulse and the sum have a row.
        if (ln_x[e] == kInf || !(u < current_s_)) {
            out[e - e0] = kInf;
            continue;
        }
        set_row(e);
        const float* row = &row_[static_cast<std::size_t>(e) * 4];
        const float ln_f = row[0] + row[1] * ln_x[e] + row[2] * ln_1mx[e] + row[3] * (ej / u);
        out[e - e0] = ln_f > ln_tau_over_tmax_ ? tau_ * std::exp(-ln_f) : kInf;
    }
}

void MolodtsovTable::window(int i, int j, int k, float& t1, float& t2) {
    if (!linear_) {
        TIJK_MOLODTSOV(v_, i, j, k, tmax_, t1, t2);
        return;
    }
    const FArray<float, 1>& E = v_.scratch_buffers.aux3_1024;
    const float ej = E(j);
    if (E(i) <= 0.0f || ej <= 0.0f) {
        t1 = t2 = tmax_;
        return;
    }
    const float s = E(i) + ej;
    use_pair_sum(i + j);
    current_s_ = s;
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
    if (lower / s >= 1.0f || lower <= 0.0f) {
        t2 = 0.0f;
    } else if (ej / lower > 1.0f) {
        t2 = tmax_;
    } else {
        const float t = edge_time(i, j, k - 1);
        t2 = t > tmax_ ? tmax_ : t;
    }
}

}  // namespace vlk
