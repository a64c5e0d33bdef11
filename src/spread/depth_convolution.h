// The convolutions of a synthesised spectrum: the depth convolution that spreads one
// channel's deposit with the energy spread of its depth, and the detector-resolution
// convolution of a work spectrum or of the whole simulated spectrum.
//
// The synthesis hands each deposit over as a value (its yield, channel and the slice's
// mean beam energy) with the spectrum it belongs to; the state keeps only what carries
// from one deposit to the next: simulation.npts_conv (the table row to search down from)
// and simulation.flag_new_el (rebuild the kernel for a new element).
//
// The state-taking routines are thin adapters over the kernels below, which take the
// constant tables and the spectra as plain arrays (channel c at index c).
#pragma once

#include <algorithm>
#include <cmath>

#include "datamodel/spectrum_evaluation.h"
#include "datamodel/vlkcom.h"

namespace vlk {

// One element's energy-spread table seen as two columns: row r (1..n) of the beam energy
// (falling with r) and of the width, `stride` floats apart.
struct SpreadColumns {
    const float* energy = nullptr;
    const float* width = nullptr;
    long stride = 1;        // between the energies of rows r and r + 1
    long width_stride = 1;  // between their widths
    int n = 0;
    bool falling = false;  // energies never rise with r: the bracketing row may be bisected
    int near = 0;          // a row near the one sought, where the search of a falling table
                           // begins (the row found does not depend on it)
    float e(int r) const { return energy[(r - 1) * stride]; }
    float w(int r) const { return width[(r - 1) * width_stride]; }
};

// Width of the table at beam energy `energy` with the row cursor `cursor` (1..n).
struct SpreadWidth {
    float width = 0;
    int row = 0;             // the lower bracketing row when `bracketed`
    bool bracketed = false;  // found between two rows by the downward search
};
SpreadWidth depth_width(const SpreadColumns& t, float energy, int cursor);

// Width by a search from the surface, the straight line through the bracketing rows
// (equal row energies take the mean of the two widths).
float depth_width_from_surface(const SpreadColumns& t, float energy);

// Adds value * w[|k|] to counts[c + k] for k = -hw..hw, targets outside [lo, hi] dropped.
inline void spread_channel(const float* w, int hw, float value, int c, float* counts, int lo, int hi) {
    const int k0 = std::max(-hw, lo - c);
    const int k1 = std::min(hw, hi - c);
    // The low wing reads the kernel backwards, the centre and the high wing forwards: two
    // loops without a sign test per channel (every channel still takes one product).
    const int k_mid = std::min(k1 + 1, 0);
    for (int k = k0; k < k_mid; ++k) counts[c + k] += value * w[-k];
    for (int k = std::max(k0, 0); k <= k1; ++k) counts[c + k] += value * w[k];
}

// One deposit of the synthesis: the yield `value` for channel `ich`, from a depth slice
// whose mean beam energy is `slice_energy` (keV).
struct Deposit {
    float value = 0;
    int ich = 0;
    float slice_energy = 0;
};

// The low-energy shift of window 1 (low_shift). The channels at the start of window 1 hold
// the tails of deposits below it, spread there with the width of the depth they come from:
// the shift keeps out of the figure the channels where a kernel of the fitted channels,
// were its deposit further down, would still put more than the start value allows. Every
// deposit into a channel of window 1 or above notes the width of its own kernel at that
// channel (whether the kernel is built for it or reused within its tolerance), but for the
// deepest channel of a run of an element's channels that its layer ends in: its kernel
// takes the spread at the middle of the channel, below the atoms, and which channel the
// layer's end falls into moves that width by a channel's depth as the end moves; that
// deposit notes the spread at the layer's end, which moves with it. The shift
// is then the smallest one, from the spectrum's start value (conv_kind) up, that the widest
// kernel of the fitted channels (lo + shift and above) does not ask to exceed
// (low_shift_for). A deposit below the fitted channels notes nothing, so the shift follows
// what the windows see: particles from deeper than the depth they probe, whose deposits
// lie below the first fitted channel however wide their spread, leave it as it is, and so
// does where the slabs of the layers fall. While the Markov chain runs the shift is neither
// reset nor moved.

// The shift a kernel of sigma channels asks for (t = int(tail * sigma) + 1 with tail the
// 1 % or 1e-3 point, conv_kind k: int(sigma sqrt(-2 ln(0.01 t / k))) + 1), at most the
// synthesis' channels; 0 where t is no more than k (the kernel's tail lies within the
// start value).
int low_shift_for(const SpectrumEvaluation& ev, float sigma, float tail);
// At the start of a synthesis: the shift at the start value, no kernel noted.
void start_low_shift(const SpectrumEvaluation& ev);
// Notes a kernel of sigma channels (its tail point `tail` sigmas) made for a deposit into
// channel c. Costs a comparison: the ask itself is worked out once the deposits are made.
void ask_low_shift(const SpectrumEvaluation& ev, float sigma, float tail, int c);
// The width noted so far at channel c, below 0 where a deposit into c notes none.
float noted_width_at(const SpectrumEvaluation& ev, int c);
// The deposit of element e just made into channel c, of a slice that the element's layer ends
// in, notes the spread at the beam energy `end` of the layer's end in place of its kernel's;
// `before` is what noted_width_at gave before the deposit. Nothing for a deposit that is not
// spread with depth.
void note_layer_end(const SpectrumEvaluation& ev, int e, int c, float before, float end);
// After the deposits: the shift from the widest kernels noted, walking only the channels
// that deposits reached; the widths noted are cleared for the next synthesis.
void settle_low_shift(const SpectrumEvaluation& ev);

// Spreads deposit d of the evaluated spectrum over the neighbouring channels of the work's
// channel_work.counts with a Gaussian whose width comes from column k of element e's
// energy-spread table at the slice's energy; while the layer partials are kept
// (layer_partials_on) the same goes into b_ijk of layer lam. The set-up and the model are
// read as const.
void depth_spread(const SpectrumEvaluation& ev, const Deposit& d, int e, int lam, int k);

// As depth_spread for a reaction spectrum; the width is column 2 at the slice's energy,
// found from the surface; the centre channel is never cut by the fitting windows.
void depth_spread_reaction(const SpectrumEvaluation& ev, const Deposit& d, int e, int lam);

// As depth_spread with the gamma-distributed energy loss of the channel's depth: the
// deposit is spread over the channels below the surface signal with the mean loss of its
// depth and the table's width less the detector resolution (applied separately afterwards).
// Writes anywhere in 1..nchcompr_max; on return conv_left and conv_right give the channels
// reached around the deposit channel (both 0 for a deposit left unspread).
void depth_spread_gamma(const SpectrumEvaluation& ev, const Deposit& d, int e, int lam, int k);

// depth_spread, depth_spread_reaction and depth_spread_gamma of spectrum g of the state.
void CONVDEPT(Vlkcom& v, int g, const Deposit& d, int e, int lam, int k);
void CONVDEPTNRA(Vlkcom& v, int g, const Deposit& d, int e, int lam);
void CONVDEPT_GAMMA(Vlkcom& v, int g, const Deposit& d, int e, int lam, int k);

// Romberg integration of f(x, p1, p2) from a to b to an absolute accuracy eps.
// nmax (in: at least 2) returns the levels used, h (in: the starting step, whole units of
// it; below 1 the whole interval) returns the starting step in use, work has room for nmax
// values. flag: 0 converged, 1 bad request (nmax < 2 or eps <= 0), 2 not converged (the
// last estimate is returned; the refinement stops beyond 128 intervals).
template <class F>
void QUAROM_PGAMMA(float a, float b, float eps, int& nmax, float& h, const F& f, float p1, float p2, float* work,
                   float& result, float& err, int& flag) {
    if (nmax < 2 || !(eps > 0.0f)) {
        flag = 1;
        return;
    }
    flag = 0;
    if (a == b) {
        result = err = h = 0.0f;
        nmax = 0;
        return;
    }
    const float span = b - a;
    // The starting intervals cover [a, b] exactly: a whole step that does not divide the
    // interval is shortened to one that does.
    constexpr float kMostIntervals = 1 << 20;
    float step = std::trunc(std::min(std::fabs(h), std::fabs(span)));
    int m = 1;
    if (step > 0.0f) {
        const float n = std::min(std::floor(std::fabs(span) / step + 0.5f), kMostIntervals);
        m = std::max(1, static_cast<int>(n));
    }
    step = span / static_cast<float>(m);
    h = step;
    float t = 0.5f * (f(a, p1, p2) + f(b, p1, p2));
    for (int j = 1; j < m; ++j) t += f(a + static_cast<float>(j) * step, p1, p2);
    t *= step;
    work[0] = t;
    const int levels = nmax;
    for (int i = 2; i <= levels; ++i) {
        step *= 0.5f;
        float s = 0.0f;
        for (int j = 0; j < m; ++j) s += f(a + static_cast<float>(2 * j + 1) * step, p1, p2);
        t = 0.5f * t + step * s;
        m *= 2;
        // Richardson row: work[l] = (4^l new[l-1] - old[l-1]) / (4^l - 1), in place.
        float old_prev = work[0];
        work[0] = t;
        float factor = 1.0f;
        for (int l = 1; l < i; ++l) {
            const float old_l = l <= i - 2 ? work[l] : 0.0f;
            factor *= 4.0f;
            work[l] = (factor * work[l - 1] - old_prev) / (factor - 1.0f);
            old_prev = old_l;
        }
        result = work[i - 1];
        err = std::fabs(work[i - 1] - work[i - 2]);
        nmax = i;
        if (err < eps) return;
        if (m > 128) {
            flag = 2;
            return;
        }
    }
    flag = 2;
}

// Convolves with the detector resolution of the evaluated spectrum g: mode 1 the work's
// channel_work.counts, mode 0 its result column totspc(., g), mode -1 the double-scattering
// spectrum in channel_work.counts with a width falling from 3 to 1 times the detector's.
// Reads the set-up and the model as const; the kernel goes into the spectrum's synthesis
// memory. The widths follow the spectrum's fitting windows (their first and last channel),
// or with `whole_spectrum` its channels 1..nch as if one window spanned them all.
void detector_convolution(const SpectrumEvaluation& ev, int mode, bool whole_spectrum = false);

// detector_convolution of spectrum g of the state.
void CONVFWHM(Vlkcom& v, int g, int mode, bool whole_spectrum = false);

}  // namespace vlk
