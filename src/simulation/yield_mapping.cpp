#include "simulation/yield_mapping.h"

#include <algorithm>
#include <cmath>

#include "datamodel/layer_partials.h"
#include "datamodel/spectrum_evaluation.h"
#include "depth/spread_rows.h"
#include "depth/synthesis_span.h"
#include "physics/channels.h"
#include "physics/xsec_tables.h"
#include "simulation/slab_pieces.h"
#include "spread/depth_convolution.h"
#include "toolbox/numerics.h"

namespace vlk {
namespace {

// The resonance and angular-spread factors of a slice with mean beam energy em at slab or
// point j.
float slice_factors(const SpectrumEvaluation& ev, int e, int i, float em, int j) {
    const int g = ev.g;
    const SampleSetup& setup = ev.setup;
    float f = 1;
    if (setup.xsec_table.res_active(e, g)) f *= ev.work.depth_slab.res_nonrutcs(e, j, g);
    if (setup.spread_setup.f_d_ascatt(e, i, g)) {
        const float q = em / setup.geometry_setup.scross(g) + 0.5f;
        const int k = !(q > 0.0f) ? 0 : std::min(static_cast<int>(std::min(q, 2e9f)), ev.run.sizing.icross);
        f *= ev.renewed.depth_tables.x_as(e, i, k, g);
    }
    return f;
}

// The deposit into channel c of a depth slice with beam energies e0, e1 at its ends holding
// the amount a of the isotope; j is the slice's point or slab.
Deposit slice_yield(const SpectrumEvaluation& ev, float p, int e, int i, float e0, float e1, float a, int j, int c) {
    // The final synthesis notes the beam energies at which it reads each element's cross
    // section, for the run driver to compare with a table's range (held beyond it).
    if (ev.work.simulation.flag_final && a != 0.0f) ev.work.synthesis_memory(ev.g).note_table_energies(e, e0, e1);
    float r = 1;
    float s = 1;
    CROSSSECTION_SCREENING(ev.run, ev.setup, ev.derived, ev.g, e, e0, e1, r, s);
    const float em = (e0 + e1) / 2.0f;
    return {r * s * a * p / (em * em) * slice_factors(ev, e, i, em, j), c, em};
}

// The element takes the detector resolution alone while the spectrum convolves straggling:
// its spectrum is convolved with the resolution by itself.
bool detector_only(const SpectrumEvaluation& ev, int e) {
    return ev.renewed.depth_tables.depth_mode(ev.g, e) == DepthMode::kDetector &&
           ev.setup.spread_setup.stragg_state(ev.g) >= StragglingState::kStraggling;
}

// Puts deposit d of layer lam straight into its channel when the element's spectrum is
// not spread with depth; false when the depth convolution has to spread it instead.
bool deposit_plain(const SpectrumEvaluation& ev, const Deposit& d, int e, int lam) {
    const int g = ev.g;
    if (ev.renewed.depth_tables.depth_mode(g, e) >= DepthMode::kComputed) return false;
    const int c = d.ich;
    const float y = d.value;
    ev.work.channel_work.counts(c) += y;
    if (layer_partials_on(ev)) {
        PartialSpectra& ps = ev.partials;
        ps.b_ijk(g, e, lam, c) += y;
        ps.b_ijk_lim(g, e, lam, 1) = std::min(ps.b_ijk_lim(g, e, lam, 1), c);
        ps.b_ijk_lim(g, e, lam, 2) = std::max(ps.b_ijk_lim(g, e, lam, 2), c);
    }
    return true;
}

// Puts deposit d of layer lam into its channel: directly, or through the depth
// convolution when the element's spectrum is spread with depth.
[[gnu::always_inline]] inline void deposit(const SpectrumEvaluation& ev, const Deposit& d, int e, int lam) {
    if (deposit_plain(ev, d, e, lam) || !(d.value > 0.0f)) return;
    const int g = ev.g;
    ev.work.simulation.npts_conv = spread_npts(ev.work.depth_slab, ev.renewed.depth_tables, g, e);
    if (ev.setup.spread_setup.stragg_shape(g) == StragglingShape::kGamma) depth_spread_gamma(ev, d, e, lam, 2);
    else depth_spread(ev, d, e, lam, 2);
}

// As deposit for a reaction spectrum, whose spread is looked up at the mean beam energy
// of the piece.
void deposit_reaction(const SpectrumEvaluation& ev, const Deposit& d, int e, int lam) {
    if (deposit_plain(ev, d, e, lam) || !(d.value > 0.0f)) return;
    depth_spread_reaction(ev, d, e, lam);
}

// The isotope's spectrum convolved with the detector resolution when its element is not
// spread with depth but the spectrum computes straggling.
void resolution_of_isotope(const SpectrumEvaluation& ev, int e) {
    if (detector_only(ev, e)) detector_convolution(ev, 1);
}

// The beam energy (keV) at the end of the element's layer in the slice of a channel whose
// upper edge lies in slab `top` and whose lower edge is the detected energy `lower`: at the
// bottom of the deepest slab holding atoms, when that slab ends above the lower edge (a layer
// of the element ends in the channel); -1 when the atoms reach the lower edge, or no slab
// holds any. `last` is the element's last point.
float layer_end_energy(const DepthSlab& ds, int top, int last, float lower) {
    int bottom = top;  // the slab of the lower edge
    while (bottom + 1 < last && ds.eout_iso(bottom + 1) > lower) ++bottom;
    if (ds.slab_atoms(bottom) > 0.0f) return -1.0f;
    for (int j = bottom - 1; j >= top; --j)
        if (ds.slab_atoms(j) > 0.0f) return ds.EIN(j + 1);
    return -1.0f;
}

// Deposit d of layer lam, the deepest of a run of element e's channels, whose channel's upper
// edge lies in slab `top` and whose lower edge is the detected energy `lower` (`last` the
// element's last point): where a layer of the element ends in the channel, the low-energy
// shift notes the spread at the layer's end for it.
[[gnu::noinline]] void deposit_deepest(const SpectrumEvaluation& ev, const Deposit& d, int e, int lam, int top, int last,
                                       float lower) {
    const float end = layer_end_energy(ev.work.depth_slab, top, last, lower);
    const float before = end < 0.0f ? -1.0f : noted_width_at(ev, d.ich);
    deposit(ev, d, e, lam);
    if (before >= 0.0f && d.value > 0.0f) note_layer_end(ev, e, d.ich, before, end);
}

}  // namespace

void EXPAND(const SpectrumEvaluation& ev, float p, int e, int i) {
    const int g = ev.g;
    const SampleSetup& setup = ev.setup;
    DepthSlab& ds = ev.work.depth_slab;
    const int last = ds.last_point(g, e);
    if (ev.renewed.depth_tables.depth_mode(g, e) >= DepthMode::kComputed)
        ev.work.simulation.npts_conv = spread_npts(ds, ev.renewed.depth_tables, g, e);
    ds.cum_atoms(2) = 0;
    for (int j = 2; j < last; ++j) ds.cum_atoms(j + 1) = ds.cum_atoms(j) + ds.slab_atoms(j);

    // Lower edge of the first channel.
    const float ed = ds.eout_iso(last);
    const float emin_fix = synthesis_emin(ev);
    const ChannelSpan span = synthesis_span(ev);
    int first;
    float edge;
    if (ed > emin_fix) {
        // Channel 1 holds the energies from the lower edge of channel 1 up; a grid that goes
        // below it fills channel 1 from there (below it, channel 1 would be left empty, or
        // take energies below its edge).
        const float bottom = CHANNEL2E(ev.model, g, 0);
        if (ed > bottom) {
            first = std::max(channel_int(E2CHANNEL(ev.model, g, ed)) + 1, 1);
            edge = ed;
        } else {
            first = 1;
            edge = bottom;
        }
    } else if (setup.spread_setup.flag_lowe(g)) {
        first = std::max(channel_int(E2CHANNEL(ev.model, g, ed)), 0) + 1;
        edge = ed;
    } else {
        first = span.lo;
        edge = emin_fix;
    }
    int pt = last - 1;
    while (pt >= 2 && !(ds.eout_iso(pt) > edge)) --pt;
    if (pt < 2) return;

    auto at = [&](float energy, float& e_beam, float& amount) {
        const float u = (energy - ds.eout_iso(pt)) / (ds.eout_iso(pt + 1) - ds.eout_iso(pt));
        e_beam = ds.EIN(pt) + u * (ds.EIN(pt + 1) - ds.EIN(pt));
        amount = ds.cum_atoms(pt) + u * (ds.cum_atoms(pt + 1) - ds.cum_atoms(pt));
    };
    float e0 = 0;
    float a0 = 0;
    at(edge, e0, a0);
    const int top = std::min(ev.derived.surface_channel(e, g), span.hi);
    // The channel of the last deposit: a deposit with none in the channel below is the
    // deepest of a run of the element's channels.
    int deposited = first - 2;
    for (int c = first; c <= top; ++c) {
        const float upper = CHANNEL2E(ev.model, g, c);
        while (upper >= ds.eout_iso(pt) && pt > 2) --pt;
        if (ds.eout_iso(pt) < 0.0f) break;
        const bool above_surface = upper > ds.eout_iso(pt);
        float e1 = ds.EIN(pt);
        float a1 = 0;
        if (!above_surface) at(upper, e1, a1);
        if (a1 != a0) {
            if ((e0 + e1) / 2.0f < 0.0f) break;
            const int lam = ds.slab_conc(pt, e) != 0.0f ? ds.slab_layer(pt) : ds.slab_layer(pt + 1);
            const Deposit d = slice_yield(ev, p, e, i, e0, e1, a0 - a1, pt, c);
            if (deposited == c - 1) [[likely]]
                deposit(ev, d, e, lam);
            else
                deposit_deepest(ev, d, e, lam, pt, last, c == first ? edge : CHANNEL2E(ev.model, g, c - 1));
            deposited = c;
        }
        e0 = e1;
        a0 = a1;
        if (above_surface) break;
    }
    resolution_of_isotope(ev, e);
}

void EXPANDAUTOL(const SpectrumEvaluation& ev, float p, int e, int i) {
    const int g = ev.g;
    DepthSlab& ds = ev.work.depth_slab;
    const int ns = ds.nslab;
    ds.eout_iso(ns + 1) = 2.0f * ds.eout_iso(ns) - ds.eout_iso(ns - 1);
    ds.EIN(ns + 1) = 2.0f * ds.EIN(ns) - ds.EIN(ns - 1);
    ds.eout_iso(1) = ds.eout_iso(2) - ev.model.geo_params.exp_par(exp_slot::kGain, g);
    // Only the part of each slab's span that lies on the spectrum's channels counts; each
    // piece keeps its share of the slab's atoms.
    for_each_slab_piece(ev, ds.last_point(g, e) - 1,
                        [&](int j, int lam, int c, float e0, float e1, float amount) {
                            deposit(ev, slice_yield(ev, p, e, i, e0, e1, amount, j, c), e, lam);
                        });
    resolution_of_isotope(ev, e);
}

void EXPANDNR(const SpectrumEvaluation& ev, float p, int e, int i) {
    const int g = ev.g;
    DepthSlab& ds = ev.work.depth_slab;
    const int ns = ds.nslab;
    // Closing values below the deepest slab, never negative.
    ds.eout_iso(ns + 1) = std::max(2.0f * ds.eout_iso(ns) - ds.eout_iso(ns - 1), 0.0f);
    ds.EIN(ns + 1) = std::max(2.0f * ds.EIN(ns) - ds.EIN(ns - 1), 0.0f);
    ds.eout_iso(1) = ds.eout_iso(2) - ev.model.geo_params.exp_par(exp_slot::kGain, g);
    // As slice_yield, the final synthesis notes where it reads the table.
    const bool final_synthesis = ev.work.simulation.flag_final;
    for_each_slab_piece(ev, ns, [&](int j, int lam, int c, float e0, float e1, float amount) {
        if (final_synthesis && amount > 0.0f) ev.work.synthesis_memory(g).note_table_energies(e, e0, e1);
        const float sigma = INTERPOLATE_CROSSSECTION(ev.run, ev.setup, ev.derived, g, e, e0, e1);
        const float em = (e0 + e1) / 2.0f;
        deposit_reaction(ev, {p * sigma * amount * slice_factors(ev, e, i, em, j), c, em}, e, lam);
    });
    resolution_of_isotope(ev, e);
}

void EXPAND(Vlkcom& v, int g, float p, int e, int i) { EXPAND(spectrum_evaluation(v, g), p, e, i); }
void EXPANDAUTOL(Vlkcom& v, int g, float p, int e, int i) { EXPANDAUTOL(spectrum_evaluation(v, g), p, e, i); }
void EXPANDNR(Vlkcom& v, int g, float p, int e, int i) { EXPANDNR(spectrum_evaluation(v, g), p, e, i); }

}  // namespace vlk
