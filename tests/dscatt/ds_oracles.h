// Outside formulas the double-scattering tests compare with.
#pragma once

#include <cmath>

namespace vlk::testing {

// e^2 / (4 pi eps0) in keV cm (CODATA).
inline constexpr double kCoulombKeVcm = 1.439964e-10;

// The laboratory Rutherford cross section over (e^2 / (4E))^2: the centre-of-mass cross
// section (E / Ecm)^2 Z1^2 Z2^2 / sin^4(thcm / 2) carried to the laboratory by the ratio of
// the solid angles.
inline double rutherford_lab(int z1, int z2, double m1, double m2, double psi) {
    const double x = m1 / m2;
    const double thcm = psi + std::asin(x * std::sin(psi));
    const double e_ratio = (m1 + m2) / m2;
    const double jac = std::pow(1 + x * x + 2 * x * std::cos(thcm), 1.5) / std::fabs(1 + x * std::cos(thcm));
    const double s = std::sin(thcm / 2);
    return e_ratio * e_ratio * double(z1 * z1 * z2 * z2) / (s * s * s * s) * jac;
}

// The same in cm^2/sr at laboratory energy e (keV).
inline double rutherford_lab_cm2(int z1, int z2, double m1, double m2, double psi, double e) {
    const double r = kCoulombKeVcm / (4 * e);
    return r * r * rutherford_lab(z1, z2, m1, m2, psi);
}

}  // namespace vlk::testing
