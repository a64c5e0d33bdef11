/*
 * Turns the angles of a trajectory into what the double-scattering sum needs per direction and
 * element: scattering angles, energy ratios, Rutherford factors and screening. ds_geometry gives
 * the detector's unit vector, and SCAT2 takes the second event's angle from its dot product with a
 * direction. RECOI_SIG and prepare_screening fill tables in DsWork from psi1 and psi2, which must
 * be set first; RECOI_SIG also needs sig1 and sig2. SCREEN1 and SCREEN2 only evaluate what
 * prepare_screening stored, so it must have run for the same direction.
 */
#include "dscatt/ds_events.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "toolbox/constants.h"

namespace vlk {

namespace {

constexpr float kHalfPi = kPi / 2.0f;

float exp_angle(const Vlkcom& v, int g, int slot) { return v.geo_params.exp_par(slot, g); }

}  // namespace

float first_event_angle(float alpha, float theta, float phi) {
    // The cosine is the dot product of the beam and the direction; the clamp keeps rounding from
    // pushing it outside the domain of acos. At alpha = 0 this reduces to psi = pi - theta.
    const float c = std::sin(alpha) * std::sin(theta) * std::sin(phi) - std::cos(alpha) * std::cos(theta);
    float psi = std::acos(std::clamp(c, -1.0f, 1.0f));
    // The replacement has a cosine of about 0.0016, above the 1e-4 limit of the recoil branch in
    // TRIG_FACTOR, so such a direction counts as just forward.
    if (psi == kHalfPi) psi = 0.4995f * kPi;
    return psi;
}

DsGeometry ds_geometry(const Vlkcom& v, int g) {
    const double pi = std::numbers::pi;
    double alpha = exp_angle(v, g, exp_slot::kIncidenceAngle);
    double theta = exp_angle(v, g, exp_slot::kScatteringAngle);
    const double beta = std::fabs(static_cast<double>(exp_angle(v, g, exp_slot::kExitAngle)));
    int type = v.geometry_setup.geometry(g);
    // Case 2 would give (-sin theta, 0, -cos theta) here, the same tilt but towards -x; case 1
    // puts the detector in the y-z plane.
    if (type == 2 && alpha == 0.0) {
        type = 1;
        theta = std::fabs(theta);
    }
    DsGeometry geo;
    double* d = geo.detector;
    switch (type) {
        case 1: {
            if (alpha < 0.0) {
                alpha = -alpha;
                theta = -theta;
            } else if (alpha == 0.0) {
                theta = std::fabs(theta);
            }
            // Angle of the detector from the normal, towards -y: alpha = 0 and theta = 165 degrees
            // give x = 15 degrees and the vector (0, -0.259, 0.966).
            const double x = alpha + pi - theta;
            d[0] = 0.0;
            d[1] = -std::sin(x);
            d[2] = std::cos(x);
            break;
        }
        case 2: {
            alpha = std::fabs(alpha);
            theta = std::fabs(theta);
            // The beam's direction turned by theta towards -x.
            d[0] = -std::sin(theta);
            d[1] = std::sin(alpha) * std::cos(theta);
            d[2] = -std::cos(alpha) * std::cos(theta);
            break;
        }
        case 3: {
            alpha = std::fabs(alpha);
            const double back = pi - std::fabs(theta);  // from the reversed beam
            const double p = std::sin(alpha) * std::sin(beta), q = std::cos(alpha) * std::cos(beta);
            double b = 1.0;
            if (p > 0.0) {
                // With b = 1 the left side q + p b equals cos(alpha - beta), with b = -1 it equals
                // cos(alpha + beta). These are the ends of the range of b, where a tiny error in
                // the angles changes the azimuth most, so they are set exactly.
                if (std::fabs(back - std::fabs(alpha - beta)) <= kDsCoplanar) {
                    b = 1.0;
                } else if (std::fabs(back - (alpha + beta)) <= kDsCoplanar) {
                    b = -1.0;
                } else {
                    b = std::clamp((std::cos(back) - q) / p, -1.0, 1.0);
                }
            }
            // The equation leaves the sign of x open; the detector is put on the -x side, as in
            // case 2.
            const double e = std::sqrt(std::max(0.0, 1.0 - b * b));
            d[0] = -e * std::sin(beta);
            d[1] = -b * std::sin(beta);
            d[2] = std::cos(beta);
            break;
        }
        // Returns before alpha is stored, so geo keeps all its defaults.
        default: return geo;
    }
    geo.alpha = static_cast<float>(alpha);
    return geo;
}

float SCAT2(const DsGeometry& geo, float theta, float phi) {
    const double st = std::sin(static_cast<double>(theta)), ct = std::cos(static_cast<double>(theta));
    const double* d = geo.detector;
    const double c = d[0] * st * std::cos(static_cast<double>(phi)) + d[1] * st * std::sin(static_cast<double>(phi)) +
                     d[2] * ct;
    const float psi = static_cast<float>(std::acos(std::clamp(c, -1.0, 1.0)));
    // The angle moves to 1e-4 from pi/2 on the side it was on; pi/2 itself goes to the upper side.
    if (std::fabs(psi - kHalfPi) < 1e-4f) return psi < kHalfPi ? kHalfPi - 1e-4f : kHalfPi + 1e-4f;
    return psi;
}

float kinematic_factor(DsProcess p, float mp, float m2, float psi) {
    const float c = std::cos(psi);
    if (p == DsProcess::rbs) {
        const float x = mp / m2;
        const float s = std::sin(psi);
        const float w = 1.0f - x * x * s * s;
        if (w <= 0.0f) return 0.0f;
        // The centre-of-mass solution with the plus root. For mp = 4, m2 = 16 and psi = 180
        // degrees, x = 0.25, v = 0.75 and r = 0.6, so 0.36 of the energy is kept.
        const float v = x * c + std::sqrt(w);
        // A projectile not lighter than the target never goes backwards (v <= 0): squared,
        // the formula would give the energy of a particle going forwards.
        if (v <= 0.0f) return 0.0f;
        const float r = v / (1.0f + x);
        return r * r;
    }
    if (c <= 0.0f) return 0.0f;
    return 4.0f * mp * m2 * c * c / ((mp + m2) * (mp + m2));
}

float TRIG_FACTOR(const Vlkcom& v, const DsWork& w, float sinpsi, float cospsi, int i, int k) {
    const int g = w.g;
    const GeometrySetup& gs = v.geometry_setup;
    const float m2 = v.sample_element.m(i);
    const int z2 = v.sample_element.z2(i);
    if (w.process[k] == DsProcess::rbs) {
        // The first event is made by the beam particle, the second by the particle w.ipart that
        // leaves the first.
        const int p = k == 1 ? 1 : w.ipart;
        const float mp = gs.m1(g, p);
        const int zp = gs.z1(g, p);
        const float zz = static_cast<float>(zp * zp * z2 * z2);
        // The forward factor grows as 1/sin^4, so directions within about 0.8 degrees of straight
        // ahead are given none.
        if (cospsi >= 0.9999f) return 0.0f;
        const float x = mp / m2;
        const float ww = 1.0f - x * x * sinpsi * sinpsi;
        if (!(ww > 0.0f)) return 0.0f;
        const float r = std::sqrt(ww);
        // The two forms meet at 90 degrees: for a projectile lighter than the target both give 4
        // zz sqrt(1 - x^2).
        if (cospsi >= 0.0f) {
            const float s2 = sinpsi * sinpsi;
            return zz * 4.0f * (cospsi + r) * (cospsi + r) / (s2 * s2 * r);
        }
        // Behind 90 degrees only a projectile lighter than the target comes back, and
        // cos + r = sin^2 (1 - x^2) / (r - cos): the rationalised form keeps the factor
        // accurate (cos + r is a difference of nearly equal numbers there) and smooth up to
        // 180 degrees, where it is (1 - x^2)^2.
        if (!(m2 > mp)) return 0.0f;
        const float d = (1.0f - x) * (1.0f + x);
        const float b = r - cospsi;
        return zz * 4.0f * d * d / (r * b * b);
    }
    const float m1 = gs.m1(g, 1);
    const int z1 = gs.z1(g, 1);
    if (!(cospsi > 1e-4f)) return 0.0f;
    const float zz = static_cast<float>(z1 * z1 * z2 * z2);
    return 4.0f * zz * (m1 + m2) * (m1 + m2) / (m2 * m2 * cospsi * cospsi * cospsi);
}

void RECOI_SIG(const Vlkcom& v, DsWork& w, int j, float c1, float c2) {
    const int g = w.g;
    // A cut direction is one still in use whose cell centre lies near a divergent angle.
    w.cut(j) = w.keep(j) && !w.regular(j);
    w.pathfac(j) = std::fabs(1.0f / std::cos(w.theta_in(j)));
    for (int i = w.el_lo[1]; i <= w.el_hi[1]; ++i) {
        // The indices swap from (direction, element) to (element, direction). Only the elements
        // from el_lo to el_hi of each event are written; other entries keep their old values.
        w.cs1(i, j) = w.sig1(j, i) * c1;
        w.recoi1(i, j) = kinematic_factor(w.process[1], v.geometry_setup.m1(g, 1), v.sample_element.m(i), w.psi1(j));
    }
    for (int i = w.el_lo[2]; i <= w.el_hi[2]; ++i) {
        w.cs2(i, j) = w.sig2(j, i) * c2;
        w.recoi2(i, j) =
            kinematic_factor(w.process[2], v.geometry_setup.m1(g, w.ipart), v.sample_element.m(i), w.psi2(j));
    }
}

ScreenPrep screening_prep(Screening code, DsProcess p, float mp, int zp, float m2, int z2, float psi) {
    ScreenPrep s;
    s.code = code;
    const float r = mp / m2;
    s.mass_term = 1.0f + r;
    const float fzp = static_cast<float>(zp), fz2 = static_cast<float>(z2);
    switch (code) {
        case Screening::kNone: return s;
        case Screening::kLEcuyer:
            // This correction does not use psi. For zp = 2 and z2 = 8 the power is 16 and coef is
            // 1.568.
            s.coef = 0.049f * fzp * std::pow(fz2, 4.0f / 3.0f);
            s.lab_coef = s.coef * s.mass_term;
            return s;
        case Screening::kAndersen: break;
        default:
            s.absent = true;
            return s;
    }
    float thc = 0;
    if (p == DsProcess::rbs) {
        const float sn = std::sin(psi);
        const float w = 1.0f - (r * sn) * (r * sn);
        if (w < 0.0f) {
            s.absent = true;
            return s;
        }
        // x is the sine of the centre-of-mass angle psi + asin(r sin psi). Since asin stops at 90
        // degrees, the larger angle is taken once tan(psi) reaches 1/r: r = 0.25 and psi = 90
        // degrees give x = 0.968 and thc = 104.5 degrees, not 75.5.
        const float x = (std::sqrt(w) + r * std::cos(psi)) * sn;
        if (std::fabs(x) >= 1.0f) {
            thc = kHalfPi;
        } else {
            thc = std::fabs(psi) >= std::atan(1.0f / r) ? kPi - std::asin(x) : std::asin(x);
        }
    } else {
        // A recoil at psi belongs to a centre-of-mass deflection of pi - 2 psi, 120 degrees for
        // 30; at 90 degrees and beyond there is no recoil.
        thc = kPi - 2.0f * std::fabs(psi);
        if (thc <= 0.0f) {
            s.absent = true;
            return s;
        }
    }
    s.coef = 48.73f * fzp * fz2 * std::sqrt(std::pow(fzp, 2.0f / 3.0f) + std::pow(fz2, 2.0f / 3.0f)) / 1000.0f;
    s.half_sine = std::sin(thc / 2.0f);
    s.lab_coef = s.coef * s.mass_term;
    // A zero sine gives no screening factor, as in screening_eval.
    s.half_sine_inv2 = s.half_sine != 0.0f ? 0.5f / s.half_sine : std::numeric_limits<float>::infinity();
    return s;
}

float screening_factor(Screening code, DsProcess p, float mp, int zp, float m2, int z2, float e, float psi) {
    return screening_eval(screening_prep(code, p, mp, zp, m2, z2, psi), e);
}

void prepare_screening(const Vlkcom& v, DsWork& w, int j) {
    const int g = w.g;
    const GeometrySetup& gs = v.geometry_setup;
    const Screening code = v.ds_setup.screen_code(g);
    for (int i = w.el_lo[1]; i <= w.el_hi[1]; ++i)
        w.scr1(i, j) = screening_prep(code, w.process[1], gs.m1(g, 1), gs.z1(g, 1), v.sample_element.m(i),
                                      v.sample_element.z2(i), w.psi1(j));
    for (int i = w.el_lo[2]; i <= w.el_hi[2]; ++i)
        w.scr2(i, j) = screening_prep(code, w.process[2], gs.m1(g, w.ipart), gs.z1(g, w.ipart),
                                      v.sample_element.m(i), v.sample_element.z2(i), w.psi2(j));
}

float SCREEN1(const Vlkcom&, const DsWork& w, int i, float e, int j) { return screening_eval(w.scr1(i, j), e); }

float SCREEN2(const Vlkcom&, const DsWork& w, int i, float e, int j) { return screening_eval(w.scr2(i, j), e); }

}  // namespace vlk
