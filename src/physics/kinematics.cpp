#include "physics/kinematics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "physics/model_keys.h"
#include "datamodel/input_places.h"
#include "toolbox/format.h"
#include "platform/run_stop.h"

namespace vlk {
namespace {

enum GeometryType { kIbm = 1, kCornell = 2, kGeneral = 3 };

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
// nucleus of mass mj; sin2 = sin^2(theta): 4 a^2 / (mj sin^4(theta) root), with
// root = sqrt(mj^2 - m1^2 sin^2(theta)) and a = mj cos(theta) + root.
// Behind 90 degrees a is a difference of two nearly equal numbers: its relative rounding
// error is about root / a units of the last place, which near 180 degrees leaves few or no
// correct bits in single precision while both a^2 and sin^4 go to 0. Where a is below
// 1/25 of root (4He on Au, Si or O: beyond about 164 degrees) the factor is taken in the
// rationalised form a = sin^2 (mj^2 - m1^2) / (root - mj cos), so that
// 4 (mj - m1)^2 (mj + m1)^2 / (mj root (root - mj cos)^2), a sum of two positive terms,
// accurate to a few units of the last place and smooth up to 180 degrees, where it is
// (1 - m1^2/mj^2)^2. Above that bound the direct form loses at most 25 units of the last
// place (1.5e-6), the size of the step between the two forms at the bound, and it is kept
// there so that the factor at the usual backward angles stays what it was to the bit.
constexpr float kDirectRutherfordShare = 0.04f;

float rutherford_angular(float m1, float mj, float cos_theta, float sin2) {
    const float root = std::sqrt(mj * mj - m1 * m1 * sin2);
    const float a = mj * cos_theta + root;
    if (cos_theta >= 0.0f || a >= kDirectRutherfordShare * root) {
        return 4.0f * a * a / (mj * sin2 * sin2 * root);
    }
    const float d = (mj - m1) * (mj + m1);
    const float b = root - mj * cos_theta;
    return 4.0f * d * d / (mj * root * b * b);
}

// Angular factor of the laboratory recoil cross section.
float recoil_angular(float m1, float mj, float cos3_phi) {
    return 4.0f * (m1 + mj) * (m1 + mj) / (mj * mj * cos3_phi);
}

// Z1^2 Z2^2 (formed in integers) times the Rutherford constant of the run.
float charge_factor(const RunSettings& run, const SampleSetup& setup, int g, int z2) {
    const int z1 = setup.geometry_setup.z1(g, 1);
    return static_cast<float>(z1 * z1 * z2 * z2) * run.run_constants.rutherford_const;
}

// The exit path runs along the surface: the detector stands in the plane of the sample.
// `how` says which angles give the exit angle of 90 degrees; the angle line is named.
[[noreturn]] void crashed(const Vlkcom& v, int g, const std::string& how) {
    fatal("   Detector has crashed!\n The exit angle is 90 degrees (" + how +
          "): the detector lies in the plane of the sample surface (file " +
          header_line_where(v, g, geo_header::kAngles) + ")");
}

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

bool screening_a(const SampleSetup& setup, int g) { return setup.ds_setup.screen_code(g) == Screening::kAndersen; }

// Whether isotope j of element i is heavier than the beam (mass m1) and abundant (above 10 %):
// only elements with such an isotope reaching the detector keep a spread from a file or an
// outside program, whose angular terms are those of a heavy target.
bool heavy_abundant_isotope(const SampleElement& el, int i, int j, float m1) {
    return el.MIST(i, j) > m1 && el.ABUN(i, j) > 0.1f;
}

// An element is computed in a backscattering spectrum when one of its abundant isotopes
// (above 10 %) reaches the detector, heavier or lighter than the beam: a lighter atom
// scatters a heavy beam forward of arcsin(Mj/M1), on the larger root of the kinematics.
bool abundant_isotope(const SampleElement& el, int i, int j) { return el.ABUN(i, j) > 0.1f; }

// A backscattering spectrum's isotope may reach the detector (q = 1 - r^2 sin^2(theta) > 0
// and a forward root of the kinematics).
bool reaches(float r, float c, float q) { return !(q <= 0.0f || r * c + std::sqrt(q) <= 0.0f); }

void backscattering_factors(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                            DerivedTables& d) {
    const int nels = run.sizing.nels;
    const GeometrySetup& gs = setup.geometry_setup;
    const SampleElement& el = setup.sample_element;
    if (nels <= 0) {
        d.kmax(g) = -1.0f;
        return;
    }
    const float m1 = gs.m1(g, 1);
    const float theta = model.geo_params.exp_par(exp_slot::kScatteringAngle, g);
    const float c = d.coth(g);
    const float sin2 = d.sithsq(g);
    float kmax = -1.0f;
    for (int i = 1; i <= nels; ++i) {
        const float r = m1 / el.m(i);
        const float q = 1.0f - r * r * sin2;
        // An element lighter than the beam scatters it only forward of arcsin(M/M1): behind
        // that angle no particle comes from it (the formula's root would be a negative
        // velocity squared into a plausible-looking factor).
        d.recoi(i, g) = reaches(r, c, q) ? elastic_factor(r, c, q) : 0.0f;
        if (screening_a(setup, g)) {
            d.sith2_cm(g, i) = half_cm_sine(r, theta, q, el.m(i), m1, run.run_constants.pi);
        }
        kmax = std::max(kmax, d.recoi(i, g));
    }
    d.kmax(g) = kmax;

    // The most negative isotope shift over all elements of the spectrum.
    float mindk = 0.0f;
    for (int i = 1; i <= nels; ++i) {
        const float zz = charge_factor(run, setup, g, el.z2(i));
        for (int j = 1; j <= el.nisot(i); ++j) {
            const float mj = el.MIST(i, j);
            const float rj = m1 / mj;
            const float qj = 1.0f - rj * rj * sin2;
            if (!reaches(rj, c, qj)) {
                d.fsigfact(i, j, g) = false;
                continue;
            }
            d.fsigfact(i, j, g) = true;
            // The depth pass builds an element's exit energies on its mean-mass factor:
            // an element whose mean mass the beam cannot leave at this angle, though one of
            // its isotopes can (a beam of nearly its mass near 90 degrees), is not simulated
            // on a factor of 0.
            if (abundant_isotope(el, i, j) && d.recoi(i, g) > 0.0f) d.flag_calc_el(i, g) = true;
            const float dk = elastic_factor(rj, c, qj) - d.recoi(i, g);
            d.deltak(i, j, g) = dk;
            d.maxdk(i, g) = std::max(d.maxdk(i, g), dk);
            mindk = std::min(mindk, dk);
            d.sigfact(i, j, g) = zz * rutherford_angular(m1, mj, c, sin2);
        }
    }
    d.mindk(g) = mindk;
}

void recoil_factors(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                    DerivedTables& d) {
    const GeometrySetup& gs = setup.geometry_setup;
    const SampleElement& el = setup.sample_element;
    const int r = gs.recoil_el(g);
    if (r == 0) return;
    const float m1 = gs.m1(g, 1);
    const float phi = model.geo_params.exp_par(exp_slot::kScatteringAngle, g);
    d.recoi(r, g) = recoil_factor(m1, el.m(r), d.cothsq(g));
    d.kmax(g) = d.recoi(r, g);
    if (screening_a(setup, g)) d.sith2_cm(g, r) = std::sin((run.run_constants.pi - 2.0f * phi) / 2.0f);
    const float zz = charge_factor(run, setup, g, el.z2(r));
    float mindk = 0.0f;
    for (int j = 1; j <= el.nisot(r); ++j) {
        const float mj = el.MIST(r, j);
        const float dk = recoil_factor(m1, mj, d.cothsq(g)) - d.recoi(r, g);
        d.deltak(r, j, g) = dk;
        d.maxdk(r, g) = std::max(d.maxdk(r, g), dk);
        mindk = std::min(mindk, dk);
        d.sigfact(r, j, g) = zz * recoil_angular(m1, mj, d.cothcub(g));
    }
    d.mindk(g) = mindk;
}

// Spread from a file or an outside program serves only the elements with an abundant
// isotope heavier than the beam reaching the detector: an element without one, whose
// isotopes that reach the detector are lighter than the beam or rare, has its spread
// computed.
void computed_spread_for_light_isotopes(Vlkcom& v, int g) {
    const DerivedTables& d = v.derived_tables;
    const SampleElement& el = v.sample_element;
    const float m1 = v.geometry_setup.m1(g, 1);
    for (int i = 1; i <= v.sizing.nels; ++i) {
        bool heavy = false, light_contributor = false;
        for (int j = 1; j <= el.nisot(i); ++j) {
            if (!d.fsigfact(i, j, g)) continue;
            if (heavy_abundant_isotope(el, i, j, m1)) {
                heavy = true;
            } else {
                light_contributor = true;
            }
        }
        DepthMode& mode = v.depth_tables.depth_mode(g, i);
        if (!heavy && light_contributor && mode >= DepthMode::kFile) mode = DepthMode::kComputed;
    }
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
            if (std::fabs(theta - alpha) == 90.0f) {
                crashed(v, g, "IBM geometry: |scattering angle " + fmt::shortest(theta) + " - incidence angle " +
                                  fmt::shortest(alpha) + "|");
            }
            break;
        case kCornell:
            if (std::fabs(theta) == 90.0f) crashed(v, g, "Cornell geometry: scattering angle " + fmt::shortest(theta));
            break;
        case kGeneral:
            if (std::fabs(beta) == 90.0f) crashed(v, g, "general geometry: exit angle " + fmt::shortest(beta));
            break;
        default:
            break;
    }
    const float to_rad = v.run_constants.pi / 180.0f;
    for (int k = exp_slot::kScatteringAngle; k <= exp_slot::kExitAngle; ++k) p(k, g) *= to_rad;
}

void IANGLE(Vlkcom& v) { IANGLE(v, v.iong); }

namespace {

// The exit angle of an IBM or Cornell geometry from the scattering and incidence angles,
// before it is folded into 0..pi/2; 0 for any other geometry.
float unfolded_exit_angle(float pi, int geometry, float theta, float alpha) {
    switch (geometry) {
        case kIbm: {
            const float beta = std::fabs(theta - alpha);
            return beta > pi ? 2.0f * pi - beta : beta;
        }
        case kCornell: return std::acos(std::cos(alpha) * std::cos(theta));
        default: return 0.0f;
    }
}

// The model values behind the angle terms of a spectrum, in key order.
constexpr int kAngleSlots[] = {exp_slot::kScatteringAngle, exp_slot::kIncidenceAngle, exp_slot::kExitAngle};
static_assert(std::size(kAngleSlots) == kAngleKeys);

}  // namespace

void build_angle_tables(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                        DerivedTables& d) {
    const float pi = run.run_constants.pi;
    const GeometrySetup& gs = setup.geometry_setup;
    const FArray<float, 2>& p = model.geo_params.exp_par;
    const float theta = p(exp_slot::kScatteringAngle, g), alpha = p(exp_slot::kIncidenceAngle, g);

    d.pi2_ain(g) = pi / 2.0f - std::fabs(alpha);
    d.cinc(g) = 1.0f / std::cos(alpha);
    d.factg1(g) = 0.001f / std::cos(alpha);

    const float c = std::cos(theta);
    d.coth(g) = c;
    if (gs.is_nra(g)) {
        // The product's energy at this angle (INITNRA's coefficient, of the model's angle).
        const float m1 = gs.mnra(g, 1), m3 = gs.mnra(g, 3), m4 = gs.mnra(g, 4);
        d.anra_model(g) = m3 + m4 > 0.0f ? std::sqrt(m1 * m3) * c / (m3 + m4) : 0.0f;
    }
    if (gs.is_erda(g)) {
        d.cothsq(g) = c * c;
        d.cothcub(g) = c * c * c;
    }
    d.sith(g) = std::sin(theta);
    const float half = std::sin(theta / 2.0f);
    d.sith24(g) = 1.0f / (half * half * half * half);
    d.sithsq(g) = d.sith(g) * d.sith(g);

    switch (gs.geometry(g)) {
        case kIbm: d.factg2(g) = 0.001f / std::fabs(std::cos(theta - alpha)); break;
        case kCornell: d.factg2(g) = 0.001f / std::fabs(std::cos(pi - theta) * std::cos(alpha)); break;
        case kGeneral: d.factg2(g) = 0.001f / std::fabs(std::cos(p(exp_slot::kExitAngle, g))); break;
        default: break;
    }
    d.trans_geo(g) = gs.trans_geo_read(g) && !(unfolded_exit_angle(pi, gs.geometry(g), theta, alpha) > pi / 2.0f);
    store_slot_keys(model, g, kAngleSlots, d.angle_key);
    d.angle_built(g) = true;
}

bool angle_tables_current(const FittedModel& model, int g, const DerivedTables& d) {
    return d.angle_built(g) && slot_keys_match(model, g, kAngleSlots, d.angle_key);
}

void fold_exit_angle(const RunSettings& run, const SampleSetup& setup, int g, FittedModel& model) {
    const float pi = run.run_constants.pi;
    const int geometry = setup.geometry_setup.geometry(g);
    FArray<float, 2>& p = model.geo_params.exp_par;
    if (geometry == kGeneral) return;
    if (geometry != kIbm && geometry != kCornell) fatal("Geometry is undefined");
    float beta = unfolded_exit_angle(pi, geometry, p(exp_slot::kScatteringAngle, g), p(exp_slot::kIncidenceAngle, g));
    if (beta > pi / 2.0f) beta = pi - beta;
    p(exp_slot::kExitAngle, g) = beta;
}

void IANGLE(Vlkcom& v, int g) {
    fold_exit_angle(v, v, g, v);
    build_angle_tables(v, v, v, g, v.derived_tables);
}

namespace {

// The lower branch's laboratory Rutherford cross section as a share of the upper one's, in
// per cent, written to two figures: (cos(theta) - sqrt(q))^2 / (cos(theta) + sqrt(q))^2 of
// the two roots' (cos(theta) +- sqrt(q))^2 / (sin^4(theta) sqrt(q)) (the same beam energy,
// so the same factor before it). 35Cl on O: 2.9 at 20 degrees, 16 at 25, 57 at 27:
// near the limit angle the two branches meet.
std::string lower_branch_share(float c, float q) {
    const double root = std::sqrt(static_cast<double>(q));
    const double ratio = (c - root) / (c + root);
    const double percent = 100.0 * ratio * ratio;
    if (percent < 0.01) return "below 0.01 %";
    const int decimals = percent >= 9.95 ? 0 : percent >= 0.995 ? 1 : 2;
    char text[16];
    std::snprintf(text, sizeof text, "%.*f %%", decimals, percent);
    return text;
}

// A beam heavier than an atom that it scatters forward of arcsin(Mj/M1) leaves the atom on
// two kinematic branches; the spectrum holds the upper one (the larger root) alone. Says so
// once per element at set-up, with the kinematic factors of both and the lower one's share
// of the cross section, naming the angle line.
void note_lower_branches(Vlkcom& v, int g) {
    const SampleElement& el = v.sample_element;
    const float m1 = v.geometry_setup.m1(g, 1);
    const float theta = v.geo_params.exp_par(exp_slot::kScatteringAngle, g);
    const float c = std::cos(theta), sin2 = std::sin(theta) * std::sin(theta);
    for (int i = 1; i <= v.sizing.nels; ++i) {
        const float r = m1 / el.m(i);
        const float q = 1.0f - r * r * sin2;
        if (r <= 1.0f || !reaches(r, c, q)) continue;
        bool abundant = false;
        for (int j = 1; j <= el.nisot(i); ++j) {
            const float rj = m1 / el.MIST(i, j);
            if (rj > 1.0f && reaches(rj, c, 1.0f - rj * rj * sin2) && abundant_isotope(el, i, j)) abundant = true;
        }
        if (!abundant) continue;
        const float lower = (r * c - std::sqrt(q)) / (1.0f + r);
        v.platform->message(" " + fmt::trim(el.el_name(i)) +
                            " is lighter than the beam and scatters it into the detector on two kinematic "
                            "branches (file " +
                            header_line_where(v, g, geo_header::kAngles) + "): the upper one (K = " +
                            fmt::adjustl_trim(fmt::F(elastic_factor(r, c, q), 8, 4)) +
                            ") is simulated, the lower one (K = " + fmt::adjustl_trim(fmt::F(lower * lower, 8, 4)) +
                            ", its Rutherford cross section " + lower_branch_share(c, q) +
                            " of the upper one's) is left out");
    }
}

}  // namespace

void IKINEM_SIGMA_ONCE(Vlkcom& v) {
    const int g = v.iong;
    GeometrySetup& gs = v.geometry_setup;
    gs.recoil_el(g) = 0;
    if (gs.is_rbs(g)) note_lower_branches(v, g);
    if (!gs.is_erda(g)) return;
    const std::string detected = fmt::trim(gs.ion_name(g, 2));
    for (int i = 1; i <= v.sizing.nels; ++i) {
        if (fmt::trim(v.sample_element.el_name(i)) == detected) gs.recoil_el(g) = i;
    }
    const int r = gs.recoil_el(g);
    if (r == 0) {
        fatal(*v.platform, recoil_missing(v, g) + ". Aborting.\n The detected particle " + detected +
                               " of the particle line (file " + header_line_where(v, g, geo_header::kParticles) +
                               ") is none of the elements of the structure file " +
                               fmt::trim(v.batch_entry.structure_file(v.isample)));
    }
    IsotopeKinematics& ik = v.isotope_kinematics;
    for (int i = 1; i <= v.sizing.nels; ++i)
        for (int j = 1; j <= 6; ++j) ik.fsigfact_fixed(i, j, g) = false;
    for (int j = 1; j <= v.sample_element.nisot(r); ++j) ik.fsigfact_fixed(r, j, g) = true;
    ik.flag_calc_el_fixed(r, g) = true;
}

void build_kinematic_tables(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                            DerivedTables& d) {
    const IsotopeKinematics& ik = setup.isotope_kinematics;
    const int nels = run.sizing.nels;
    // Every entry of the spectrum is made anew, so the tables depend on the model alone.
    for (int i = 1; i <= nels; ++i) {
        d.recoi(i, g) = 0.0f;
        d.maxdk(i, g) = 0.0f;
        d.flag_calc_el(i, g) = ik.flag_calc_el_fixed(i, g);
        for (int j = 1; j <= 6; ++j) {
            d.deltak(i, j, g) = 0.0f;
            d.sigfact(i, j, g) = 0.0f;
            d.fsigfact(i, j, g) = ik.fsigfact_fixed(i, j, g);
        }
        if (d.sith2_cm.size() > 0) d.sith2_cm(g, i) = 0.0f;
    }
    d.kmax(g) = 0.0f;
    d.mindk(g) = 0.0f;
    const GeometrySetup& gs = setup.geometry_setup;
    if (gs.is_rbs(g)) {
        backscattering_factors(run, setup, model, g, d);
    } else if (gs.is_erda(g)) {
        recoil_factors(run, setup, model, g, d);
    }
}

void IKINEM_SIGMA(Vlkcom& v) { IKINEM_SIGMA(v, v.iong); }

void IKINEM_SIGMA(Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    build_kinematic_tables(v, v, v, g, v.derived_tables);
    if (gs.is_rbs(g)) computed_spread_for_light_isotopes(v, g);
    if (gs.is_erda(g) && gs.recoil_el(g) == 0) v.platform->message(recoil_missing(v, g));
}

float SIG_TRIG(const Vlkcom& v, int g, int i, int j) {
    const GeometrySetup& gs = v.geometry_setup;
    const float m1 = gs.m1(g, 1);
    const float mj = v.sample_element.MIST(i, j);
    const float c = v.derived_tables.coth(g);
    if (gs.is_rbs(g)) return rutherford_angular(m1, mj, c, v.derived_tables.sithsq(g));
    if (gs.is_erda(g)) return recoil_angular(m1, mj, c * c * c);
    return 0.0f;
}

float KINEM_F(const Vlkcom& v, int g, int i) {
    const GeometrySetup& gs = v.geometry_setup;
    const float m1 = gs.m1(g, 1);
    const float m = v.sample_element.m(i);
    const float c = v.derived_tables.coth(g);
    if (gs.is_rbs(g)) {
        const float r = m1 / m;
        const float q = 1.0f - r * r * v.derived_tables.sith(g) * v.derived_tables.sith(g);
        return q > 0.0f ? elastic_factor(r, c, q) : 0.0f;
    }
    if (gs.is_erda(g)) return c > 0.0f ? recoil_factor(m1, m, c * c) : 0.0f;
    return 0.0f;
}

}  // namespace vlk
