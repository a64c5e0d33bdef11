/*
 * Estimates pile-up quickly by convolving the spectrum with itself and scaling the result with
 * Poisson probabilities. fast_pileup alternates between two steps: it subtracts the current pup
 * from the data to get a pile-up-free estimate, then derives a new pup from that estimate, first
 * for double and then for triple pile-up. The steps share scratch buffers: pileup_free holds the
 * estimate, pileup_shape the latest convolution and pileup_double the double gains. The energy
 * table must be filled for 2 nch channels beforehand.
 */
#include "conditioning/pileup_models.h"

#include <cmath>
#include <vector>

#include "conditioning/lld.h"
#include "physics/channels.h"
#include "toolbox/format.h"
#include "toolbox/numerics.h"

namespace vlk {

namespace {

// k(i, j) of every pair j < i of the 2n channels: the channel of the energy difference
// E(i) - E(j), at least 1. Row i starts at (i - 1) * 2n.
std::vector<int> difference_channels(const Vlkcom& v, int n2) {
    // Depends on the energies alone, so one table serves every iteration. Entries with j >= i keep
    // the filler 1 and are not read by convolve.
    const FArray<float, 1>& E = v.scratch_buffers.pileup_energy;
    std::vector<int> k(static_cast<std::size_t>(n2) * static_cast<std::size_t>(n2), 1);
    for (int i = 1; i <= n2; ++i) {
        int* row = k.data() + static_cast<std::ptrdiff_t>(i - 1) * n2;
        for (int j = 1; j < i; ++j) {
            const int c = channel_int(E2CHANNEL(v, v.iong, E(i) - E(j)) + 0.5f);
            row[j - 1] = c < 1 ? 1 : c;
        }
    }
    return k;
}

// A(i) = sum over j < i of x(j) y(k(i, j)), terms with k(i, j) > kmax left out.
void convolve(const std::vector<int>& k, int n2, const FArray<float, 1>& x,
              const FArray<float, 1>& y, int kmax, FArray<float, 1>& A) {
    for (int i = 1; i <= n2; ++i) {
        const int* row = k.data() + static_cast<std::ptrdiff_t>(i - 1) * n2;
        float sum = 0.0f;
        for (int j = 1; j < i; ++j) {
            const int kk = row[j - 1];
            // With a negative calibration offset the channel of a difference can exceed 2n, so the
            // cut-off also keeps the index into y within range.
            if (kk <= kmax) sum += x(j) * y(kk);
        }
        A(i) = sum;
    }
}

// Subtracts the pup of the previous pass from the data, cut off at 0 so that no channel holds
// negative counts. With extend, the region below the discriminator is filled in, or channels 1 and
// 2 are cleared when none is set.
void pileup_free_estimate(Vlkcom& v, int n, bool extend) {
    const int g = v.iong;
    FArray<float, 1>& c = v.scratch_buffers.pileup_free;
    for (int i = 1; i <= n; ++i)
        c(i) = std::max(v.spectrum_set.data(i, g) - v.channel_work.pup(i), 0.0f);
    // convolve reads x(j) up to channel 2n - 1, so the upper half must not keep old values.
    for (int i = n + 1; i <= 2 * n; ++i) c(i) = 0.0f;
    if (!extend) return;
    if (v.pileup_setup.lld_set(g)) {
        EXTEND_LLD_AUX2_1024(v);
    } else {
        c(1) = 0.0f;
        if (n >= 2) c(2) = 0.0f;
    }
}

}  // namespace

void INTEGRA_AUTOCORR(Vlkcom& v) {
    const int n2 = 2 * v.geometry_setup.nch(v.iong);
    const float gamma = v.pileup_setup.gamma_amsel(v.iong);
    FArray<float, 1>& A = v.scratch_buffers.pileup_shape;
    FArray<float, 1>& W = v.scratch_buffers.pileup_shape_copy;
    for (int i = 1; i <= n2; ++i) {
        // The input is moved aside because the smeared shape is summed up in A itself.
        W(i) = A(i);
        A(i) = 0.0f;
    }
    for (int m = 1; m <= 48; ++m) {
        // An open integration rule with step gamma/49: the end point u = 1, where 1/sqrt(1 - u) is
        // infinite, is never evaluated. The weights add up to 2 (55/24 - 1/6 + 11/8) + 42 = 49, so
        // a constant is integrated exactly. gamma must be above 0.
        const float u = 1.0f - gamma + gamma * static_cast<float>(m) / 49.0f;
        const float s = std::sqrt(1.0f - u);
        float wt = 1.0f;
        if (m == 1 || m == 48) wt = 55.0f / 24.0f;
        if (m == 2 || m == 47) wt = -1.0f / 6.0f;
        if (m == 3 || m == 46) wt = 11.0f / 8.0f;
        for (int i = 1; i <= n2; ++i) {
            // The height i u falls between two channels and is shared linearly: i = 10 and u =
            // 0.93 give 9.3, so 0.7 goes to channel 9 and 0.3 to channel 10. A share for channel 0
            // is dropped.
            const float y = static_cast<float>(i) * u;
            const int lo = static_cast<int>(y);
            const int hi = lo + 1;
            const float phi = static_cast<float>(hi) - y;
            const float q = wt * W(i) / s;
            if (lo >= 1 && lo <= n2) A(lo) += phi * q;
            if (hi >= 1 && hi <= n2) A(hi) += (1.0f - phi) * q;
        }
    }
    const float scale = (gamma / 49.0f) / (2.0f * std::sqrt(gamma));
    for (int i = 1; i <= n2; ++i) A(i) *= scale;
}

bool fast_pileup(Vlkcom& v, const PileupWork& w) {
    const int g = v.iong;
    const int n = v.geometry_setup.nch(g);
    const int n2 = 2 * n;
    const PileupSetup& ps = v.pileup_setup;
    v.platform->message("calculate pile-up with Veskor and/or amsel algorithm: fast!");
    FArray<float, 1>& pup = v.channel_work.pup;
    // pup has to start at 0, which makes the first pile-up-free estimate the measured data.
    pup.fill(0.0f);
    v.channel_work.pupgains.fill(0.0f);
    v.channel_work.puplosses.fill(0.0f);
    if (n2 <= 0) return false;
    const std::vector<int> k = difference_channels(v, n2);
    FArray<float, 1>& c = v.scratch_buffers.pileup_free;
    FArray<float, 1>& A = v.scratch_buffers.pileup_shape;
    FArray<float, 1>& D = v.scratch_buffers.pileup_double;
    const float Tr = ps.realtime(g);
    const int M = v.run_options.pure_simulation ? 1 : 5;
    for (int t = 1; t <= M; ++t) {
        pileup_free_estimate(v, n, true);
        convolve(k, n2, c, c, n, A);
        float C = 0.0f;
        for (int i = 1; i <= n; ++i) C += c(i);
        if (ps.pileup_model(g) == 2 && ps.gamma_amsel(g) > 0.0f) INTEGRA_AUTOCORR(v);
        float S = 0.0f;
        for (int i = 1; i <= n2; ++i) S += A(i);
        // S is the divisor that normalises the shape below.
        if (S == 0.0f) return false;

        const float r = C / Tr;
        // p is the Poisson probability that no other pulse comes within t_resolve. For t_resolve r
        // = 0.01, p = 0.990 and p (1 - p) = 0.00985, so each channel loses 1.97 % of its counts.
        // The assignment to pup discards the previous pass.
        const float p = std::exp(-w.t_resolve * r);
        for (int i = 1; i <= n; ++i) pup(i) = -2.0f * p * (1.0f - p) * c(i);
        // With the rejector on, pur takes the place of t_resolve for the gains only; the losses
        // keep p.
        const float gp = ps.pur_on(g) ? std::exp(-ps.pur(g) * r) : p;
        const float G = gp * (1.0f - gp);
        if (t == M) {
            v.platform->message(fmt::Line()
                                    .text(" prob of losing/gaining counts to pileup in geo ")
                                    .i(g, 2)
                                    .text(" is")
                                    .e(p * (1.0f - p), 11, 4)
                                    .e(G, 11, 4)
                                    .str());
        }
        // Dividing by S gives D a total of C G. Without the rejector that is half the total loss,
        // as two lost counts make one summed count; the part above channel n falls outside pup.
        for (int i = 1; i <= n2; ++i) D(i) = C * G * A(i) / S;
        for (int i = 1; i <= n; ++i) pup(i) += D(i);

        // Triple pile-up from the second estimate.
        pileup_free_estimate(v, n, false);
        // A third pulse from c joins a double one from D, which reaches up to 2n, hence the wider
        // cut-off. A is overwritten here; the double shape is already in D.
        convolve(k, n2, c, D, n2, A);
        float C3 = 0.0f, D3 = 0.0f, T = 0.0f;
        for (int i = 1; i <= n; ++i) C3 += c(i);
        for (int i = 1; i <= n2; ++i) {
            D3 += D(i);
            T += A(i);
        }
        const float r3 = C3 / Tr;
        const float p3 = std::exp(-w.t_resolve * r3);
        // Single and double pulses are both lost when caught up in a triple event, which needs two
        // further arrivals and so the factor (1 - p3) squared.
        for (int i = 1; i <= n; ++i) pup(i) -= (c(i) + D(i)) * p3 * (1.0f - p3) * (1.0f - p3);
        const float g3 = ps.pur_on(g) ? std::exp(-ps.pur(g) * r3) : p3;
        if (T != 0.0f) {
            // Scales the triple shape to a total of D3 g3 (1 - g3)^2 over 2n channels; an empty
            // shape is left out to avoid dividing by zero.
            const float scale = D3 * g3 * (1.0f - g3) * (1.0f - g3) / T;
            for (int i = 1; i <= n; ++i) pup(i) += A(i) * scale;
        }
    }
    return true;
}

}  // namespace vlk
