// Whether line 7 of a geometry file takes a set-up, as geometry-file.md words its rules: an
// oracle for the fit's limits written from the page, not from the reader.
#pragma once

#include <cmath>
#include <numbers>

#include "datamodel/general_angles.h"

namespace vlk::testing {

// Incidence alpha, scattering theta and (general geometry) exit beta in degrees, on the side
// `r.transmission` the set-up was read on: the beam enters the sample (|alpha| < 90), the
// scattering angle is one (|theta| <= 180; from 2 for backscattering, below 90 for a recoil),
// the detector is not in the plane of the surface (exit 90; Cornell |theta| = 90) and stands
// on the side read (IBM |theta - alpha| folded into 180, Cornell arccos(cos theta cos alpha),
// general |beta|: above 90 for transmission in the general form, below in the others); and a
// general geometry's exit angle lies within the triangle rule to the reader's rounding, unless
// `edges_only`.
inline bool line7_takes(const Line7Rules& r, double alpha, double theta, double beta, bool edges_only = false) {
    constexpr double kDeg = std::numbers::pi / 180.0;
    if (!(std::abs(alpha) < 90) || !(std::abs(theta) <= 180)) return false;
    if (r.backscattering && std::abs(theta) < 2) return false;
    if (r.recoil && std::abs(theta) >= 90) return false;
    double exit = 0;  // before folding
    switch (r.geometry) {
        case 1:
            exit = std::abs(theta - alpha);
            if (exit > 180) exit = 360 - exit;
            break;
        case 2: exit = std::acos(std::cos(theta * kDeg) * std::cos(alpha * kDeg)) / kDeg; break;
        default: exit = 180 - std::abs(beta);
    }
    if (r.geometry == 2 && std::abs(theta) == 90) return false;
    if (exit == 90) return false;
    if ((exit < 90) != r.transmission) return false;
    if (r.geometry != 3 || edges_only) return true;
    const AngleSizes s = general_exit_sizes(static_cast<float>(alpha), static_cast<float>(theta), 180.0f);
    return size_miss(static_cast<float>(beta), s) <= 0.001f;
}

// The same of angles as the results file writes them, to two decimals.
inline bool line7_takes_written(const Line7Rules& r, double alpha, double theta, double beta) {
    auto written = [](double x) { return std::round(x * 100) / 100; };
    return line7_takes(r, written(alpha), written(theta), written(beta));
}

}  // namespace vlk::testing
