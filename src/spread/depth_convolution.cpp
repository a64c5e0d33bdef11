#include "spread/depth_convolution.h"

#include <algorithm>
#include <cmath>

#include "datamodel/layer_partials.h"
#include "physics/channels.h"
#include "physics/detector_response.h"
#include "depth/rough_rows.h"
#include "depth/spread_rows.h"
#include "depth/synthesis_span.h"
#include "depth/stopping_lookup.h"
#include "toolbox/constants.h"
#include "toolbox/random.h"
#include "toolbox/numerics.h"

namespace vlk {

namespace {

constexpr float kOnePercent = 3.034854f;  // the Gaussian falls to 1 % of its peak
constexpr float kRebuild = 0.002f;        // relative width change that rebuilds a kernel
constexpr float kMinSigma = 0.001f;       // channels
constexpr float kGammaTail = 3.7169223f;  // 1e-3 point: low-energy shift of the gamma kernel
constexpr float kMinLoss = 0.25f;         // smallest mean loss of the gamma kernel, channels
constexpr int kRombergLevels = 500;

SpreadColumns columns(const SpectrumEvaluation& ev, int e, int q) {
    const int g = ev.g;
    const DepthSlab& ds = ev.work.depth_slab;
    // The spread tables with the model's detector resolution (the low-energy pass's rows
    // where it rebuilt them in this synthesis).
    const FArray<float, 4>& d = spread_table(ds, ev.derived, g, e);
    SpreadColumns t;
    t.n = spread_npts(ds, ev.renewed.depth_tables, g, e);
    if (t.n < 1) return t;
    t.energy = &d(g, e, 1, 1);
    t.width = &d(g, e, q, 1);
    t.stride = &d(g, e, 1, 2) - &d(g, e, 1, 1);
    t.width_stride = t.stride;
    // The widths with the roughness of the current synthesis, when it has them.
    if (q == 2 && rough_rows_held(ev.work, g, e)) {
        t.width = &ev.work.depth_slab.rough_fwhm(1, e);
        t.width_stride = 1;
    }
    return t;
}

float line(float e1, float w1, float e2, float w2, float e) {
    if (e1 == e2) return 0.5f * (w1 + w2);
    return w1 + (w2 - w1) / (e2 - e1) * (e - e1);
}

// The deposit also goes into the layer's partial spectrum, within [lo, hi] (the centre
// without that test when centre_free), widening its channel range.
void add_partial(const SpectrumEvaluation& ev, int e, int lam, const float* w, int hw, float value, int c, int lo,
                 int hi, bool centre_free) {
    const int g = ev.g;
    PartialSpectra& p = ev.partials;
    const int nmax = ev.run.sizing.channel_extent();
    for (int k = -hw; k <= hw; ++k) {
        const int t = c + k;
        const bool inside = (k == 0 && centre_free) ? (t >= 1 && t <= nmax) : (t >= lo && t <= hi);
        if (!inside) continue;
        p.b_ijk(g, e, lam, t) += value * w[k < 0 ? -k : k];
        if (k < 0) p.b_ijk_lim(g, e, lam, 1) = std::min(p.b_ijk_lim(g, e, lam, 1), t);
        if (k > 0) p.b_ijk_lim(g, e, lam, 2) = std::max(p.b_ijk_lim(g, e, lam, 2), t);
    }
}

// The channels of the spectrum's synthesis, kept inside the work spectrum.
void window(const SpectrumEvaluation& ev, int& lo, int& hi) {
    const ChannelSpan w = synthesis_span(ev);
    lo = std::max(w.lo, 1);
    hi = std::min(w.hi, ev.run.sizing.channel_extent());
}

// The work spectrum of a deposit and the channels it may reach.
struct Target {
    int lo, hi;
    float* counts;  // channel c at counts[c]
};
Target target(const SpectrumEvaluation& ev) {
    Target t{1, 0, ev.work.channel_work.counts.data() - 1};
    window(ev, t.lo, t.hi);
    return t;
}


// ask_low_shift, inlined into the convolutions that call it on every deposit.
[[gnu::always_inline]] inline void note_width(const SpectrumEvaluation& ev, float sigma, float tail, int c) {
    if (ev.model.sample.mcmc_running) return;
    SimulationState& sim = ev.work.simulation;
    // A deposit below the first window is made for the tail it spreads into it: its kernel
    // asks for nothing. One above the channels synthesised asks at the last of them. Outside
    // a synthesis (before its start) nothing is noted.
    if (c < sim.shift_first || sim.shift_last < 1) return;
    const int at = std::min(c, sim.shift_last);
    float& widest = ev.work.scratch_buffers.shift_sigma(at);
    if (sigma > widest) widest = sigma;
    sim.shift_bottom = std::min(sim.shift_bottom, at);
    sim.shift_top = std::max(sim.shift_top, at);
    sim.shift_tail = std::max(sim.shift_tail, tail);
}

// Builds the Gaussian kernel of width `width` (keV FWHM) into spectrum g's dsigmad unless the
// last kernel (sigma in sigfwhm) is within 0.2 % of it and `may_reuse`, for a deposit into
// channel c. True when built.
bool gauss_kernel(const SpectrumEvaluation& ev, float width, bool may_reuse, int c) {
    const int g = ev.g;
    const float sigma = std::max(width / kFwhmPerSigma / ev.model.geo_params.exp_par(exp_slot::kGain, g), kMinSigma);
    // Every deposit notes its own width for the shift, whether its kernel is built or
    // reused: which deposits rebuild the kernel follows where the slabs fall.
    note_width(ev, sigma, kOnePercent, c);
    SynthesisMemory& m = ev.work.synthesis_memory(g);
    if (may_reuse && std::fabs(sigma - m.sigfwhm) < kRebuild * sigma) return false;
    m.sigfwhm = sigma;
    m.kernel_half_width = simpson_gauss_kernel(sigma, synthesis_channels(ev), &m.dsigmad(0));
    return true;
}

// Whether the energies of the table never rise from one row to the next (a NaN says no).
bool energies_fall(const SpreadColumns& t) {
    for (int r = 2; r <= t.n; ++r)
        if (!(t.e(r) <= t.e(r - 1))) return false;
    return true;
}

// The row order is checked once per element of a spectrum: the synthesis marks the start of
// every element, and the table does not change while that element is mapped.
void mark_falling_rows(SimulationState& sim, SpreadColumns& t, int g, int e) {
    if (sim.flag_new_el || sim.rows_fall_g != g || sim.rows_fall_e != e) {
        sim.rows_fall = energies_fall(t);
        sim.rows_fall_g = g;
        sim.rows_fall_e = e;
    }
    t.falling = sim.rows_fall;
}

// Last row p of a falling table with e(p) >= energy (e(1) >= energy is known). The rows
// e(p) >= energy are the first ones, so the row is bracketed by steps that double outwards
// from t.near and then bisected: successive deposits of an element lie a row or two apart,
// and the search takes a few probes where a bisection of the whole table takes many.
int last_row_at_or_above(const SpreadColumns& t, float energy) {
    const int near = std::clamp(t.near, 1, t.n);
    int lo = 1, hi = t.n;  // e(lo) >= energy and the row is in lo..hi
    if (t.e(near) >= energy) {
        lo = near;
        for (int step = 1; lo < hi; step *= 2) {
            const int probe = lo + step;
            if (probe > t.n) break;
            if (t.e(probe) < energy) {
                hi = probe - 1;
                break;
            }
            lo = probe;
        }
    } else {
        hi = near - 1;
        for (int step = 1;; step *= 2) {
            const int probe = std::max(near - step, 1);
            if (t.e(probe) >= energy) {
                lo = probe;
                break;
            }
            hi = probe - 1;
        }
    }
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (t.e(mid) >= energy) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

// depth_width, inlined into the convolutions that call it on every deposit. Forced: a call
// hands the result back packed in registers through the stack, and reading the flag and the
// width back stalls on that store on every deposit.
[[gnu::always_inline]] inline SpreadWidth width_at(const SpreadColumns& t, float energy, int cursor) {
    SpreadWidth s;
    if (t.n < 1) return s;
    const int r0 = std::clamp(cursor, 1, t.n);
    if (t.e(r0) > energy) {
        s.width = t.w(r0);
        return s;
    }
    if (energy <= t.e(1) && r0 > 1 && t.falling) {
        // The downward search below stops at the largest row r <= r0 with
        // e(r) <= energy <= e(r-1); in a falling table that row is found by bisection.
        const int r = std::min(r0, last_row_at_or_above(t, energy) + 1);
        s.width = line(t.e(r - 1), t.w(r - 1), t.e(r), t.w(r), energy);
        s.row = r;
        s.bracketed = true;
        return s;
    }
    if (energy <= t.e(1) && r0 > 1) {
        for (int r = r0; r >= 2; --r) {
            if (t.e(r) <= energy && energy <= t.e(r - 1)) {
                s.width = line(t.e(r - 1), t.w(r - 1), t.e(r), t.w(r), energy);
                s.row = r;
                s.bracketed = true;
                return s;
            }
        }
    }
    s.width = t.w(1);
    return s;
}

}  // namespace

SpreadWidth depth_width(const SpreadColumns& t, float energy, int cursor) { return width_at(t, energy, cursor); }

float depth_width_from_surface(const SpreadColumns& t, float energy) {
    if (t.n < 1) return 0.0f;
    if (energy >= t.e(1) || t.n < 2) return t.w(1);
    int r = t.n - 1;
    for (int i = 1; i <= t.n - 1; ++i) {
        if (t.e(i) >= energy && energy >= t.e(i + 1)) {
            r = i;
            break;
        }
    }
    return line(t.e(r), t.w(r), t.e(r + 1), t.w(r + 1), energy);
}

int low_shift_for(const SpectrumEvaluation& ev, float sigma, float tail) {
    const GeometrySetup& gs = ev.setup.geometry_setup;
    const int t = channel_int(tail * sigma) + 1;
    // conv_kind counts the spectrum's own channels; the synthesis works on its file's. A
    // kernel whose tail point lies within the start value asks for nothing.
    const int kind = gs.conv_kind(ev.g) * channel_factor(ev);
    if (t <= kind || kind <= 0) return 0;
    const float z = -2.0f * std::log(0.01f * static_cast<float>(t) / static_cast<float>(kind));
    if (z <= 0.0f) return 0;
    // A shift beyond the spectrum's channels shifts it out all the same.
    return std::min(channel_int(sigma * std::sqrt(z)) + 1, synthesis_channels(ev));
}

namespace {

// Clears the widths noted by the deposits of the last synthesis on this work.
void clear_noted_widths(const SpectrumEvaluation& ev) {
    SimulationState& sim = ev.work.simulation;
    FArray<float, 1>& widest = ev.work.scratch_buffers.shift_sigma;
    for (int c = sim.shift_bottom; c <= sim.shift_top; ++c) widest(c) = 0.0f;
    sim.shift_bottom = 1;
    sim.shift_top = 0;
    sim.shift_tail = 0.0f;
}

}  // namespace

void start_low_shift(const SpectrumEvaluation& ev) {
    if (ev.model.sample.mcmc_running) return;
    ev.work.synthesis_memory(ev.g).low_shift = ev.setup.geometry_setup.conv_kind(ev.g) * channel_factor(ev);
    // Left by a synthesis that ended before settling its shift.
    clear_noted_widths(ev);
    SimulationState& sim = ev.work.simulation;
    sim.shift_first = synthesis_windows(ev).lo;
    sim.shift_last = synthesis_channels(ev);
    sim.shift_bottom = sim.shift_last + 1;
    sim.shift_top = 0;
}

void ask_low_shift(const SpectrumEvaluation& ev, float sigma, float tail, int c) { note_width(ev, sigma, tail, c); }

void settle_low_shift(const SpectrumEvaluation& ev) {
    if (ev.model.sample.mcmc_running) return;
    int& shift = ev.work.synthesis_memory(ev.g).low_shift;
    const FArray<float, 1>& noted = ev.work.scratch_buffers.shift_sigma;
    const SimulationState& sim = ev.work.simulation;
    const int lo = synthesis_windows(ev).lo;
    const int n = synthesis_channels(ev);
    // A kernel of sigma channels asks for at most sigma * sqrt(2 ln(100 k)) + 1 (k the start
    // value in channels; its tail point lies at least one channel out): below that bound
    // the ask itself need not be worked out.
    const float k = static_cast<float>(ev.setup.geometry_setup.conv_kind(ev.g) * channel_factor(ev));
    const float most_per_sigma = k > 0.0f ? std::sqrt(std::max(2.0f * std::log(100.0f * k), 0.0f)) : 0.0f;
    // The smallest shift s, from the start value up, that the widest kernel of the channels
    // from lo + s up does not ask to exceed: walked down from the highest channel noted,
    // the widest kernel of the channels above grows as s falls, and the walk stops where it
    // asks for more than s. Only the channels that deposits reached are walked.
    float widest = 0.0f;
    float asked_for = -1.0f;  // the widest kernel whose ask `asked` is
    int asked = 0;
    for (int s = sim.shift_top - lo; s >= shift; --s) {
        if (lo + s >= sim.shift_bottom) widest = std::max(widest, noted(lo + s));
        if (widest * most_per_sigma + 1.0f <= static_cast<float>(s)) continue;
        if (widest != asked_for) {
            asked = low_shift_for(ev, widest, sim.shift_tail);
            asked_for = widest;
        }
        if (asked > s) {
            shift = std::min(s + 1, n);
            break;
        }
    }
    clear_noted_widths(ev);
}

void depth_spread(const SpectrumEvaluation& ev, const Deposit& d, int e, int lam, int q) {
    const int g = ev.g;
    SimulationState& sim = ev.work.simulation;
    const Target to = target(ev);
    const float value = d.value;
    const int c0 = d.ich, lo = to.lo, hi = to.hi;
    float* counts = to.counts;
    SpreadColumns t = columns(ev, e, q);
    mark_falling_rows(sim, t, g, e);
    t.near = sim.spread_row_near;
    const SpreadWidth s = width_at(t, d.slice_energy, sim.npts_conv);
    if (s.bracketed) sim.spread_row_near = s.row;
    if (gauss_kernel(ev, s.width, s.bracketed && !sim.flag_new_el, c0) && s.bracketed) sim.npts_conv = s.row;
    const SynthesisMemory& m = ev.work.synthesis_memory(g);
    const float* w = &m.dsigmad(0);
    const int hw = m.kernel_half_width;
    spread_channel(w, hw, value, c0, counts, lo, hi);
    if (layer_partials_on(ev)) add_partial(ev, e, lam, w, hw, value, c0, lo, hi, false);
    sim.flag_new_el = false;
}

void depth_spread_reaction(const SpectrumEvaluation& ev, const Deposit& d, int e, int lam) {
    const Target to = target(ev);
    const float value = d.value;
    const int c0 = d.ich, lo = to.lo, hi = to.hi;
    float* counts = to.counts;
    gauss_kernel(ev, depth_width_from_surface(columns(ev, e, 2), d.slice_energy), true, c0);
    const SynthesisMemory& m = ev.work.synthesis_memory(ev.g);
    const float* w = &m.dsigmad(0);
    const int hw = m.kernel_half_width;
    if (c0 > 0 && c0 <= ev.run.sizing.channel_extent()) counts[c0] += value * w[0];
    for (int k = 1; k <= hw; ++k) {
        if (c0 - k >= lo && c0 - k <= hi) counts[c0 - k] += value * w[k];
        if (c0 + k >= lo && c0 + k <= hi) counts[c0 + k] += value * w[k];
    }
    if (layer_partials_on(ev)) add_partial(ev, e, lam, w, hw, value, c0, lo, hi, true);
}

namespace {

// The gamma density (PGAMMA) with its normalisation computed once per kernel.
struct GammaDensity {
    float shape, rate;
    double log_norm;
    GammaDensity(float k, float lambda) : shape(k), rate(lambda), log_norm(gamma_log_norm(k, lambda)) {}
    float operator()(float x, float, float) const { return gamma_density(x, shape, rate, log_norm); }
};

// y into channel t of the work spectrum and, while the layer partials are kept, of layer
// lam's partial spectrum, widening its channel range.
void add_to_channel(const SpectrumEvaluation& ev, int e, int lam, int t, float y) {
    const int g = ev.g;
    ev.work.channel_work.counts(t) += y;
    if (!layer_partials_on(ev)) return;
    PartialSpectra& p = ev.partials;
    p.b_ijk(g, e, lam, t) += y;
    p.b_ijk_lim(g, e, lam, 1) = std::min(p.b_ijk_lim(g, e, lam, 1), t);
    p.b_ijk_lim(g, e, lam, 2) = std::max(p.b_ijk_lim(g, e, lam, 2), t);
}

// The deposit into its own channel, unspread: it reaches no other channel.
void add_unspread(const SpectrumEvaluation& ev, const Deposit& d, int e, int lam) {
    SimulationState& sim = ev.work.simulation;
    sim.conv_left = sim.conv_right = 0;
    if (d.ich >= 1 && d.ich <= ev.run.sizing.channel_extent()) add_to_channel(ev, e, lam, d.ich, d.value);
}

// Mean energy loss (channels) of a particle detected in channel c0 relative to the surface
// signal of the isotope; behind a beam foil the foil's loss of the beam (from the energy in
// front of it that the model's beam energy behind it comes from) is counted as well.
float mean_loss(const SpectrumEvaluation& ev, int e, int c0) {
    const int g = ev.g;
    const SampleSetup& setup = ev.setup;
    const GeometrySetup& gs = setup.geometry_setup;
    const float gain = ev.model.geo_params.exp_par(exp_slot::kGain, g);
    const float loss = ev.work.depth_slab.eout_iso(2) - CHANNEL2E(ev.model, g, c0);
    if (!setup.detector_setup.beamfoil_on(g)) return loss / gain;
    const float e6 = ev.model.geo_params.exp_par(exp_slot::kBeamEnergy, g);
    const float e0 = ev.derived.beamfoil_state_front(g);
    if (e0 == e6) return loss / gain;
    if (!gs.is_rbs(g) && !gs.is_erda(g))
        return (reaction_energy(setup, ev.derived, g, e0) - reaction_energy(setup, ev.derived, g, e6) + loss) / gain;
    return (loss + (e0 - e6) * ev.derived.recoi(e, g)) / gain;
}

// Channel weights p(ch), ch = lo..hi, of an energy loss with the gamma density f of mean
// delta channels, into w[1..]: the density integrated over each channel (a loss x lands in
// channel c0 + delta - x). Normalised when they sum above 1; for a density that diverges
// at zero loss the part lost below the clamp goes to the channel of the smallest losses.
void gamma_weights(const GammaDensity& f, int c0, float delta, int lo, int hi, float* w) {
    float work[kRombergLevels];
    float sum = 0.0f;
    for (int ch = lo; ch <= hi; ++ch) {
        const float mid = static_cast<float>(c0 - ch) + delta;
        const float a = mid - 0.5f;
        const float b = mid + 0.5f;
        int levels = kRombergLevels;
        float h = (b - a) / 5555.0f;
        float p = 0.0f, err = 0.0f;
        int flag = 0;
        QUAROM_PGAMMA(a, b, 1e-7f, levels, h, f, f.shape, f.rate, work, p, err, flag);
        w[ch - lo + 1] = p;
        sum += p;
    }
    if (sum > 1.0f) {
        for (int ch = lo; ch <= hi; ++ch) w[ch - lo + 1] /= sum;
    } else if (f.shape < 1.0f && sum < 1.0f) {
        w[hi - lo + 1] += 1.0f - sum;
    }
}

// The width (keV FWHM) of a spread table's column q that is the straggling's own: column 2
// includes the detector resolution, which is convolved apart afterwards; 0 where the width
// does not exceed it.
float own_straggling_width(const FittedModel& model, int g, int q, float width) {
    if (q != 2) return width;
    const float det = model.geo_params.exp_par(exp_slot::kFwhm, g);
    return std::sqrt(std::max(width * width - det * det, 0.0f));
}

}  // namespace

void depth_spread_gamma(const SpectrumEvaluation& ev, const Deposit& d, int e, int lam, int q) {
    const int g = ev.g;
    const FArray<float, 2>& exp_par = ev.model.geo_params.exp_par;
    SimulationState& sim = ev.work.simulation;
    const int c0 = d.ich;
    SpreadColumns t = columns(ev, e, q);
    mark_falling_rows(sim, t, g, e);
    t.near = sim.spread_row_near;
    const SpreadWidth s = width_at(t, d.slice_energy, sim.npts_conv);
    if (s.bracketed) sim.npts_conv = sim.spread_row_near = s.row;
    sim.flag_new_el = false;

    // The table's width includes the detector resolution, applied separately afterwards;
    // a width that does not exceed it leaves no spread of its own.
    const float width = own_straggling_width(ev.model, g, q, s.width);
    if (!(width > 0.0f)) {
        add_unspread(ev, d, e, lam);
        return;
    }
    const float sigma = width / kFwhmPerSigma / exp_par(exp_slot::kGain, g);
    ev.work.synthesis_memory(g).sigfwhm = sigma;
    note_width(ev, sigma, kGammaTail, c0);

    float delta = mean_loss(ev, e, c0);
    if (!(delta > 0.0f)) {
        add_unspread(ev, d, e, lam);
        return;
    }
    delta = std::max(delta, kMinLoss);
    const GammaDensity f((delta / sigma) * (delta / sigma), delta / (sigma * sigma));

    // Losses from x_lo to x_hi, x_hi widened while the density there is not negligible.
    const float nch = static_cast<float>(synthesis_channels(ev));
    float x_hi = delta + kGaussTail * sigma;
    while (f(x_hi, 0.0f, 0.0f) > 1e-5f && 1.2f * x_hi <= nch) x_hi *= 1.2f;
    const float x_lo = std::max(delta - kGaussTail * sigma, 0.0f);
    const int nmax = ev.run.sizing.channel_extent();
    const int ch_a = std::max(c0 + channel_int(delta - 0.5f - x_hi), 1);
    const int ch_b = std::min(c0 + channel_int(delta + 0.5f - x_lo), nmax);
    if (ch_b < ch_a) {
        add_unspread(ev, d, e, lam);
        return;
    }

    float* w = &ev.work.response_tables.dsigmad_gamma(0, g);
    gamma_weights(f, c0, delta, ch_a, ch_b, w);
    for (int ch = ch_a; ch <= ch_b; ++ch) {
        add_to_channel(ev, e, lam, ch, d.value * w[ch - ch_a + 1]);
    }
    sim.conv_right = ch_b - c0;
    sim.conv_left = c0 - ch_a;
}

float noted_width_at(const SpectrumEvaluation& ev, int c) {
    const SimulationState& sim = ev.work.simulation;
    if (ev.model.sample.mcmc_running || c < sim.shift_first || sim.shift_last < 1) return -1.0f;
    return ev.work.scratch_buffers.shift_sigma(std::min(c, sim.shift_last));
}

void note_layer_end(const SpectrumEvaluation& ev, int e, int c, float before, float end) {
    const int g = ev.g;
    if (before < 0.0f || ev.renewed.depth_tables.depth_mode(g, e) < DepthMode::kComputed) return;
    const float gain = ev.model.geo_params.exp_par(exp_slot::kGain, g);
    float width = depth_width_from_surface(columns(ev, e, 2), end);
    if (ev.setup.spread_setup.stragg_shape(g) == StragglingShape::kGamma) {
        width = own_straggling_width(ev.model, g, 2, width);
        if (!(width > 0.0f)) return;
    }
    const float sigma = std::max(width / kFwhmPerSigma / gain, kMinSigma);
    const SimulationState& sim = ev.work.simulation;
    ev.work.scratch_buffers.shift_sigma(std::min(c, sim.shift_last)) = std::max(before, sigma);
}

void CONVDEPT(Vlkcom& v, int g, const Deposit& d, int e, int lam, int k) {
    depth_spread(spectrum_evaluation(v, g), d, e, lam, k);
}

void CONVDEPTNRA(Vlkcom& v, int g, const Deposit& d, int e, int lam) {
    depth_spread_reaction(spectrum_evaluation(v, g), d, e, lam);
}

void CONVDEPT_GAMMA(Vlkcom& v, int g, const Deposit& d, int e, int lam, int k) {
    depth_spread_gamma(spectrum_evaluation(v, g), d, e, lam, k);
}

}  // namespace vlk
