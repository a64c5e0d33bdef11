#include "simulation/latent_spectra.h"

#include <algorithm>
#include <string>

#include "depth/synthesis_span.h"
#include "datamodel/file_names.h"
#include "physics/channels.h"
#include "physics/detector_response.h"
#include "spread/depth_convolution.h"
#include "toolbox/format.h"

namespace vlk {
namespace {

// Elements whose yields the spectrum of the current position carries.
struct ElementRange {
    int first = 1;
    int last = 0;
};

ElementRange technique_range(const SpectrumEvaluation& ev) {
    ElementRange r;
    technique_element_range(ev.run, ev.setup, ev.g, r.first, r.last);
    return r;
}

// Whether the synthesis folds the whole spectrum with the detector kernel, so that every
// element's yield reaches totspc through that kernel: a reaction spectrum only with the
// detector resolution alone; backscattering and recoils also with gamma-shaped straggling.
bool whole_spectrum_folded(const SampleSetup& setup, int g) {
    const SpreadSetup& s = setup.spread_setup;
    if (s.stragg_state(g) == StragglingState::kDetector) return true;
    return !setup.geometry_setup.is_nra(g) && s.stragg_state(g) >= StragglingState::kStraggling &&
           s.stragg_shape(g) == StragglingShape::kGamma;
}

// Folds the latent spectrum of element e in layer l of the spectrum with the kernel w[0..h].
// The range P..Q grows to U..M (h channels each side, within lo..hi);
// every channel of it that holds yield is spread with the kernel clipped to U..M, as the
// whole spectrum is.
void fold_layer(const SpectrumEvaluation& ev, int e, int l, const float* w, int h, int lo, int hi) {
    const int g = ev.g;
    PartialSpectra& ps = ev.partials;
    const int p = ps.b_ijk_lim(g, e, l, 1);
    const int q = ps.b_ijk_lim(g, e, l, 2);
    const int u = std::max(lo, p - h);
    const int m = std::min(q + h, hi);
    float* copy = ev.work.scratch_buffers.fold_copy.data() - 1;
    float* b = &ps.b_ijk(g, e, l, 1) - 1;  // channels run fastest
    const int first = std::max(p, u);
    const int last = std::min(q, m);
    for (int c = first; c <= last; ++c) copy[c] = b[c];
    for (int c = u; c <= m; ++c) b[c] = 0.0f;
    for (int c = first; c <= last; ++c)
        if (copy[c] > 0.0f) spread_channel(w, h, copy[c], c, b, u, m);
    ps.b_ijk_lim(g, e, l, 1) = u;
    ps.b_ijk_lim(g, e, l, 2) = m;
}

std::string dump_name(const SpectrumEvaluation& ev, int e, int l) {
    return batch_prefix(ev.run) + "e" + I3_2_A2(ev.isample) + I3_2_A2(ev.g) + I3_2_A2(e) + I3_2_A2(l) + ".dat";
}

// The yields of element e in layer l before their division, one line per channel.
void dump_layer(const SpectrumEvaluation& ev, int e, int l) {
    const int g = ev.g;
    const PartialSpectra& ps = ev.partials;
    std::string text;
    for (int c = ps.b_ijk_lim(g, e, l, 1); c <= ps.b_ijk_lim(g, e, l, 2); ++c) {
        text += fmt::list(c, ps.b_ijk(g, e, l, c));
        text += '\n';
    }
    ev.work.simulation.notes.file(dump_name(ev, e, l), std::move(text));
}

}  // namespace

void verify_latent(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    PartialSpectra& ps = ev.partials;
    const int c0 = first_fitted_channel(ev);
    const ElementRange r = technique_range(ev);
    for (int l = 1; l <= ev.model.sample.nlay; ++l) {
        for (int e = r.first; e <= r.last; ++e) {
            int& lo = ps.b_ijk_lim(g, e, l, 1);
            lo = std::max(lo, c0);
            ps.layer_el_latent(g, e, l) = ps.b_ijk_lim(g, e, l, 2) >= lo && ev.work.depth_slab.amnt(e, l) != 0.0f;
        }
    }
}

void conv_latent(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    const SampleSetup& setup = ev.setup;
    if (!whole_spectrum_folded(setup, g)) return;
    SynthesisMemory& m = ev.work.synthesis_memory(g);
    if (setup.spread_setup.stragg_state(g) >= StragglingState::kStraggling) resolution_kernel(setup, ev.model, m, g);
    const int lo = first_fitted_channel(ev);
    // Up to the synthesis's last channel: the yield above the last window folds into it.
    const int hi = std::min(synthesis_span(ev).hi, synthesis_channels(ev));
    const int h = m.kernel_half_width;
    const float* w = &m.dsigmad(0);
    const ElementRange r = technique_range(ev);
    for (int e = r.first; e <= r.last; ++e)
        for (int l = 1; l <= ev.model.sample.nlay; ++l)
            if (ev.partials.layer_el_latent(g, e, l)) fold_layer(ev, e, l, w, h, lo, hi);
}

void make_latent(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    PartialSpectra& ps = ev.partials;
    const ElementRange r = technique_range(ev);
    for (int e = r.first; e <= r.last; ++e) {
        for (int l = 1; l <= ev.model.sample.nlay; ++l) {
            if (!ps.layer_el_latent(g, e, l)) continue;
            const float a = ev.work.depth_slab.amnt(e, l);
            if (a == 0.0f) {
                ps.layer_el_latent(g, e, l) = false;
                continue;
            }
            if (ev.latent.latent_dump_on) dump_layer(ev, e, l);
            for (int c = ps.b_ijk_lim(g, e, l, 1); c <= ps.b_ijk_lim(g, e, l, 2); ++c) ps.b_ijk(g, e, l, c) /= a;
        }
    }
}

void VERIFY_LATENT(Vlkcom& v, int g) { verify_latent(spectrum_evaluation(v, g)); }

void CONV_LATENT(Vlkcom& v, int g) { conv_latent(spectrum_evaluation(v, g)); }

void MAKE_LATENT(Vlkcom& v, int g) { make_latent(spectrum_evaluation(v, g)); }

}  // namespace vlk
