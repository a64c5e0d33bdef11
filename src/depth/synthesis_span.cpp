#include "depth/synthesis_span.h"

#include <algorithm>
#include <cmath>

#include "depth/rough_rows.h"
#include "physics/channels.h"
#include "physics/detector_response.h"
#include "physics/energy_limits.h"
#include "toolbox/constants.h"

namespace vlk {
namespace {

// FWHM (keV) of the detector resolution at energy e.
float detector_fwhm(const FittedModel& model, int g, float e) {
    const FArray<float, 2>& p = model.geo_params.exp_par;
    return std::max(p(exp_slot::kFwhmSlope, g) * e + p(exp_slot::kFwhm, g), 0.0f);
}

// Channels within which a Gaussian of `fwhm` keV keeps all but 1e-5 of its peak: the half
// width of the kernels the synthesis builds for it.
int reach(float fwhm, float gain, int nch) {
    const float sigma = fwhm / kFwhmPerSigma / std::fabs(gain);
    if (!(sigma < static_cast<float>(nch))) return nch;
    return gauss_kernel_half_width(sigma, nch) + 1;
}

// The detected energy of a row of the spread tables whose energy is e: the straggling pass
// carries its rows through an absorber foil (their energies are those behind it, dead layer
// included), but not through a dead layer alone, whose rows keep the energy in front of it:
// that less the loss of the foil table (dead layer and non-ionising loss), between its points.
float row_detected_energy(const DetectorSetup& d, int top, int g, float e) {
    if (d.foil_on(g) || !d.dead_on(g) || !(d.afoil(g) > 0.0f)) return e;
    const float x = (e - d.bfoil(g)) / d.afoil(g);
    if (!(x > 1.0f)) return e - d.deltfoil(1, g);
    if (!(x < static_cast<float>(top))) return e - d.deltfoil(top, g);
    const int n = static_cast<int>(x);
    const float f = x - static_cast<float>(n);
    return e - ((1.0f - f) * d.deltfoil(n, g) + f * d.deltfoil(n + 1, g));
}

}  // namespace

float spread_fwhm_at(const SpectrumEvaluation& ev, float e, bool with_roughness, int only_el) {
    const int g = ev.g;
    const DepthTables& t = ev.renewed.depth_tables;
    float w = detector_fwhm(ev.model, g, e);
    if (ev.setup.spread_setup.stragg_state(g) < StragglingState::kStraggling) return w;
    if (!ev.derived.spread.allocated() || !t.depth_edet.allocated()) return w;
    int first = 1, last = 0;
    technique_element_range(ev.run, ev.setup, g, first, last);
    const int rows = static_cast<int>(t.depth_edet.ubound(3));
    const DetectorSetup& d = ev.setup.detector_setup;
    const int top = ev.run.run_constants.nfoil_energies;
    for (int el = first; el <= last; ++el) {
        if (only_el != 0 && el != only_el) continue;
        if (t.depth_mode(g, el) < DepthMode::kComputed) continue;
        const int n = std::min(t.depth_npts(g, el), rows);
        if (n < 1) continue;
        const bool detected = t.depth_edet(g, el, 1) > 0.0f;
        const bool rough = with_roughness && rough_rows_held(ev.work, g, el);
        float widest = 0.0f;
        for (int r = 1; r <= n; ++r) {
            widest = std::max(widest, rough ? ev.work.depth_slab.rough_fwhm(r, el) : ev.derived.spread(g, el, 2, r));
            if (detected && row_detected_energy(d, top, g, t.depth_edet(g, el, r)) <= e) break;
        }
        if (std::isfinite(widest)) w = std::max(w, widest);
    }
    return w;
}

void set_synthesis_span(const SpectrumEvaluation& ev, float table_reach) {
    const int g = ev.g;
    const GeometrySetup& gs = ev.setup.geometry_setup;
    DepthSlab& ds = ev.work.depth_slab;
    const ChannelSpan w = synthesis_windows(ev);
    const int nch = synthesis_channels(ev);
    ds.span_spectrum = g;
    ds.span_lo = w.lo;
    ds.span_hi = w.hi;
    // The floor of the state's isotope spread and beam energy (physics/energy_limits.h).
    const float emin_geo = state_emin_geo(ev.setup, ev.derived, ev.model, g);
    ds.grid_floor = emin_geo;
    ds.span_emin = gs.emin_fix(g);
    const bool channels = gs.is_rbs(g) || gs.is_erda(g) || gs.is_nra(g);
    if (!channels || gs.nroi(g) < 1 || nch < 2) return;
    if (ev.setup.spread_setup.stragg_state(g) == StragglingState::kNone) return;
    const FittedModel& m = ev.model;
    const float gain = m.geo_params.exp_par(exp_slot::kGain, g);
    if (!(gain > 0.0f) || !std::isfinite(gain)) return;
    const bool rough = ds.span_roughness;

    if (w.hi < nch) {
        const float top = CHANNEL2E(m, g, w.hi);
        ds.span_hi = std::min(nch, w.hi + reach(spread_fwhm_at(ev, top, rough), gain, nch));
    }
    if (w.lo > 1) {
        // The deposits below the window spread wider than those at its edge: the reach is
        // taken at the depth the edge's own reach goes down to.
        const float edge = CHANNEL2E(m, g, w.lo - 1);
        const int r0 = reach(spread_fwhm_at(ev, edge, rough), gain, nch);
        const float deeper = CHANNEL2E(m, g, std::max(w.lo - 1 - r0, 0));
        const int r = reach(table_reach * spread_fwhm_at(ev, deeper, rough), gain, nch);
        ds.span_lo = std::max(1, w.lo - r);
        const float lowered = gain * static_cast<float>(w.lo - ds.span_lo);
        ds.grid_floor = std::max(0.0f, emin_geo - lowered);
        ds.span_emin = gs.emin_fix(g) - lowered;
    }
}

}  // namespace vlk
