#include "physics/kinematics.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "toolbox/format.h"
#include "platform/run_stop.h"

namespace vlk {
namespace {

enum GeometryType { kIbm = 1, kCornell = 2, kGeneral = 3 };

// Below this cosine the scattering angle counts as 180 degrees and the Rutherford factor
// takes its limit form.
constexpr float kBackwardCosine = -0.999999f;

// The larger root of the elastic kinematic factor, r = M1/M2, q = 1 - r^2 sin^2(theta).
float elastic_factor(float r, float cos_theta, float q) {
    const float k = (r * cos_theta + std::sqrt(std::max(0.0f, q))) / (1.0f + r);
    return k * k;
}

// Recoil kinematic factor 4 M1 M2 cos^2(phi) / (M1 + M2)^2.
float recoil_factor(float m1, float m2, float cos2_phi) {
    return 4.0f * m1 * m2 * cos2_phi / ((m1 + m2) * (m1 + m2));
}

// Angular factor of the laboratory Rutherford cross section of a beam of mass m1 on a
// nucleus of mass mj; sin2 = sin^2(theta).
float rutherford_angular(float m1, float mj, float cos_theta, float sin2) {
    if (cos_theta > kBackwardCosine) {
        const float root = std::sqrt(mj * mj - m1 * m1 * sin2);
        const float a = mj * cos_theta + root;
        return 4.0f * a * a / (mj * sin2 * sin2 * root);
    }
    const float x = 1.0f - m1 * m1 / (mj * mj);
    return x * x;
}

// Angular factor of the laboratory recoil cross section.
float recoil_angular(float m1, float mj, float cos3_phi) {
    return 4.0f * (m1 + mj) * (m1 + mj) / (mj * mj * cos3_phi);
}

// Z1^2 Z2^2 (formed in integers) times the Rutherford constant of the run.
float charge_factor(const Vlkcom& v, int g, int z2) {
    const int z1 = v.geometry_setup.z1(g, 1);
    return static_cast<float>(z1 * z1 * z2 * z2) * v.run_constants.rutherford_const;
}

[[noreturn]] void crashed() { fatal("   Detector has crashed!"); }

std::string recoil_missing(const Vlkcom& v, int g) {
    return fmt::Line()
        .text(" ERDA recoil ")
        .pad(v.geometry_setup.ion_name(g, 2), 5)
        .text(" in geometry ")
        .i(g, 2)
        .text(" not in STR file")
        .str();
}

// sin of half the centre-of-mass scattering angle of element i (mass ratio r = M1/M).
float half_cm_sine(float r, float theta, float q, float m, float m1, float pi) {
    if (q <= 0.0f) return 0.0f;
    const float s = std::sin(theta) * (r * std::cos(theta) + std::sqrt(q));
    float theta_cm;
    if (std::fabs(s) >= 1.0f) {
        theta_cm = pi / 2.0f;
    } else if (std::fabs(theta) >= std::atan(m / m1)) {
        theta_cm = pi - std::asin(s);
    } else {
        theta_cm = std::asin(s);
    }
    return std::sin(theta_cm / 2.0f);
}

bool screening_a(const Vlkcom& v, int g) { return v.ds_setup.screen_code(g) == Screening::kAndersen; }

void backscattering_factors(Vlkcom& v, int g) {
    const int nels = v.sizing.nels;
    GeometrySetup& gs = v.geometry_setup;
    IsotopeKinematics& ik = v.isotope_kinematics;
    const SampleElement& el = v.sample_element;
    if (nels <= 0) {
        gs.kmax(g) = -1.0f;
        return;
    }
    const float m1 = gs.m1(g, 1);
    const float theta = v.geo_params.exp_par(exp_slot::kScatteringAngle, g);
    const float c = gs.coth(g);
    const float sin2 = gs.sithsq(g);
    float kmax = -1.0f;
    for (int i = 1; i <= nels; ++i) {
        ik.maxdk(i, g) = 0.0f;
        const float r = m1 / el.m(i);
        const float q = 1.0f - r * r * sin2;
        ik.recoi(i, g) = elastic_factor(r, c, q);
        if (screening_a(v, g)) {
            ik.sith2_cm(g, i) = half_cm_sine(r, theta, q, el.m(i), m1, v.run_constants.pi);
        }
        kmax = std::max(kmax, ik.recoi(i, g));
    }
    gs.kmax(g) = kmax;

    // The most negative isotope shift over all elements of the spectrum.
    float mindk = 0.0f;
    for (int i = 1; i <= nels; ++i) {
        const float zz = charge_factor(v, g, el.z2(i));
        bool light_contributor = false;
        for (int j = 1; j <= el.nisot(i); ++j) {
            const float mj = el.MIST(i, j);
            const float rj = m1 / mj;
            const float qj = 1.0f - rj * rj * sin2;
            if (qj <= 0.0f || rj * c + std::sqrt(qj) <= 0.0f) {
                ik.fsigfact(i, j, g) = false;
                continue;
            }
            ik.fsigfact(i, j, g) = true;
            if (mj > m1 && el.ABUN(i, j) > 0.1f) {
                ik.flag_calc_el(i, g) = true;
            } else {
                light_contributor = true;
            }
            const float dk = elastic_factor(rj, c, qj) - ik.recoi(i, g);
            ik.deltak(i, j, g) = dk;
            ik.maxdk(i, g) = std::max(ik.maxdk(i, g), dk);
            mindk = std::min(mindk, dk);
            ik.sigfact(i, j, g) = zz * rutherford_angular(m1, mj, c, sin2);
        }
        // Spread from a file or an outside program serves only the elements flagged above.
        DepthMode& mode = v.depth_tables.depth_mode(g, i);
        if (!ik.flag_calc_el(i, g) && light_contributor && mode >= DepthMode::kFile) mode = DepthMode::kComputed;
    }
    gs.mindk(g) = mindk;
}

void recoil_factors(Vlkcom& v, int g) {
    GeometrySetup& gs = v.geometry_setup;
    IsotopeKinematics& ik = v.isotope_kinematics;
    const SampleElement& el = v.sample_element;
    const int r = gs.recoil_el(g);
    if (r == 0) {
        v.platform->message(recoil_missing(v, g));
        return;
    }
    const float m1 = gs.m1(g, 1);
    const float phi = v.geo_params.exp_par(exp_slot::kScatteringAngle, g);
    ik.recoi(r, g) = recoil_factor(m1, el.m(r), gs.cothsq(g));
    gs.kmax(g) = ik.recoi(r, g);
    if (screening_a(v, g)) ik.sith2_cm(g, r) = std::sin((v.run_constants.pi - 2.0f * phi) / 2.0f);
    for (int i = 1; i <= v.sizing.nels; ++i) ik.maxdk(i, g) = 0.0f;
    const float zz = charge_factor(v, g, el.z2(r));
    float mindk = 0.0f;
    for (int j = 1; j <= el.nisot(r); ++j) {
        const float mj = el.MIST(r, j);
        const float dk = recoil_factor(m1, mj, gs.cothsq(g)) - ik.recoi(r, g);
        ik.deltak(r, j, g) = dk;
        ik.maxdk(r, g) = std::max(ik.maxdk(r, g), dk);
        mindk = std::min(mindk, dk);
        ik.sigfact(r, j, g) = zz * recoil_angular(m1, mj, gs.cothcub(g));
    }
    gs.mindk(g) = mindk;
}

}  // namespace

void IANGLE_ONCE(Vlkcom& v) {
    const int g = v.iong;
    FArray<float, 2>& p = v.geo_params.exp_par;
    const float theta = p(exp_slot::kScatteringAngle, g), alpha = p(exp_slot::kIncidenceAngle, g);
    const float beta = p(exp_slot::kExitAngle, g);
    if (std::fabs(alpha) >= 90.0f) fatal("   Missed the target!");
    switch (v.geometry_setup.geometry(g)) {
        case kIbm:
            if (std::fabs(theta - alpha) == 90.0f) crashed();
            break;
        case kCornell:
            if (std::fabs(theta) == 90.0f) crashed();
            break;
        case kGeneral:
            if (std::fabs(beta) == 90.0f) crashed();
            break;
        default:
            break;
    }
    const float to_rad = v.run_constants.pi / 180.0f;
    for (int k = exp_slot::kScatteringAngle; k <= exp_slot::kExitAngle; ++k) p(k, g) *= to_rad;
}

void IANGLE(Vlkcom& v) { IANGLE(v, v.iong); }

void IANGLE(Vlkcom& v, int g) {
    const float pi = v.run_constants.pi;
    GeometrySetup& gs = v.geometry_setup;
    FArray<float, 2>& p = v.geo_params.exp_par;
    const float theta = p(exp_slot::kScatteringAngle, g), alpha = p(exp_slot::kIncidenceAngle, g);

    gs.pi2_ain(g) = pi / 2.0f - std::fabs(alpha);
    gs.cinc(g) = 1.0f / std::cos(alpha);
    gs.factg1(g) = 0.001f / std::cos(alpha);

    const float c = std::cos(theta);
    gs.coth(g) = c;
    if (gs.is_erda(g)) {
        gs.cothsq(g) = c * c;
        gs.cothcub(g) = c * c * c;
    }
    gs.sith(g) = std::sin(theta);
    const float half = std::sin(theta / 2.0f);
    gs.sith24(g) = 1.0f / (half * half * half * half);
    gs.sithsq(g) = gs.sith(g) * gs.sith(g);

    float beta = 0.0f;
    switch (gs.geometry(g)) {
        case kIbm:
            gs.factg2(g) = 0.001f / std::fabs(std::cos(theta - alpha));
            beta = std::fabs(theta - alpha);
            if (beta > pi) beta = 2.0f * pi - beta;
            break;
        case kCornell:
            gs.factg2(g) = 0.001f / std::fabs(std::cos(pi - theta) * std::cos(alpha));
            beta = std::acos(std::cos(alpha) * std::cos(theta));
            break;
        case kGeneral:
            gs.factg2(g) = 0.001f / std::fabs(std::cos(p(exp_slot::kExitAngle, g)));
            return;
        default:
            fatal("Geometry is undefined");
    }
    if (beta > pi / 2.0f) {
        beta = pi - beta;
        gs.trans_geo(g) = false;
    }
    p(exp_slot::kExitAngle, g) = beta;
}

void IKINEM_SIGMA_ONCE(Vlkcom& v) {
    const int g = v.iong;
    GeometrySetup& gs = v.geometry_setup;
    gs.recoil_el(g) = 0;
    if (!gs.is_erda(g)) return;
    const std::string detected = fmt::trim(gs.ion_name(g, 2));
    for (int i = 1; i <= v.sizing.nels; ++i) {
        if (fmt::trim(v.sample_element.el_name(i)) == detected) gs.recoil_el(g) = i;
    }
    const int r = gs.recoil_el(g);
    if (r == 0) fatal(*v.platform, recoil_missing(v, g) + ". Aborting.");
    IsotopeKinematics& ik = v.isotope_kinematics;
    for (int i = 1; i <= v.sizing.nels; ++i)
        for (int j = 1; j <= 6; ++j) ik.fsigfact(i, j, g) = false;
    for (int j = 1; j <= v.sample_element.nisot(r); ++j) ik.fsigfact(r, j, g) = true;
    ik.flag_calc_el(r, g) = true;
}

void IKINEM_SIGMA(Vlkcom& v) { IKINEM_SIGMA(v, v.iong); }

void IKINEM_SIGMA(Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    if (gs.is_rbs(g)) {
        backscattering_factors(v, g);
    } else if (gs.is_erda(g)) {
        recoil_factors(v, g);
    }
}

float SIG_TRIG(const Vlkcom& v, int g, int i, int j) {
    const GeometrySetup& gs = v.geometry_setup;
    const float m1 = gs.m1(g, 1);
    const float mj = v.sample_element.MIST(i, j);
    const float c = gs.coth(g);
    if (gs.is_rbs(g)) return rutherford_angular(m1, mj, c, gs.sithsq(g));
    if (gs.is_erda(g)) return recoil_angular(m1, mj, c * c * c);
    return 0.0f;
}

float KINEM_F(const Vlkcom& v, int g, int i) {
    const GeometrySetup& gs = v.geometry_setup;
    const float m1 = gs.m1(g, 1);
    const float m = v.sample_element.m(i);
    const float c = gs.coth(g);
    if (gs.is_rbs(g)) {
        const float r = m1 / m;
        const float q = 1.0f - r * r * gs.sith(g) * gs.sith(g);
        return q > 0.0f ? elastic_factor(r, c, q) : 0.0f;
    }
    if (gs.is_erda(g)) return c > 0.0f ? recoil_factor(m1, m, c * c) : 0.0f;
    return 0.0f;
}

}  // namespace vlk
