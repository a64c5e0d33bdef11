// Channels and energies of a spectrum, and the elements a spectrum's technique concerns.
// The energy calibration of spectrum i is held in exp_par: slot 1 gain g (keV/channel),
// slot 2 offset o (keV), slot 5 quadratic term q (keV/channel^2); slot 6 is the beam
// energy E0 (keV). E(c) = (q c + g) c + o, all in single precision.
#pragma once

#include <cmath>

#include "datamodel/vlkcom.h"

namespace vlk {

// The channel (fractional) of energy e for the calibration (g, o, q): the root of
// q c^2 + g c + o - e = 0 that tends to the linear inverse (e - o) / g as q goes to 0, in
// single precision. It is written 2 (e - o) / (g + sqrt(d)), d = g^2 + 4 q (e - o) (the
// square root taken with the sign of g), where the two terms of the denominator add: the
// textbook form (sqrt(d) - g) / (2 q) takes the difference of two nearly equal numbers and
// loses every figure once 4 q (e - o) falls below the last place of g^2 (a term of 1e-12
// keV/channel^2 with 4 keV/channel put every energy in channel 0). With q = 0 it is
// (e - o) / g. Where d <= 0 the energy lies beyond the calibration's turning point (above
// the top of a calibration that turns down, below the bottom of one that turns up) and no
// channel has it: the turning point -g / (2 q), where the channel of the energies that
// reach it ends, is returned, so that the channel never falls back as the energy goes on.
// Its size is at most twice that of the linear inverse. A gain and a quadratic term of 0
// give the IEEE quotient of the linear inverse (no calibration reader leaves them).
inline float calibration_channel(float g, float o, float q, float e) {
    const float de = e - o;
    if (q == 0.0f) return de / g;
    const float d = g * g + 4.0f * q * de;
    if (d <= 0.0f) return -g / (2.0f * q);
    const float r = std::sqrt(d);
    return 2.0f * de / (g < 0.0f ? g - r : g + r);
}

// Energy (keV) of channel ch of spectrum g.
inline float CHANNEL2E(const FittedModel& model, int g, int ch) {
    const FArray<float, 2>& p = model.geo_params.exp_par;
    const float c = static_cast<float>(ch);
    return (p(exp_slot::kQuadratic, g) * c + p(exp_slot::kGain, g)) * c + p(exp_slot::kOffset, g);
}

// Channel (fractional) of energy e (keV) in spectrum g.
inline float E2CHANNEL(const FittedModel& model, int g, float e) {
    const FArray<float, 2>& p = model.geo_params.exp_par;
    return calibration_channel(p(exp_slot::kGain, g), p(exp_slot::kOffset, g), p(exp_slot::kQuadratic, g), e);
}

// Element range of the current spectrum: 1..nels for backscattering; the recoil element
// for a recoil spectrum; the reaction element for a reaction or resonance spectrum;
// otherwise (PIXE, depth-profile data) first and last are left as the caller set them.
void technique_element_range(const RunSettings& run, const SampleSetup& setup, int g, int& first, int& last);
inline void TECHNIQUE_EL(const Vlkcom& v, int g, int& first, int& last) {
    technique_element_range(v, v, g, first, last);
}

// Rebuilds the calibration tables of spectrum ispec in the state's derived tables from its
// set-up and model now (physics/derived_tables.h): the highest channel of every element's
// signal, surface_channel(i, ispec), from the kinematic factors of the model's angles
// (rebuilt first when the angles have moved).
void XFINMAX(Vlkcom& v, int ispec);

// Nearest point of the foil energy grid of spectrum ispec to energy e, kept within
// 0..nfoil_energies; computed in floating point first so that no out-of-range value is ever
// converted to an integer (a NaN from an empty grid gives 0).
int foil_grid_point(const Vlkcom& v, int ispec, float e);
int foil_grid_point(const DetectorSetup& d, int npoints, int ispec, float e);

}  // namespace vlk
