// The settings that the preset forms of the "ds" keyword (full, fast, precise, normal) take
// from the angles of the spectrum: the number of scattering directions and the coarseness of
// the paths' sub-slabs. The geometry reader sets them from the angles it reads; the
// double-scattering calculation takes them again from the angles of the state it computes
// the background for, so that a fit that moves an angle computes the state's background as
// a simulation of that state does.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace vlk {

// Coarseness of the paths' sub-slabs: finer near backscattering at a small tilt. By the sizes
// of the angles (degrees): their signs only say on which side of the normal or of the beam
// the beam and the detector stand, and a set-up and its mirror image (IBM -30 165 and 30
// -165) or its general form are one calculation, which takes one setting. `z` is the
// product of the atomic numbers of the beam and of the detected particle. A scattering angle
// is at most 180 degrees in size: one beyond it (no set-up's, but a fit may try it) is taken
// as 180, so that the coarseness stays within that of the set-ups.
inline float ds_preset_coarseness(float theta_deg, float alpha_deg, int z) {
    const float theta = std::min(std::fabs(theta_deg), 180.0f);
    const float alpha = std::fabs(alpha_deg);
    if (!(theta >= 160.0f && alpha <= 20.0f)) return 1.5f;
    if (z > 2) return (alpha * 0.05f / 20.0f + 0.925f) * (0.975f - (theta - 160.0f) * 0.1f / 20.0f) * 1.5f;
    return (alpha * 0.05f / 20.0f + 0.9f) * (0.95f - (theta - 160.0f) * 0.05f / 20.0f) * 1.5f;
}

// Scattering directions, more for grazing angles (the larger of |incidence| and |exit|, in
// degrees), even. From 85 degrees on the count is the largest, 5000, whatever the angle: an
// angle that is no angle of a set-up (beyond 90 degrees, infinite or not a number, as a fit
// with a wild amplitude may try) gets it too, and no count is ever taken out of it.
inline int ds_preset_directions(float alpha_deg, float beta_deg) {
    const float a = std::fabs(alpha_deg);
    const float b = std::fabs(beta_deg);
    if (!(a < 85.0f) || !(b < 85.0f)) return 5000;
    const float gmax = std::max(a, b);
    int np = 0;
    if (gmax < 45.0f) {
        np = 500;
    } else if (gmax < 60.0f) {
        np = 500 + static_cast<int>((gmax - 45.0f) * 500.0f / 10.0f);
    } else if (gmax < 70.0f) {
        np = 1000 + static_cast<int>((gmax - 60.0f) * 500.0f / 10.0f);
    } else if (gmax < 80.0f) {
        np = 1500 + static_cast<int>((gmax - 70.0f) * 1000.0f / 10.0f);
    } else {
        np = 2500 + static_cast<int>((gmax - 80.0f) * 2500.0f / 5.0f);
    }
    return np - np % 2;
}

// Whether the numeric form of "ds" rebuilds its grid of directions at the layer boundaries:
// when its cut-off angle and the larger of |incidence| and |exit| (degrees) reach 90 degrees,
// so that a path near the cut-off cone runs along the surface.
inline bool ds_numeric_grazing(float cutoff_deg, float alpha_deg, float beta_deg) {
    return cutoff_deg + std::max(std::fabs(alpha_deg), std::fabs(beta_deg)) >= 90.0f;
}

// An angle held in radians (from the physics set-up on) in degrees, to a thousandth of a
// degree: 79 degrees read and 79 degrees reached by a fit, each a single-precision number
// of radians, give the same settings at the steps of the presets (whole and half degrees).
// An angle beyond single precision in degrees is infinite, a NaN stays one.
inline float ds_preset_degrees(float radians) {
    constexpr double kToDegrees = 180.0 / 3.14159265358979323846;
    const double d = std::round(static_cast<double>(radians) * kToDegrees * 1000.0) / 1000.0;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
    if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()))) return d > 0.0 ? kInf : -kInf;
    return static_cast<float>(d);
}

}  // namespace vlk
