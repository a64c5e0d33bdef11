/*
 * Computes the electronic stopping of an ion in one target element in two families: a 1990 form
 * driven by eight coefficients and a 2000 form driven by a table with one row per element. Both
 * build on a proton curve in energy per amu; helium and heavier ions scale that curve by the
 * square of an effective charge. The functions in the first two sections take all their inputs as
 * arguments, while the routines on the shared state look up mass, charge and coefficients and pass
 * them on. The 2000 table must be in memory before the pure functions index it, so the
 * shared-state routines load it on demand.
 */
#include "physics/zbl_stopping.h"

#include <algorithm>
#include <cmath>

#include "elements/data_files.h"
#include "toolbox/numerics.h"

namespace vlk {

namespace {

// Energy cut-off below which stopping is 0. The 1990 forms compare it with the energy per amu, the
// 2000 forms with the total energy.
constexpr float kTiny = 1e-10f;

// Row 93 of the 2000 table holds the fractional-ionization grid (columns 22..39) and the
// energy grid in keV/amu (columns 41..54).
constexpr int kGridRow = 93;
// Row 93 is the grid row, so this limit also keeps a Z of 93 from reading grid values as
// coefficients.
constexpr int kLastElement = 92;
// An interpolation reads columns j and j+1, so the last usable start column is one below each of
// these upper ends.
constexpr int kScreenFirst = 22, kScreenLast = 39;
constexpr int kFactorFirst = 41, kFactorLast = 54;

// The 1990 proton kernel without the test on A7.
float sp90(float x, const Zbl90Coefficients& a, int z2) {
    // The fit is evaluated at 25 or above; lower energies take its value at 25 times a power of
    // x/25. The factor is 1 at x = 25, so the two parts join without a step.
    const float xc = std::max(x, 25.0f);
    const float slow = a[0] * std::pow(xc, a[1]) + a[2] * std::pow(xc, a[3]);
    const float shigh = (a[4] / std::pow(xc, a[5])) * std::log(a[6] / xc + a[7] * xc);
    // The smaller of the two terms dominates this combination: slow at low energy, shigh at high
    // energy.
    float s = slow * shigh / (slow + shigh);
    if (x <= 25.0f) s *= std::pow(std::max(x, 0.0f) / 25.0f, z2 > 6 ? 0.45f : 0.25f);
    return s;
}

// Ion velocity relative to the target electrons, reduced by Z1^(2/3): steps 3 to 5 of the
// heavy-ion forms, giving yr and the fractional ionization q.
struct Ionization {
    float yr = 0;
    float q = 0;
};
// c2 is Z1^(2/3). The result has yr at least 0.13 and at least 1/c2, and q within 0..1; the
// heavy-ion functions later compare yr with the same two floors to recognise slow ions.
Ionization ionization(float e_per_amu, float vfermi, float c2) {
    const float v = std::sqrt(e_per_amu / 25.0f) / vfermi;
    float vr = 0;
    if (v >= 1.0f) {
        vr = v * vfermi * (1.0f + 1.0f / (5.0f * v * v));
    } else {
        const float v2 = v * v;
        // Joins the fast form at v = 1: 0.75 * (1 + 2/3 - 1/15) = 1.2, the same multiple of vfermi
        // as 1 + 1/5 above.
        vr = 0.75f * vfermi * (1.0f + 2.0f * v2 / 3.0f - v2 * v2 / 15.0f);
    }
    Ionization out;
    out.yr = std::max({0.13f, vr / c2, 1.0f / c2});
    const float y = out.yr;
    const float a = -0.803f * std::pow(y, 0.3f) + 1.3167f * std::pow(y, 0.6f) + 0.38157f * y + 0.008983f * y * y;
    out.q = std::min(1.0f, std::max(0.0f, 1.0f - std::exp(-std::min(a, 50.0f))));
    return out;
}

// The low-velocity reference energy Eb (keV/amu) below which the stopping is scaled by a power.
float low_velocity_energy(float c2, float vfermi) {
    // This is the relative velocity at which yr reaches its floor, max(0.13, 1/c2), multiplied
    // back by c2.
    const float vrmin = std::max(1.0f, 0.13f * c2);
    // Solves the fast form vr = V + vfermi^2/(5V) for V, taking the larger root. With c2 = 4 and
    // vfermi = 1, vrmin is 1, vmin 0.724 and Eb about 13.1. The inner max covers a large vfermi,
    // where no real root exists; vmin is then vrmin/2, so Eb stays at 6.25 or more.
    const float vmin = 0.5f * (vrmin + std::sqrt(std::max(0.0f, vrmin * vrmin - 0.8f * vfermi * vfermi)));
    return 25.0f * vmin * vmin;
}

// A small bump around ln(E) = 7.6, about 2000 keV/amu, that shrinks with the square of z1.
// Energies below 1 keV/amu use ln(E) = 0.
float energy_correction(float e_per_amu, int z2, float coefficient, int z1) {
    const float t = 7.6f - std::max(0.0f, std::log(e_per_amu));
    return 1.0f + (coefficient + 0.0015f * static_cast<float>(z2)) / static_cast<float>(z1 * z1) * std::exp(-t * t);
}

// Linear interpolation in row z1 of the 2000 table between columns j and j+1 at x.
float table_line(const FArray<float, 2>& stopc, int z1, int j, float x) {
    return INTERP2PTS(stopc(kGridRow, j), stopc(z1, j), stopc(kGridRow, j + 1), stopc(z1, j + 1), x);
}

// The ion's stopping correction factor against energy, from columns 41..54.
float zbl00_factor(const FArray<float, 2>& stopc, int z1, float x) {
    // Keeps the lookup below 10000 keV/amu; higher energies reuse the factor found at 9999.
    const float xm = std::min(x, 9999.0f);
    int j = kFactorLast - 1;
    for (int k = kFactorFirst; k <= kFactorLast - 1; ++k) {
        if (stopc(kGridRow, k) > xm) {
            // The first grid energy above xm closes the interval: if that is column 45, j is 44.
            // An energy below column 41 uses the first interval, and one that no column exceeds
            // keeps the last.
            j = std::clamp(k - 1, kFactorFirst, kFactorLast - 1);
            break;
        }
    }
    return table_line(stopc, z1, j, xm);
}

// The 2000 table has rows for Z = 1..92 only (a neutron pseudo-element has Z = 0): no
// stopping outside them.
bool in_table(int z) { return z >= 1 && z <= kLastElement; }

// Takes a mutable state because the first call may load the table.
const FArray<float, 2>& zbl00_table(Vlkcom& v) {
    require_zbl2000_table(v);
    return v.installation.stopc;
}

}  // namespace

// ---- 1990 family -----------------------------------------------------------------------------

float zbl90_proton(float x, const Zbl90Coefficients& a, int z2) {
    // a[6] is part of the logarithm's argument in the kernel, so a zero there marks an element
    // without coefficients.
    if (a[6] <= 0.0f) return 0.0f;
    return sp90(x, a, z2);
}

// The exponent is a fifth-degree polynomial in ln(E). Below 1 keV/amu the logarithm is held at 0,
// which fixes the fraction at 1 - exp(-0.2865), about 0.25.
float zbl_helium_charge_fraction(float e_per_amu) {
    const float t = std::log(std::max(e_per_amu, 1.0f));
    const float k = 0.2865f + t * (0.1266f + t * (-0.001429f + t * (0.02402f + t * (-0.01135f + t * 0.001475f))));
    return 1.0f - std::exp(-std::min(k, 30.0f));
}

float zbl90_helium(float e, float m1, const Zbl90Coefficients& a, int z2) {
    const float en = e / m1;
    if (en < kTiny) return 0.0f;
    // Without coefficients the logarithm of the kernel has no value.
    if (a[6] <= 0.0f) return 0.0f;
    // Below 1 keV/amu the proton curve is held at its value at 1 and the square root further down
    // supplies the energy dependence; the root is 1 at the joint.
    const float ev = std::max(en, 1.0f);
    float s = 4.0f * zbl_helium_charge_fraction(en) * sp90(ev, a, z2);
    if (en <= 1.0f) s *= std::sqrt(en);
    return s;
}

// Gives the factor zeta by which z1 is multiplied to get the effective charge, along with c2 and
// yr, which the caller needs to choose between the direct and the low-velocity form.
HeavyIonCharge zbl90_heavy_charge(float en, int z1, int z2, float vfermi, float ambda) {
    const float z1f = static_cast<float>(z1);
    const float c = std::cbrt(z1f);
    HeavyIonCharge out;
    out.c2 = c * c;
    const Ionization ion = ionization(en, vfermi, out.c2);
    const float q = ion.q;
    out.yr = ion.yr;

    // l1 is a trapezoid in q: zero up to 0.2, rising to b at u, flat until 1 - w, then falling to
    // zero at q = 1. For z1 = 10, u is 0.65 and w is 0.25, so the flat part runs from 0.65 to
    // 0.75.
    float l1 = 0;
    if (q >= 0.2f) {
        const float b = std::min(0.43f, std::max(0.32f, 0.12f + 0.025f * z1f)) / c;
        const float u = std::max(0.0f, 0.9f - 0.025f * z1f);
        if (q < u) {
            // For z1 = 28, u is about 0.2; the offset constant keeps the divisor from being zero
            // there.
            l1 = b * (q - 0.2f) / std::fabs(u - 0.2000001f);
        } else {
            const float w = 0.025f * std::min(16.0f, z1f);
            l1 = q < std::max(0.0f, 1.0f - w) ? b : b * (1.0f - q) / w;
        }
    }
    const float l0 = (0.8f - q * std::min(1.2f, 0.6f + z1f / 30.0f)) / c * ambda;
    // l1 is never negative, so neither is the length used, even where l0 drops below zero.
    const float l = std::max(l1, l0);
    const float vv = 4.0f * vfermi * l / 1.919f;
    out.zeta = (q + (1.0f - q) / (2.0f * vfermi * vfermi) * std::log(1.0f + vv * vv)) *
               energy_correction(en, z2, 0.18f, z1);
    return out;
}

float zbl90_heavy(float e, int z1, float m1, const Zbl90Coefficients& a, int z2, float vfermi, float ambda) {
    const float en = e / m1;
    // No coefficients, or a target without electrons (the neutron pseudo-element): no stopping.
    if (en < kTiny || a[6] <= 0.0f || vfermi <= 0.0f) return 0.0f;
    const HeavyIonCharge ch = zbl90_heavy_charge(en, z1, z2, vfermi, ambda);
    const float zeff = ch.zeta * static_cast<float>(z1);
    // Above its floors yr reflects the real velocity, and the proton curve is read at the ion's
    // own energy per amu.
    if (ch.yr > std::max(0.13f, 1.0f / ch.c2)) return zeff * zeff * sp90(en, a, z2);

    // At a floor the proton curve is read at Eb and scaled by (en/eb)^p. Where the fast velocity
    // form applies, en equals Eb at the switch and the two branches meet; zeta is still taken at
    // the actual energy.
    const float eb = low_velocity_energy(ch.c2, vfermi);
    float p = 0.5f;
    if (z2 == 6) {
        p = 0.75f * 0.35f;
    } else if ((z2 == 14 || z2 == 32) && z1 <= 18) {
        p = 0.35f;
    }
    return zeff * zeff * sp90(eb, a, z2) * std::pow(en / eb, p);
}

// ---- 2000 family -----------------------------------------------------------------------------

float zbl00_proton_kernel(float x, int z2, const FArray<float, 2>& stopc) {
    // Above 10000 keV/amu a separate fit in ln(x)/x applies, with columns 17 to 20; columns 9 to
    // 16 serve the form below.
    if (x > 10000.0f) {
        const float y = std::log(x) / x;
        return stopc(z2, 17) + stopc(z2, 18) * y + stopc(z2, 19) * y * y + stopc(z2, 20) / y;
    }
    const float xc = std::max(x, 10.0f);
    const float slow = stopc(z2, 9) * std::pow(xc, stopc(z2, 10)) + stopc(z2, 11) * std::pow(xc, stopc(z2, 12));
    const float shigh = (stopc(z2, 13) / std::pow(xc, stopc(z2, 14))) * std::log(stopc(z2, 15) / xc + stopc(z2, 16) * xc);
    float s = slow * shigh / (slow + shigh);
    if (x <= 10.0f) s *= std::pow(x / 10.0f, z2 > 6 ? 0.45f : 0.35f);
    return s;
}

float zbl00_proton(float e, float m1, int z2, const FArray<float, 2>& stopc) {
    // The range check comes first because z2 is used directly as a row index.
    if (e <= kTiny || !in_table(z2)) return 0.0f;
    return zbl00_proton_kernel(e / m1, z2, stopc);
}

float zbl00_helium(float e, float m1, int z2, const FArray<float, 2>& stopc) {
    if (e <= kTiny || !in_table(z2)) return 0.0f;
    const float en = e / m1;
    const float t = std::log(std::max(en, 1.0f));
    // Enters squared below, since stopping goes with the square of the charge.
    const float h = 1.0f + (0.007f + 0.00005f * static_cast<float>(z2)) * std::exp(-(7.6f - t) * (7.6f - t));
    const float g = zbl_helium_charge_fraction(en) * h * h;
    float s = 4.0f * g * zbl00_proton_kernel(en, z2, stopc);
    if (en <= 1.0f) s *= std::sqrt(en);
    return s;
}

// Unlike the 1990 version, the Fermi velocity comes from column 7 of the target's row and the
// screening length from the ion's row, interpolated in q.
HeavyIonCharge zbl00_heavy_charge(float en, int z1, int z2, const FArray<float, 2>& stopc) {
    const float vfermi = stopc(z2, 7);
    const float z1f = static_cast<float>(z1);
    HeavyIonCharge out;
    out.c2 = std::pow(z1f, 2.0f / 3.0f);
    const Ionization ion = ionization(en, vfermi, out.c2);
    out.yr = ion.yr;
    const float q = ion.q;

    int j = kScreenLast - 1;
    for (int i = kScreenFirst; i <= kScreenLast; ++i) {
        // The first grid value at or above q closes the interval, clamped so that j and j+1 both
        // stay within columns 22 to 39.
        if (stopc(kGridRow, i) >= q) {
            j = std::clamp(i - 1, kScreenFirst, kScreenLast - 1);
            break;
        }
    }
    const float l = table_line(stopc, z1, j, q) / std::cbrt(z1f);
    const float vv = 4.0f * vfermi * l / 1.919f;
    out.zeta = energy_correction(en, z2, 0.08f, z1) *
               (q + (1.0f - q) / (2.0f * vfermi * vfermi) * std::log(1.0f + vv * vv));
    return out;
}

float zbl00_heavy(float e, int z1, float m1, int z2, const FArray<float, 2>& stopc) {
    if (e <= kTiny || !in_table(z2) || !in_table(z1)) return 0.0f;
    const float en = e / m1;
    const HeavyIonCharge ch = zbl00_heavy_charge(en, z1, z2, stopc);
    const float z1f = static_cast<float>(z1);
    const float charge = z1f * z1f * ch.zeta * ch.zeta;
    if (ch.yr > std::max(0.13f, 1.0f / ch.c2)) {
        return charge * zbl00_proton_kernel(en, z2, stopc) * zbl00_factor(stopc, z1, en);
    }
    const float eb = low_velocity_energy(ch.c2, stopc(z2, 7));
    const float sp = m1 * eb <= kTiny ? 0.0f : zbl00_proton_kernel(eb, z2, stopc);
    float p = 0.47f;
    // Lithium is tested first, so in carbon it gets 0.55 and not the 0.375 of light targets.
    if (z1 == 3) {
        p = 0.55f;
    } else if (z2 <= 6 || ((z2 == 14 || z2 == 32) && z1 <= 17)) {
        p = 0.375f;
    }
    // The ion's correction factor is read at Eb, like the proton curve, so that only the power
    // carries the energy dependence of these two.
    return charge * sp * zbl00_factor(stopc, z1, eb) * std::pow(en / eb, p);
}

float zbl00_electronic(float e, int z1, float m1, int z2, const FArray<float, 2>& stopc) {
    if (z1 < 1) return 0.0f;
    if (z1 == 1) return zbl00_proton(e, m1, z2, stopc);
    if (z1 == 2) return zbl00_helium(e, m1, z2, stopc);
    return zbl00_heavy(e, z1, m1, z2, stopc);
}

// ---- routines on the shared state ------------------------------------------------------------

void require_zbl2000_table(Vlkcom& v) {
    // Loads only when nothing is allocated yet, so repeated calls cost one test.
    if (!v.installation.stopc.allocated()) load_stopc(v);
}

Zbl90Coefficients zbl90_coefficients(const Vlkcom& v, int g, int iel, int ipart) {
    Zbl90Coefficients a{};
    // The stored coefficients count from 1 and the array from 0, so coefficient 7 becomes a[6],
    // the one tested for presence.
    for (int k = 1; k <= 8; ++k) a[static_cast<std::size_t>(k - 1)] = v.stopping_set.mcoeff(g, ipart, iel, k);
    return a;
}

Zbl90Coefficients zbl90_coefficients(const Vlkcom& v, int iel, int ipart) {
    return zbl90_coefficients(v, v.iong, iel, ipart);
}

namespace {

float proton_of_spectrum(const Vlkcom& v, int g, int iel, float e, int ipart) {
    // The proton function expects energy per amu, so the division by mass is done here; the helium
    // and heavy-ion functions divide by m1 themselves.
    return zbl90_proton(e / v.geometry_setup.m1(g, ipart), zbl90_coefficients(v, g, iel, ipart),
                        v.sample_element.z2(iel));
}

float helium_of_spectrum(const Vlkcom& v, int g, int iel, float e, int ipart) {
    return zbl90_helium(e, v.geometry_setup.m1(g, ipart), zbl90_coefficients(v, g, iel, ipart),
                        v.sample_element.z2(iel));
}

float heavy_of_spectrum(const Vlkcom& v, int g, int iel, float e, int ipart) {
    const GeometrySetup& gs = v.geometry_setup;
    return zbl90_heavy(e, gs.z1(g, ipart), gs.m1(g, ipart), zbl90_coefficients(v, g, iel, ipart),
                       v.sample_element.z2(iel), v.sample_element.vfermi(iel), gs.ambda(g, ipart));
}

}  // namespace

// Takes the spectrum as an argument and leaves the state unchanged, whereas ZBL_SE works on the
// current spectrum v.iong.
float zbl90_stopping_of_spectrum(const Vlkcom& v, int g, int iel, float e, int ipart) {
    const int z = v.geometry_setup.z1(g, ipart);
    if (z == 0) return 0.0f;
    if (z == 1) return proton_of_spectrum(v, g, iel, e, ipart);
    if (z == 2) return helium_of_spectrum(v, g, iel, e, ipart);
    return heavy_of_spectrum(v, g, iel, e, ipart);
}

void NPSTOP(Vlkcom& v, float& s, int iel, float e, int ipart) { s = proton_of_spectrum(v, v.iong, iel, e, ipart); }

void NHESTOP(Vlkcom& v, float& s, int iel, float e, int ipart) { s = helium_of_spectrum(v, v.iong, iel, e, ipart); }

void NHVYSTP(Vlkcom& v, float& s, int iel, float e, int ipart) { s = heavy_of_spectrum(v, v.iong, iel, e, ipart); }

void ZBL_SE(Vlkcom& v, float& s, int iel, float e, int ipart) {
    const int z1 = v.geometry_setup.z1(v.iong, ipart);
    if (z1 < 1) {
        s = 0.0f;
    } else if (z1 == 1) {
        NPSTOP(v, s, iel, e, ipart);
    } else if (z1 == 2) {
        NHESTOP(v, s, iel, e, ipart);
    } else {
        NHVYSTP(v, s, iel, e, ipart);
    }
}

void PSTOP00(Vlkcom& v, float& s, int iel, float e, int ipart) {
    s = zbl00_proton(e, v.geometry_setup.m1(v.iong, ipart), v.sample_element.z2(iel), zbl00_table(v));
}

void HESTOP00(Vlkcom& v, float& s, int iel, float e, int ipart) {
    s = zbl00_helium(e, v.geometry_setup.m1(v.iong, ipart), v.sample_element.z2(iel), zbl00_table(v));
}

void HVYSTOP00(Vlkcom& v, float& s, int iel, float e, int ipart) {
    s = zbl00_heavy(e, v.geometry_setup.z1(v.iong, ipart), v.geometry_setup.m1(v.iong, ipart),
                    v.sample_element.z2(iel), zbl00_table(v));
}

// Picks the proton, helium or heavy-ion form inside zbl00_electronic, after making sure the table
// is loaded.
void ZBL00_SE(Vlkcom& v, float& s, int iel, float e, int ipart) {
    s = zbl00_electronic(e, v.geometry_setup.z1(v.iong, ipart), v.geometry_setup.m1(v.iong, ipart),
                         v.sample_element.z2(iel), zbl00_table(v));
}

}  // namespace vlk
