// Angular-spread tables. An outside multiple-scattering program (spread/depth_programs.h)
// gives, per depth point of an element's energy-spread table, the spread of the scattering
// angle (d_ascatt) and of the incoming and outgoing directions (fi1, fi2), each a Gaussian
// standard deviation in degrees. From them these builders make the correction tables that
// the synthesis reads (depth/angular_spread.h and the cross-section factor x_as):
//   x_as  the screened Rutherford cross section averaged over the scattering-angle spread,
//         over its value at the nominal angle, on the cross-section energy grid;
//   k_as  the kinematic factor averaged the same way, over its nominal value, per point;
//   s_as  the mean path length of a leg that bends by the leg's spread, over the straight
//         path at the nominal angle, per point (incoming and outgoing leg).
// Each builder works on spectrum g and one element, and does nothing for an element
// whose depth_mode is not kProgram. While sampling they change the spectrum's coth, sith and
// sithsq in the derived tables (which the kinematic and Rutherford routines read) and give
// them back unchanged.
//
// The Gaussian average: 101 weights exp(-(iD)^2 / 2 sigma^2), i = 0..100, D = 3 sigma / 100,
// at the angles nominal +- i D (degrees, turned into radians), normalised to sum 1 over the
// 201 samples. A spread of 0 (or less, or not a number) gives the factor 1.
#pragma once

#include <array>

#include "datamodel/vlkcom.h"

namespace vlk {

// The sample of a Gaussian of standard deviation sigma (degrees): weight w[i] for the pair
// of angles nominal +- delta[i] (radians); w[0] (delta 0) counts once, the others twice,
// and w[0] + 2 (w[1] + ... + w[100]) = 1. Empty (valid false) for sigma <= 0.
struct AngleSample {
    static constexpr int kSteps = 100;
    bool valid = false;
    std::array<float, kSteps + 1> w{};
    std::array<float, kSteps + 1> delta{};
};
AngleSample angle_sample(float sigma_deg);

// An angle (radians) folded into 0..pi, then raised to at least 20 degrees.
float ANGLE0_180(float angle);

// Andersen's screening correction of the Rutherford cross section of element j hit by the
// beam ion of spectrum g at energy E (keV, laboratory) and scattering angle theta
// (radians, centre of mass as the caller gives it); at least 0.
float SCREEN(const Vlkcom& v, int g, int j, float E, float theta);

// Mean path factor over a depth a (nm) along which the tangent of the direction angle
// (from the surface normal) goes linearly from tan f to tan c (radians); 1 at a = 0, 1/cos f
// when c is within 1 degree of f; c is kept 2 degrees inside +-90 degrees.
float PATHMS(float a, float f, float c);

void XSECTION_ANGULAR_SPREAD(Vlkcom& v, int g, int j);
void KINEM_ANGULAR_SPREAD(Vlkcom& v, int g, int j);
void STOPPING_ANGULAR_SPREAD(Vlkcom& v, int g, int j);

}  // namespace vlk
