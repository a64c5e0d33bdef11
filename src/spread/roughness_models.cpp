#include "spread/roughness_models.h"

#include <algorithm>
#include <cmath>

#include "depth/stopping_lookup.h"
#include "elements/molecule_density.h"
#include "toolbox/numerics.h"

namespace vlk {
namespace {

// One side of a model: the variances R(k) it writes, its last point n, and the energy-loss
// factor it uses (the detected particles of element iel, or the beam).
struct Side {
    float* base;   // R(k) at base[k - 1]
    int n;         // last point written
    int top;       // last point with energies, for model 4's neighbours
    bool exit;
    int iel;
    int g;  // the spectrum

    float& R(int k) const { return base[k - 1]; }
    float eps(const EvaluationReads& r, int k) const { return exit ? EPSIL(r, g, k, iel) : DE_EPSIL(r, g, k); }
};

Side exit_side(const SpectrumEvaluation& ev, int iel) {
    DepthSlab& ds = ev.work.depth_slab;
    const int lp = ds.last_point(ev.g, iel);
    return {&ds.rough2(1, iel), lp - 1, lp, true, iel, ev.g};
}

Side beam_side(const SpectrumEvaluation& ev) {
    DepthSlab& ds = ev.work.depth_slab;
    const int n = ds.nslab;
    return {&ds.de_rough2(1), n - 1, n, false, 0, ev.g};
}

void clear(const Side& s) {
    for (int k = 1; k <= s.n; ++k) s.R(k) = 0;
}

// The last layer (the substrate) has no bottom that a spectrum sees: its thickness is
// whatever keeps the sample deeper than the beam probes. Inside it the layer models take it
// as endless: its own roughness, the spread of an interface at its bottom, never grows in,
// and the interface at its top does not fade. A spread scaled by the substrate's
// thickness would make the counts above the probed depth follow the material below it.
bool endless(const SpectrumEvaluation& v, int L) { return L >= v.model.sample.nlay; }

// Layer roughness: each completed layer adds its whole thickness spread, at its last point's
// energy-loss factor, to every deeper point; inside a layer the spread grows from nothing at
// its top to the whole at its bottom (not in the substrate). On the exit side a layer of
// gamma-distributed thickness adds nothing (its spread is simulated by its thickness points).
void layer_roughness(const SpectrumEvaluation& v, const Side& s) {
    const DepthSlab& ds = v.work.depth_slab;
    const SampleLayer& sl = v.model.sample_layer;
    clear(s);
    float V = 0;
    float a = 0;
    for (int k = 2; k <= s.n; ++k) {
        if (ds.slab_layer(k) == ds.slab_layer(k - 1)) {
            a += ds.slab_thick(k - 1);
        } else {
            const int L1 = ds.slab_layer(k - 1);
            if (L1 < 1) {
                V = 0;
            } else if (sl.roughpar(1, L1) > 0.0f && !(s.exit && sl.flag_gamma_thick(L1))) {
                const float d = s.eps(v, k - 1) * sl.roughpar(1, L1);
                V += d * d;
            }
            a = 0;
        }
        const int L = ds.slab_layer(k);
        if (s.exit && sl.flag_gamma_thick(L)) {
            s.R(k) = V;
            continue;
        }
        float w = endless(v, L) ? 0.0f : sl.roughpar(1, L);
        if (w > 0.0f && layer_thickness(v, L) > a) w = w * a / layer_thickness(v, L);
        if (w > 0.0f) {
            const float d = s.eps(v, k) * w;
            s.R(k) = V + d * d;
        } else {
            s.R(k) = V;
        }
    }
}

// Interfacial roughness: the interface at the bottom of the current layer grows in with
// depth, the one at its top fades out; their widths add linearly. In the substrate the
// interface above stays whole. The energy-loss factors
// are averaged with the point two deeper or two shallower, kept on the points that have
// energies (1..top).
void interfacial_roughness(const SpectrumEvaluation& v, const Side& s) {
    const DepthSlab& ds = v.work.depth_slab;
    const SampleLayer& sl = v.model.sample_layer;
    clear(s);
    const int hi = std::max(s.top, 1);
    auto near = [&](int k) { return std::clamp(k, 1, hi); };
    float a = 0;
    for (int k = 2; k <= s.n; ++k) {
        if (k > 2 && ds.slab_layer(k) == ds.slab_layer(k - 1)) a += ds.slab_thick(k - 1);
        else a = 0;
        const int L = ds.slab_layer(k);
        const float ek = s.eps(v, k);
        const bool substrate = endless(v, L);
        float w = substrate ? 0.0f : sl.roughpar(1, L);
        if (w > 0.0f && layer_thickness(v, L) > a) w = w * a / layer_thickness(v, L);
        if (w > 0.0f) {
            const float d = 0.5f * (ek + s.eps(v, near(k + 2))) * w;
            s.R(k) = d * d;
        }
        if (L >= 2) {
            float wt = sl.roughpar(1, L - 1);
            if (wt > 0.0f && a > 0.0f && !substrate) wt = wt * (layer_thickness(v, L) - a) / layer_thickness(v, L);
            if (wt > 0.0f) {
                const float d = std::sqrt(s.R(k)) + 0.5f * (ek + s.eps(v, near(k - 2))) * wt;
                s.R(k) = d * d;
            }
        }
    }
}

// Density variation: the relative density spread of the layer of the slab ending at point
// k scales the whole energy loss from the surface to k.
void density_variation(const SpectrumEvaluation& v, const Side& s) {
    const DepthSlab& ds = v.work.depth_slab;
    clear(s);
    float S = 0;
    for (int k = 3; k <= s.n; ++k) {
        S += s.eps(v, k) * ds.slab_thick(k - 1);
        const float d = v.model.sample_layer.roughpar(1, ds.slab_layer(k - 1)) * S;
        s.R(k) = d * d;
    }
}

// Models 2, 3 and 5: a thickness spread (1e15 at/cm2) given by the depth x (nm) reached
// below the top of slab 2, added as a variance; point 2 takes its share of point 3's term.
template <class Spread>
void depth_spread(const SpectrumEvaluation& v, const Side& s, Spread spread) {
    const DepthSlab& ds = v.work.depth_slab;
    float x = 0;
    for (int k = 3; k <= s.n; ++k) {
        x += ds.slab_thick(k - 1) / DENS(v, ds.slab_layer(k - 1));
        const float t = spread(x) * DENS(v, ds.slab_layer(k));
        const float e = s.eps(v, k);
        const float add = t * t * e * e;
        s.R(k) += add;
        if (k == 3) s.R(2) += add * ds.slab_thick(2) / (ds.slab_thick(2) + ds.slab_thick(3));
    }
}

void by_angle(const SpectrumEvaluation& v, const Side& s) {
    const float alpha = v.model.sample_layer.roughpar(2, 1);
    const float theta = v.model.geo_params.exp_par(exp_slot::kIncidenceAngle, v.g);
    const float f = alpha * std::tan(std::fabs(theta) + std::fabs(alpha));
    depth_spread(v, s, [f](float x) { return x * f; });
}

void lateral_length(const SpectrumEvaluation& v, const Side& s) {
    const int g = v.g;
    const float A = v.model.sample_layer.roughpar(3, 1);
    const float ell = v.model.sample_layer.roughpar(3, 2);
    const FArray<float, 2>& p = v.model.geo_params.exp_par;
    const float c = v.model.sample.rough_model(5) == 1
                        ? 1.0f / ell
                        : (std::fabs(std::tan(p(exp_slot::kIncidenceAngle, g))) +
                           std::fabs(std::tan(p(exp_slot::kScatteringAngle, g)))) /
                              ell;
    depth_spread(v, s, [A, c](float x) { return A * ERF(x * c); });
}

}  // namespace

void ROUGH_1(const SpectrumEvaluation& ev, int iel) { layer_roughness(ev, exit_side(ev, iel)); }
void ROUGH_4(const SpectrumEvaluation& ev, int iel) { interfacial_roughness(ev, exit_side(ev, iel)); }
void ROUGH_6(const SpectrumEvaluation& ev, int iel) { density_variation(ev, exit_side(ev, iel)); }
void ROUGH_2(const SpectrumEvaluation& ev, int iel) { by_angle(ev, exit_side(ev, iel)); }
void ROUGH_3(const SpectrumEvaluation& ev, int iel) { lateral_length(ev, exit_side(ev, iel)); }

void DE_ROUGH_1(const SpectrumEvaluation& ev) { layer_roughness(ev, beam_side(ev)); }
void DE_ROUGH_4(const SpectrumEvaluation& ev) { interfacial_roughness(ev, beam_side(ev)); }
void DE_ROUGH_6(const SpectrumEvaluation& ev) { density_variation(ev, beam_side(ev)); }
void DE_ROUGH_2(const SpectrumEvaluation& ev) { by_angle(ev, beam_side(ev)); }
void DE_ROUGH_3(const SpectrumEvaluation& ev) { lateral_length(ev, beam_side(ev)); }

}  // namespace vlk
