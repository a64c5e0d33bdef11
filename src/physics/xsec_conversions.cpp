/*
 * Turns tabulated cross sections into the laboratory values the simulation uses, by multiplying
 * each point by a factor. The table routines work in place on the current spectrum, so running one
 * twice applies its factor twice. The factors themselves are separate functions taking the
 * kinematic tables as arguments, so that they can also be evaluated for another angle.
 */
#include "physics/xsec_conversions.h"

#include <cmath>
#include "toolbox/constants.h"

namespace vlk {

namespace {

// Multiplies the values of element iel in spectrum iong by f(energy).
template <class F>
void scale_values(Vlkcom& v, int iel, F&& f) {
    XsecTable& t = v.xsec_table;
    const int g = v.iong;
    // Points count from 1, and the factor may depend on each point's own energy.
    for (int i = 1; i <= t.nxnr(iel, g); ++i) t.ynr(i, iel, g) *= f(t.xnr(i, iel, g));
}

}  // namespace

float backscattering_cm2lab_factor(const SampleSetup& setup, const DerivedTables& derived, int iel, int g) {
    const float m1 = setup.geometry_setup.m1(g, 1);
    const float m2 = setup.sample_element.m(iel);
    const float k = derived.recoi(iel, g);
    // Not positive when M2/M1 <= sin(theta), where the root below has no use. For M1 = 4, M2 = 16
    // at 90 degrees, q = 16 - 1 = 15 and K = 0.6 give a factor of about 0.97.
    const float q = (m2 / m1) * (m2 / m1) - derived.sithsq(g);
    if (!(q > 0)) return 0;
    return k * (m1 + m2) * (m1 + m2) / (m1 * m2 * std::sqrt(q));
}

float mb_to_ratio_divisor(const DerivedTables& derived, int iel, int g) {
    return kElementaryCharge * 1e21f * derived.sigfact(iel, 1, g);
}

float mb_to_ratio(float y, float e_kev, float divisor) {
    // Without a Rutherford cross section (the isotope cannot reach the angle) the element
    // adds nothing.
    if (!(divisor > 0)) return 0.0f;
    // The Rutherford value is divisor / E^2. With a divisor of 1e8 at 2000 keV it is 25 mb/sr, so
    // y = 50 gives a ratio of 2.
    return y * (e_kev * e_kev / divisor);
}

void TOTAL2DIFF_NONRUTCS(Vlkcom& v, int iel) {
    const float four_pi = 4 * kPi;
    scale_values(v, iel, [&](float) { return 1 / four_pi; });
}

float reaction_cm2lab_factor(const GeometrySetup& gs, int g, float anra, float sithsq, float e_kev) {
    const float m1 = gs.mnra(g, 1), m2 = gs.mnra(g, 2), m3 = gs.mnra(g, 3), m4 = gs.mnra(g, 4);
    // The energies go to MeV here, the unit in which bnra and cnra * e are added under the root.
    const float e = e_kev / 1000;
    const float q = gs.qnra(g) / 1000;
    const float et = e + q;
    const float a13 = m1 * m3 * e / ((m1 + m2) * (m3 + m4) * et);
    const float a24 = m2 * m4 * (1 + m1 * q / (m2 * et)) / ((m1 + m2) * (m3 + m4));
    const float a = anra;
    const float under = a * a * e + gs.bnra(g) + gs.cnra(g) * e;
    const float jac = a24 * (a24 - a13 * sithsq);
    // The negated tests also catch NaN, which a zero et can produce in the divisions above.
    if (!(under >= 0) || !(jac > 0) || !(et > 0)) return 0;
    // Root of the product's energy in MeV; its square over the total energy et is the numerator of
    // the factor.
    const float root_e3 = a * std::sqrt(e) + std::sqrt(under);
    return (root_e3 * root_e3 / et) / std::sqrt(jac);
}

float reaction_cm2lab_factor(const Vlkcom& v, float e_kev) {
    const int g = v.iong;
    return reaction_cm2lab_factor(v.geometry_setup, g, v.geometry_setup.anra(g), v.derived_tables.sithsq(g), e_kev);
}

float cm2lab_factor(const SampleSetup& setup, const DerivedTables& derived, int iel, int g, float anra,
                    float e_kev) {
    const GeometrySetup& gs = setup.geometry_setup;
    if (gs.is_rbs(g)) return backscattering_cm2lab_factor(setup, derived, iel, g);
    if (gs.is_erda(g)) return 4 * std::abs(derived.coth(g));
    if (gs.is_nra(g)) return reaction_cm2lab_factor(gs, g, anra, derived.sithsq(g), e_kev);
    return 1;
}

void CM2LAB_NONRUTCS(Vlkcom& v, int iel) {
    const GeometrySetup& gs = v.geometry_setup;
    const int g = v.iong;
    if (!gs.is_rbs(g) && !gs.is_erda(g) && !gs.is_nra(g)) return;
    scale_values(v, iel, [&](float e) { return cm2lab_factor(v, v.derived_tables, iel, g, gs.anra(g), e); });
}

void MB2RR(Vlkcom& v, int iel) {
    // The divisor does not depend on energy, so one value serves the whole table.
    const float divisor = mb_to_ratio_divisor(v.derived_tables, iel, v.iong);
    XsecTable& t = v.xsec_table;
    const int g = v.iong;
    for (int i = 1; i <= t.nxnr(iel, g); ++i) t.ynr(i, iel, g) = mb_to_ratio(t.ynr(i, iel, g), t.xnr(i, iel, g), divisor);
}

}  // namespace vlk
