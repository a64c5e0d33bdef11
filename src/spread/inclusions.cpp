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

int beam_index(const Vlkcom& v, int g, float e) { return table_index(e / v.geometry_setup.xnnstop(g) + 0.5f); }

int detected_index(const Vlkcom& v, int g, int iel, float e) {
    const GeometrySetup& gs = v.geometry_setup;
    if (gs.is_nra(g)) return table_index((reaction_energy(v, g, e) - gs.onnstop(g)) / gs.cnnstop(g) + 0.5f);
    return table_index(e * v.isotope_kinematics.recoi(iel, g) / gs.xnnstop(g) + 0.5f);
}

// Stopping contrast (eV/nm) of leg `leg` at point k of layer L and table index ie: matrix
// stopping times matrix density less the inclusion's; a void has no inclusion term.
float contrast(Vlkcom& v, int g, int k, int l, int ie, int leg) {
    const float matrix = SE_NONSPHERE(v, g, ie, k, leg) * DENS_NONSPHERE(v, l);
    if (v.sample.flag_void_incl) return matrix;
    return matrix - SE_SPHERE(v, g, ie, k, leg) * DENS_SPHERE(v);
}

// Share of point 3's term that point 2 takes (the whole when the slabs have no thickness).
float first_share(const DepthSlab& ds) {
    const float t = ds.slab_thick(2) + ds.slab_thick(3);
    return t > 0.0f ? ds.slab_thick(2) / t : 1.0f;
}

// The inclusion share of layer L counted in the variance: the fraction of voids, and for
// material inclusions the smaller of inclusion and matrix.
float effective_fraction(const Vlkcom& v, float u) { return v.sample.flag_void_incl ? u : std::min(u, 1.0f - u); }

