#include "spread/inclusions.h"

#include <algorithm>
#include <cmath>

#include "depth/stopping_lookup.h"
#include "elements/inclusion_density.h"
#include "toolbox/constants.h"

namespace vlk {
namespace {

// Integer part of x, kept where the stopping look-ups can reject it (outside 0..1000).
int table_index(float x) {
    if (!(x > -1e6f)) return -1;
    if (x > 1e6f) return 1000001;
    return static_cast<int>(x);
}

int beam_index(const EvaluationReads& r, int g, float e) {
    return table_index(e / r.setup.geometry_setup.xnnstop(g) + 0.5f);
}

int detected_index(const EvaluationReads& r, int g, int iel, float e) {
    const GeometrySetup& gs = r.setup.geometry_setup;
    if (gs.is_nra(g)) return table_index((reaction_energy(r.setup, r.derived, g, e) - gs.onnstop(g)) / gs.cnnstop(g) + 0.5f);
    return table_index(e * r.derived.recoi(iel, g) / gs.xnnstop(g) + 0.5f);
}

// Stopping contrast (eV/nm) of leg `leg` at point k of layer L and table index ie: matrix
// stopping times matrix density less the inclusion's; a void has no inclusion term.
float contrast(const SpectrumEvaluation& ev, int k, int l, int ie, int leg) {
    SimulationNotes& notes = ev.work.simulation.notes;
    const float matrix = SE_NONSPHERE(ev, notes, ev.g, ie, k, leg) * DENS_NONSPHERE(ev, l);
    if (ev.model.sample.flag_void_incl) return matrix;
    return matrix - SE_SPHERE(ev, notes, ev.g, ie, k, leg) * DENS_SPHERE(ev);
}

// Share of point 3's term that point 2 takes (the whole when the slabs have no thickness).
float first_share(const DepthSlab& ds) {
    const float t = ds.slab_thick(2) + ds.slab_thick(3);
    return t > 0.0f ? ds.slab_thick(2) / t : 1.0f;
}

// The inclusion share of layer L counted in the variance: the fraction of voids, and for
// material inclusions the smaller of inclusion and matrix.
float effective_fraction(const EvaluationReads& r, float u) {
    return r.model.sample.flag_void_incl ? u : std::min(u, 1.0f - u);
}

// Sphere term over points 2..n into R(k) = base[k - 1]; ds2(k, L) gives the contrast.
template <class Contrast>
void sphere_term(const SpectrumEvaluation& ev, float* base, int n, Contrast ds2) {
    const DepthSlab& ds = ev.work.depth_slab;
    const float g = LMED2_SPHERE(ev) + LSIG2_SPHERE(ev);
    const float front = A_V_SPHERE(ev) * ev.model.sample.incl_k * g;
    float x = 0;
    float t = 0;
    for (int k = 2; k <= n; ++k) {
        const int L = ds.slab_layer(k);
        x += ds.slab_thick(k) / DENS_VOID(ev, L);
        const float u = ev.model.sample_layer.fvol_sphere(L);
        if (u > 0.0f) {
            t = front * x * ds2(k, L) * effective_fraction(ev, u);
            base[k - 1] += k == 2 ? t * first_share(ds) : t;
        } else {
            base[k - 1] += t;
        }
    }
}


constexpr float kEdge = 1e-6f;  // radians from the normal or the surface plane taken as on it

// Area weights of the top (w1) and of the side (w2) of the cylinder seen along phi.
struct CylinderWeights {
    float top;
    float side;
};
CylinderWeights cylinder_weights(float r, float h, float phi) {
    CylinderWeights w{2.0f * r * h * std::cos(phi) - 0.5f * kPi * r * r * std::sin(phi), 1.5f * kPi * r * r * std::sin(phi)};
    if (w.top < 0.0f) {
        w.side -= w.top;
        w.top = 0.0f;
    }
    return w;
}

// The leg's angle to the normal: incidence for the beam; for the outgoing leg the exit angle,
// or for its chord variance in IBM and Cornell geometry the angle the scattering gives.
float leg_angle(const EvaluationReads& r, int g, int leg, bool variance) {
    const FArray<float, 2>& p = r.model.geo_params.exp_par;
    if (leg == 1) return p(exp_slot::kIncidenceAngle, g);
    if (!variance) return p(exp_slot::kExitAngle, g);
    const float scatter = p(exp_slot::kScatteringAngle, g);
    const float theta = p(exp_slot::kIncidenceAngle, g);
    switch (r.setup.geometry_setup.geometry(g)) {
        case 1: return std::fabs(kPi - scatter + theta);
        case 2: return std::acos(std::cos(kPi - scatter) * std::cos(theta));
        default: return p(exp_slot::kExitAngle, g);
    }
}

// Cylinder term over points 2..n into base[k - 1]; term(x, k, L) is the leg sum of mean
// square chord times contrast at depth x.
template <class Term>
void cylinder_term(const SpectrumEvaluation& ev, float* base, int n, Term term) {
    const DepthSlab& ds = ev.work.depth_slab;
    const float K = ev.model.sample.incl_k;
    float x = 0;
    float t = 0;
    for (int k = 2; k <= n; ++k) {
        const int L = ds.slab_layer(k);
        x += ds.slab_thick(k) / DENS_VOID(ev, L);
        const float u = ev.model.sample_layer.fvol_sphere(L);
        if (!(u > 0.0f)) {
            base[k - 1] += t;
            continue;
        }
        t = K * x * effective_fraction(ev, u) * term(x, k, L) * A_V_CYLINDER(ev, ev.g, x);
        base[k - 1] += k == 2 ? t * first_share(ds) : t;
    }
}

// Mean square chord of a leg reaching depth x along an angle with cosine c: a path shorter
// than the mean chord counts with its own length.
float mean_square_chord(float m2, float s, float x, float c) {
    const float p = x / c;
    return std::min(m2, p * p) + s;
}

}  // namespace

float DENS_VOID(const EvaluationReads& r, int l) {
    const float f = r.model.sample_layer.fvol_sphere(l);
    if (r.model.sample.flag_void_incl) return (1.0f - f) * DENS_NONSPHERE(r, l);
    return (1.0f - f) * DENS_NONSPHERE(r, l) + f * DENS_SPHERE(r);
}

float DS2_IN(const SpectrumEvaluation& ev, int k, int iel, int l) {
    const int g = ev.g;
    const float d = contrast(ev, k, l, beam_index(ev, g, ev.work.depth_slab.EIN(k)), 1) *
                    ev.derived.recoi(iel, g);
    return d * d * ev.derived.factg1(g) / 1000.0f;
}

float DS2_OUT(const SpectrumEvaluation& ev, int k, int iel, int l) {
    const int g = ev.g;
    const float d = contrast(ev, k, l, detected_index(ev, g, iel, ev.work.depth_slab.EIN(k)), 2);
    return d * d * ev.derived.factg2(g) / 1000.0f;
}

float DS2(const SpectrumEvaluation& ev, int k, int iel, int l) { return DS2_IN(ev, k, iel, l) + DS2_OUT(ev, k, iel, l); }

float DE_DS2(const SpectrumEvaluation& ev, int k, int l) {
    const int g = ev.g;
    const float d = contrast(ev, k, l, beam_index(ev, g, ev.work.depth_slab.EIN(k)), 1);
    return d * d * ev.derived.factg1(g) / 1000.0f;
}

float A_V_SPHERE(const EvaluationReads& r) { return 3.0f / (4.0f * r.model.sample.incl_radius); }

float LMED2_SPHERE(const EvaluationReads& r) {
    const float m = 4.0f * r.model.sample.incl_radius / 3.0f;
    return m * m;
}

float LSIG2_SPHERE(const EvaluationReads& r) {
    const float R = r.model.sample.incl_radius;
    return 2.0f * R * R / 9.0f;
}

void ROUGH_SPHERE(const SpectrumEvaluation& ev, int iel) {
    DepthSlab& ds = ev.work.depth_slab;
    const int lp = ds.last_point(ev.g, iel);
    sphere_term(ev, &ds.rough2(1, iel), lp - 1, [&](int k, int L) { return DS2(ev, k, iel, L); });
}

void DE_ROUGH_SPHERE(const SpectrumEvaluation& ev) {
    DepthSlab& ds = ev.work.depth_slab;
    sphere_term(ev, &ds.de_rough2(1), ds.nslab - 1, [&](int k, int L) { return DE_DS2(ev, k, L); });
}

float fold_to_elevation(float beta) {
    float phi = 0.5f * kPi - beta;
    if (phi > 0.5f * kPi) phi = kPi - phi;
    return phi;
}

float cylinder_mean_chord(float r, float h, float phi) {
    if (phi > 0.5f * kPi - kEdge) return h;
    if (phi < kEdge) return 4.0f * r / kPi;
    const CylinderWeights w = cylinder_weights(r, h, phi);
    const float d = h * std::cos(phi) + 2.0f * r * std::sin(phi);
    const float m_top = 2.0f * r * h / d;
    const float m_side = 4.0f * r * h / (kPi * d);
    return (m_top * w.side + m_side * w.top) / (w.top + w.side);
}

// Across the axis the limit of the general form, 2R^2 (pi^2 - 8)/pi^2, the variance of the
// chord between two uniform points of a circle's rim.
float cylinder_chord_variance(float r, float h, float phi) {
    constexpr float kRim = (kPi * kPi - 8.0f) / (kPi * kPi);
    if (phi > 0.5f * kPi - kEdge) return 0.0f;
    if (phi < kEdge) return 2.0f * r * r * kRim;
    const CylinderWeights w = cylinder_weights(r, h, phi);
    return 2.0f * r * r * kRim / std::cos(phi) * w.top / (w.top + w.side);
}

float LMED2_CYLINDER(const EvaluationReads& r, int g, int leg) {
    const Sample& s = r.model.sample;
    const float m = cylinder_mean_chord(s.incl_radius, s.incl_height, fold_to_elevation(leg_angle(r, g, leg, false)));
    return m * m;
}

float LSIG2_CYLINDER(const EvaluationReads& r, int g, int leg) {
    const Sample& s = r.model.sample;
    return cylinder_chord_variance(s.incl_radius, s.incl_height, fold_to_elevation(leg_angle(r, g, leg, true)));
}

float A_V_CYLINDER(const EvaluationReads& r, int g, float t) {
    const float theta = r.model.geo_params.exp_par(exp_slot::kIncidenceAngle, g);
    const float R = r.model.sample.incl_radius;
    return std::cos(theta) / std::min(t, r.model.sample.incl_height) + 2.0f * std::sin(theta) / (kPi * R);
}

void ROUGH_CYLINDER(const SpectrumEvaluation& ev, int iel) {
    const int g = ev.g;
    DepthSlab& ds = ev.work.depth_slab;
    const FArray<float, 2>& p = ev.model.geo_params.exp_par;
    const float m_in = LMED2_CYLINDER(ev, g, 1), s_in = LSIG2_CYLINDER(ev, g, 1);
    const float m_out = LMED2_CYLINDER(ev, g, 2), s_out = LSIG2_CYLINDER(ev, g, 2);
    const float c_in = std::cos(p(exp_slot::kIncidenceAngle, g));
    const float c_out = std::cos(p(exp_slot::kExitAngle, g));
    const int lp = ds.last_point(g, iel);
    cylinder_term(ev, &ds.rough2(1, iel), lp, [&](float x, int k, int L) {
        return mean_square_chord(m_out, s_out, x, c_out) * DS2_OUT(ev, k, iel, L) +
               mean_square_chord(m_in, s_in, x, c_in) * DS2_IN(ev, k, iel, L);
    });
}

void DE_ROUGH_CYLINDER(const SpectrumEvaluation& ev) {
    const int g = ev.g;
    DepthSlab& ds = ev.work.depth_slab;
    const float m_in = LMED2_CYLINDER(ev, g, 1), s_in = LSIG2_CYLINDER(ev, g, 1);
    const float c_in = std::cos(ev.model.geo_params.exp_par(exp_slot::kIncidenceAngle, g));
    cylinder_term(ev, &ds.de_rough2(1), ds.nslab - 1,
                  [&](float x, int k, int L) { return mean_square_chord(m_in, s_in, x, c_in) * DE_DS2(ev, k, L); });
}

}  // namespace vlk
