// The control file "vlk.tcn" of a local search from the profile file in which only the
// layer thicknesses are fitted (no calibration, no compositions), resolution convolution
// on: the rbs example fits its Au film with it in well under a second.
#pragma once

namespace vlk::testing {

inline constexpr const char* kThicknessSearchTcn =
    "2\n"            // run mode: local search with the profile file as initial guess
    "0 0.05\n"       // gain: not fitted
    "0 25\n"         // offset
    "0 0\n"          // quadratic term
    "0 0.25\n"       // charge x solid angle
    "0 0.5\n"        // multiple-scattering polynomials
    "0.9\n0.2 0.5\n15 10\n50000\n0.05 0.005\n10\n0.1\n1.0\n"  // schedule
    "100\n20000\n20\n0\n"  // xdminx, maxthick (line 16), nlini, no compression
    "1\n0\n0\n0\n"         // FWHM convolution, average masses, no smoothing, no pbp profile
    "2000\n0\n0\n"         // internal layers, cross-section and stopping points
    "0\n1\n0\n";           // fit: layer count no, thicknesses yes, compositions no

}  // namespace vlk::testing