// Sphere term over points 2..n into R(k) = base[k - 1]; ds2(k, L) gives the contrast.
template <class Contrast>
void sphere_term(Vlkcom& v, float* base, int n, Contrast ds2) {
    const DepthSlab& ds = v.depth_slab;
    const float g = LMED2_SPHERE(v) + LSIG2_SPHERE(v);
    const float front = A_V_SPHERE(v) * v.sample.incl_k * g;
    float x = 0;
    float t = 0;
    for (int k = 2; k <= n; ++k) {
        const int L = ds.slab_layer(k);
        x += ds.slab_thick(k) / DENS_VOID(v, L);
        const float u = v.sample_layer.fvol_sphere(L);
        if (u > 0.0f) {
            t = front * x * ds2(k, L) * effective_fraction(v, u);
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
float leg_angle(const Vlkcom& v, int g, int leg, bool variance) {
    const FArray<float, 2>& p = v.geo_params.exp_par;
    if (leg == 1) return p(exp_slot::kIncidenceAngle, g);
    if (!variance) return p(exp_slot::kExitAngle, g);
    const float scatter = p(exp_slot::kScatteringAngle, g);
    const float theta = p(exp_slot::kIncidenceAngle, g);
    switch (v.geometry_setup.geometry(g)) {
        case 1: return std::fabs(kPi - scatter + theta);
        case 2: return std::acos(std::cos(kPi - scatter) * std::cos(theta));
        default: return p(exp_slot::kExitAngle, g);
    }
}

// Cylinder term over points 2..n into base[k - 1]; term(x, k, L) is the leg sum of mean
// square chord times contrast at depth x.
template <class Term>
void cylinder_term(Vlkcom& v, int g, float* base, int n, Term term) {
    const DepthSlab& ds = v.depth_slab;
    const float K = v.sample.incl_k;
    float x = 0;
    float t = 0;
    for (int k = 2; k <= n; ++k) {
        const int L = ds.slab_layer(k);
        x += ds.slab_thick(k) / DENS_VOID(v, L);
        const float u = v.sample_layer.fvol_sphere(L);
        if (!(u > 0.0f)) {
            base[k - 1] += t;
            continue;
        }
        t = K * x * effective_fraction(v, u) * term(x, k, L) * A_V_CYLINDER(v, g, x);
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

float DENS_VOID(const Vlkcom& v, int l) {
    const float f = v.sample_layer.fvol_sphere(l);
    if (v.sample.flag_void_incl) return (1.0f - f) * DENS_NONSPHERE(v, l);
    return (1.0f - f) * DENS_NONSPHERE(v, l) + f * DENS_SPHERE(v);
}

float DS2_IN(Vlkcom& v, int g, int k, int iel, int l) {
    const float d = contrast(v, g, k, l, beam_index(v, g, v.depth_slab.EIN(k)), 1) * v.isotope_kinematics.recoi(iel, g);
    return d * d * v.geometry_setup.factg1(g) / 1000.0f;
}

float DS2_OUT(Vlkcom& v, int g, int k, int iel, int l) {
    const float d = contrast(v, g, k, l, detected_index(v, g, iel, v.depth_slab.EIN(k)), 2);
    return d * d * v.geometry_setup.factg2(g) / 1000.0f;
}

float DS2(Vlkcom& v, int g, int k, int iel, int l) { return DS2_IN(v, g, k, iel, l) + DS2_OUT(v, g, k, iel, l); }

float DE_DS2(Vlkcom& v, int g, int k, int l) {
    const float d = contrast(v, g, k, l, beam_index(v, g, v.depth_slab.EIN(k)), 1);
    return d * d * v.geometry_setup.factg1(g) / 1000.0f;
}

float A_V_SPHERE(const Vlkcom& v) { return 3.0f / (4.0f * v.sample.incl_radius); }

float LMED2_SPHERE(const Vlkcom& v) {
    const float m = 4.0f * v.sample.incl_radius / 3.0f;
    return m * m;
}

float LSIG2_SPHERE(const Vlkcom& v) {
    const float r = v.sample.incl_radius;
    return 2.0f * r * r / 9.0f;
}

void ROUGH_SPHERE(Vlkcom& v, int g, int iel) {
    const int lp = v.depth_slab.last_point(g, iel);
    sphere_term(v, &v.depth_slab.rough2(1, iel), lp - 1, [&](int k, int L) { return DS2(v, g, k, iel, L); });
}

void DE_ROUGH_SPHERE(Vlkcom& v, int g) {
    sphere_term(v, &v.depth_slab.de_rough2(1), v.depth_slab.nslab - 1, [&](int k, int L) { return DE_DS2(v, g, k, L); });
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

float LMED2_CYLINDER(const Vlkcom& v, int g, int leg) {
    const float m = cylinder_mean_chord(v.sample.incl_radius, v.sample.incl_height, fold_to_elevation(leg_angle(v, g, leg, false)));
    return m * m;
}

float LSIG2_CYLINDER(const Vlkcom& v, int g, int leg) {
    return cylinder_chord_variance(v.sample.incl_radius, v.sample.incl_height, fold_to_elevation(leg_angle(v, g, leg, true)));
}

float A_V_CYLINDER(const Vlkcom& v, int g, float t) {
    const float theta = v.geo_params.exp_par(exp_slot::kIncidenceAngle, g);
    const float r = v.sample.incl_radius;
    return std::cos(theta) / std::min(t, v.sample.incl_height) + 2.0f * std::sin(theta) / (kPi * r);
}

void ROUGH_CYLINDER(Vlkcom& v, int g, int iel) {
    const FArray<float, 2>& p = v.geo_params.exp_par;
    const float m_in = LMED2_CYLINDER(v, g, 1), s_in = LSIG2_CYLINDER(v, g, 1);
    const float m_out = LMED2_CYLINDER(v, g, 2), s_out = LSIG2_CYLINDER(v, g, 2);
    const float c_in = std::cos(p(exp_slot::kIncidenceAngle, g));
    const float c_out = std::cos(p(exp_slot::kExitAngle, g));
    const int lp = v.depth_slab.last_point(g, iel);
    cylinder_term(v, g, &v.depth_slab.rough2(1, iel), lp, [&](float x, int k, int L) {
        return mean_square_chord(m_out, s_out, x, c_out) * DS2_OUT(v, g, k, iel, L) +
               mean_square_chord(m_in, s_in, x, c_in) * DS2_IN(v, g, k, iel, L);
    });
}

void DE_ROUGH_CYLINDER(Vlkcom& v, int g) {
    const float m_in = LMED2_CYLINDER(v, g, 1), s_in = LSIG2_CYLINDER(v, g, 1);
    const float c_in = std::cos(v.geo_params.exp_par(exp_slot::kIncidenceAngle, g));
    cylinder_term(v, g, &v.depth_slab.de_rough2(1), v.depth_slab.nslab - 1,
                  [&](float x, int k, int L) { return mean_square_chord(m_in, s_in, x, c_in) * DE_DS2(v, g, k, L); });
}

}  // namespace vlk
