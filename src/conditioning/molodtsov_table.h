// Time windows of the Molodtsov-Gurbich pulse for every pair of channels of a pile-up
// calculation, prepared once per calculation. The window of pulses i then j summing into
// channel k is bounded by the times at which their summed pulse falls to the upper and the
// lower edge of channel k; those times depend on the pair only through the total height
// E(i) + E(j) and the height E(j) of the second pulse, so for a linear calibration (no
// quadratic term) the pulse-function coefficients are shared by every pair of one channel
// sum i + j and the logarithms by every second pulse and edge. The lower edge of channel k
// is then the upper edge of channel k - 1. A quadratic calibration takes the windows one by
// one from TIJK_MOLODTSOV.
#pragma once

#include <vector>

#include "datamodel/vlkcom.h"

namespace vlk {

class MolodtsovTable {
public:
    // For the current spectrum (n channels, energy table in pileup_energy), capped at tmax.
    MolodtsovTable(const Vlkcom& v, int n, float tmax);

    // The window [t1, t2] of TIJK_MOLODTSOV(i, j, k, tmax), i, j <= n, k <= 2n.
    void window(int i, int j, int k, float& t1, float& t2);

    // Whether the tables serve (a linear calibration); otherwise use TIJK_MOLODTSOV.
    bool linear() const { return linear_; }
    // Energies of the edges e = 0..2n (edge e: the upper edge of channel e, the lower edge
    // of channel e + 1).
    const float* edges() const { return edge_.data(); }
    // out[e - e0] = the time at which the sum of pulses i then j falls to edge e, for
    // e = e0..e1 (within 0..2n); +infinity when it does not within tmax (the edge at or
    // below 0 or the second pulse, or the time at least tmax). Edges at or above the sum
    // E(i) + E(j) are the caller's to test.
    void edge_times(int i, int j, int e0, int e1, float* out);

private:
    // Time at which the sum of pulses i and j falls to edge e (upper edge of channel e);
    // +infinity when it never does within tmax.
    float edge_time(int i, int j, int e);
    // The rows serve every pair of one channel sum i + j (total height s); they are
    // computed for the edges asked for, rows_lo_..rows_hi_ so far.
    void use_pair_sum(int sum, float s);
    void cover_rows(int e0, int e1);
    void set_rows(int e0, int e1);

    const Vlkcom& v_;
    float tmax_;
    float tau_;
    float ln_tau_over_tmax_;
    bool linear_;
    std::vector<float> edge_;       // edge e = 0..2n: E(e) + h
    std::vector<float> ln_x_;       // (j, e): ln(E(j)/edge e)
    std::vector<float> ln_1mx_;     // (j, e): ln(1 - E(j)/edge e)
    // Pulse-function coefficients ln A5, B5, C5, D5 of every edge for one pair sum.
    std::vector<float> row_a_, row_b_, row_c_, row_d_;
    // ln A (ln -A for row 4), B, C, D of the pulse-function rows 1 to 4.
    float ln_amp_[4] = {}, pow_r_[4] = {}, pow_1mr_[4] = {}, exp_r_[4] = {};
    int rows_lo_ = 0, rows_hi_ = -1;
    int current_sum_ = -1;
    float current_s_ = 0;
};

}  // namespace vlk
