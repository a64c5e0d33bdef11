#include "simulation/latent_spectra.h"

#include <algorithm>
#include <string>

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

ElementRange technique_elements(const Vlkcom& v, int g) {
    ElementRange r;
    TECHNIQUE_EL(v, g, r.first, r.last);
    return r;
}

int first_fitted_channel(const Vlkcom& v, int g) {
    return v.geometry_setup.window_span(g).lo + v.synthesis_memory(g).low_shift;
}

// Whether the synthesis folds the whole spectrum with the detector kernel, so that every
// element's yield reaches totspc through that kernel: a reaction spectrum only with the
// detector resolution alone; backscattering and recoils also with gamma-shaped straggling.
bool whole_spectrum_folded(const Vlkcom& v, int g) {
    const SpreadSetup& s = v.spread_setup;
    if (s.stragg_state(g) == StragglingState::kDetector) return true;
    return !v.geometry_setup.is_nra(g) && s.stragg_state(g) >= StragglingState::kStraggling &&
           s.stragg_shape(g) == StragglingShape::kGamma;
}

// Folds the latent spectrum of element e in layer l of spectrum g with the kernel w[0..h].
// The range P..Q grows to U..M (h channels each side, within lo..hi); every channel of it
// that holds yield is spread with the kernel clipped to U..M, as the whole spectrum is.
void fold_layer(Vlkcom& v, int g, int e, int l, const float* w, int h, int lo, int hi) {
    PartialSpectra& ps = v.partial_spectra;
    const int p = ps.b_ijk_lim(g, e, l, 1);
    const int q = ps.b_ijk_lim(g, e, l, 2);
    const int u = std::max(lo, p - h);
    const int m = std::min(q + h, hi);
    float* copy = v.scratch_buffers.fold_copy.data() - 1;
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

std::string dump_name(const Vlkcom& v, int g, int e, int l) {
    return batch_prefix(v) + "e" + I3_2_A2(v.isample) + I3_2_A2(g) + I3_2_A2(e) + I3_2_A2(l) + ".dat";
}

// The yields of element e in layer l before their division, one line per channel.
void dump_layer(Vlkcom& v, int g, int e, int l) {
    const PartialSpectra& ps = v.partial_spectra;
    std::string text;
    for (int c = ps.b_ijk_lim(g, e, l, 1); c <= ps.b_ijk_lim(g, e, l, 2); ++c) {
        text += fmt::list(c, ps.b_ijk(g, e, l, c));
        text += '\n';
    }
    v.simulation.notes.file(dump_name(v, g, e, l), std::move(text));
}

}  // namespace

void VERIFY_LATENT(Vlkcom& v, int g) {
    PartialSpectra& ps = v.partial_spectra;
    const int c0 = first_fitted_channel(v, g);
    const ElementRange r = technique_elements(v, g);
    for (int l = 1; l <= v.sample.nlay; ++l) {
        for (int e = r.first; e <= r.last; ++e) {
            int& lo = ps.b_ijk_lim(g, e, l, 1);
            lo = std::max(lo, c0);
            ps.layer_el_latent(g, e, l) = ps.b_ijk_lim(g, e, l, 2) >= lo && v.depth_slab.amnt(e, l) != 0.0f;
        }
    }
}

void CONV_LATENT(Vlkcom& v, int g) {
    if (!whole_spectrum_folded(v, g)) return;
    if (v.spread_setup.stragg_state(g) >= StragglingState::kStraggling) ICONV(v, g);
    const int lo = first_fitted_channel(v, g);
    const int hi = std::min(v.geometry_setup.window_span(g).hi, v.geometry_setup.nch(g));
    const SynthesisMemory& m = v.synthesis_memory(g);
    const int h = m.kernel_half_width;
    const float* w = &m.dsigmad(0);
    const ElementRange r = technique_elements(v, g);
    for (int e = r.first; e <= r.last; ++e)
        for (int l = 1; l <= v.sample.nlay; ++l)
            if (v.partial_spectra.layer_el_latent(g, e, l)) fold_layer(v, g, e, l, w, h, lo, hi);
}

void MAKE_LATENT(Vlkcom& v, int g) {
    PartialSpectra& ps = v.partial_spectra;
    const ElementRange r = technique_elements(v, g);
    for (int e = r.first; e <= r.last; ++e) {
        for (int l = 1; l <= v.sample.nlay; ++l) {
            if (!ps.layer_el_latent(g, e, l)) continue;
            const float a = v.depth_slab.amnt(e, l);
            if (a == 0.0f) {
                ps.layer_el_latent(g, e, l) = false;
                continue;
            }
            if (v.latent.latent_dump_on) dump_layer(v, g, e, l);
            for (int c = ps.b_ijk_lim(g, e, l, 1); c <= ps.b_ijk_lim(g, e, l, 2); ++c) ps.b_ijk(g, e, l, c) /= a;
        }
    }
}

}  // namespace vlk
