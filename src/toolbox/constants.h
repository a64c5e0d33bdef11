// Physical and mathematical constants of the program, in single precision as the
// calculation uses them. They are the one definition: FUNDAMENTAL copies them into
// run_constants for the code that reads them from there, and no file keeps its own pi.
#pragma once

namespace vlk {

inline constexpr float kPi = 3.1415927f;
inline constexpr float kDegToRad = kPi / 180.0f;  // degrees to radians
inline constexpr float kRadToDeg = 180.0f / kPi;  // radians to degrees
inline constexpr float kSqrt2Pi = 2.5066283f;
inline constexpr float kFwhmPerSigma = 2.35482f;  // FWHM of a Gaussian over its sigma
inline constexpr float kFwhmSquaredPerVariance = 5.5451775f;  // 8 ln 2
inline constexpr float kGaussTail = 4.798526f;  // sigmas at which a Gaussian falls to 1e-5 of its peak

inline constexpr float kAvogadro = 6.0221417e23f;       // 1/mol
inline constexpr float kElementaryCharge = 1.6021765e-19f;  // C
inline constexpr float kEps0 = 8.8541882e-12f;           // F/m
inline constexpr float kProtonMass = 1.6726216e-27f;     // kg
inline constexpr float kNeutronMass = 1.6749272e-27f;    // kg
inline constexpr float kElectronMass = 9.1093825e-31f;   // kg
inline constexpr float kAmu = 1.66053907e-27f;           // kg, atomic mass unit
inline constexpr float kElectronMassAmu = 5.485799e-4f;  // electron mass in amu

// Rutherford cross section: the constant of the formula as the program uses it, and
// (e^2/4)^2 in keV^2 cm^2 (e^2 = 1.4399645e-10 keV cm).
inline constexpr float kRutherfordConst = 8088.5957f;
inline constexpr float kRutherfordE2 = 1.2959356e-21f;

}  // namespace vlk
