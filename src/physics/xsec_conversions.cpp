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
    for (int i = 1; i <= t.nxnr(iel, g); ++i) t.ynr(i, iel, g) *= f(t.xnr(i, iel, g));
}

// K (M1 + M2)^2 / (M1 M2 sqrt((M2/M1)^2 - sin^2 theta)); 0 when the element cannot
// scatter the beam into the angle.
float backscattering_factor(const Vlkcom& v, int iel) {
    const int g = v.iong;
    const float m1 = v.geometry_setup.m1(g, 1);
    const float m2 = v.sample_element.m(iel);
    const float k = v.derived_tables.recoi(iel, g);
    const float q = (m2 / m1) * (m2 / m1) - v.derived_tables.sithsq(g);
    if (!(q > 0)) return 0;
    return k * (m1 + m2) * (m1 + m2) / (m1 * m2 * std::sqrt(q));
}

}  // namespace

void TOTAL2DIFF_NONRUTCS(Vlkcom& v, int iel) {
    const float four_pi = 4 * kPi;
    scale_values(v, iel, [&](float) { return 1 / four_pi; });
}

float reaction_cm2lab_factor(const Vlkcom& v, float e_kev) {
    const GeometrySetup& gs = v.geometry_setup;
    const int g = v.iong;
    const float m1 = gs.mnra(g, 1), m2 = gs.mnra(g, 2), m3 = gs.mnra(g, 3), m4 = gs.mnra(g, 4);
    const float e = e_kev / 1000;
    const float q = gs.qnra(g) / 1000;
    const float et = e + q;
    const float a13 = m1 * m3 * e / ((m1 + m2) * (m3 + m4) * et);
    const float a24 = m2 * m4 * (1 + m1 * q / (m2 * et)) / ((m1 + m2) * (m3 + m4));
    const float a = gs.anra(g);
    const float under = a * a * e + gs.bnra(g) + gs.cnra(g) * e;
    const float jac = a24 * (a24 - a13 * v.derived_tables.sithsq(g));
    if (!(under >= 0) || !(jac > 0) || !(et > 0)) return 0;
    const float root_e3 = a * std::sqrt(e) + std::sqrt(under);
    return (root_e3 * root_e3 / et) / std::sqrt(jac);
}

void CM2LAB_NONRUTCS(Vlkcom& v, int iel) {
    const GeometrySetup& gs = v.geometry_setup;
    const int g = v.iong;
    if (gs.is_rbs(g)) {
        const float f = backscattering_factor(v, iel);
        scale_values(v, iel, [&](float) { return f; });
    } else if (gs.is_erda(g)) {
        const float f = 4 * std::abs(v.derived_tables.coth(g));
        scale_values(v, iel, [&](float) { return f; });
    } else if (gs.is_nra(g)) {
        scale_values(v, iel, [&](float e) { return reaction_cm2lab_factor(v, e); });
    }
}

void MB2RR(Vlkcom& v, int iel) {
    const float rutherford = kElementaryCharge * 1e21f *
                             v.derived_tables.sigfact(iel, 1, v.iong);
    // Without a Rutherford cross section (the isotope cannot reach the angle) the element
    // adds nothing.
    if (!(rutherford > 0)) {
        scale_values(v, iel, [](float) { return 0.0f; });
        return;
    }
    scale_values(v, iel, [&](float e) { return e * e / rutherford; });
}

}  // namespace vlk
