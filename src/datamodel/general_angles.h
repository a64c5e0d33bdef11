// The rule that the three angles of a general geometry (line 7 of a geometry file: incidence
// alpha, scattering theta, exit beta, exp_par slots 8, 7 and 9) must keep to form a set-up.
// On the unit sphere the reversed beam lies |alpha| from the sample normal, the detector
// |beta| from it, and the two lie psi = half turn - |theta| apart: the three are the sides of
// a spherical triangle, each at most the sum of the other two and the three at most a whole
// turn together, so
//
//     | |alpha| - psi |  <=  |beta|  <=  min(|alpha| + psi, 2 half turn - |alpha| - psi).
//
// The ends are the coplanar set-ups (the detector in the plane of incidence); between them
// the detector stands out of that plane. The signs say on which side of the normal, or of
// the beam, the beam and the detector stand, and play no part. The reader of line 7 and the
// limits of the fit's moves take the rule from here. The functions take the half turn (180
// for degrees, pi for radians): the reader works in degrees, the fit in radians.
#pragma once

#include <string>

namespace vlk {

// The sizes (absolute values) an angle takes: lo..hi. lo > hi: none.
struct AngleSizes {
    float lo = 0, hi = 0;
};

// The share of the half turn (a thousandth of a degree) within which an angle counts as
// inside the rule: the three angles of an end of the range, summed in single precision,
// miss it by that much.
inline constexpr float kAngleRoundingShare = 1e-3f / 180.0f;

// The sizes of the values lo..hi (lo <= hi) of a signed angle.
AngleSizes sizes_between(float lo, float hi);

// The sizes the exit angle may take with the incidence angle alpha and the scattering angle
// theta (|theta| at most the half turn).
AngleSizes general_exit_sizes(float alpha, float theta, float half_turn);

// The sizes angle `slot` (7 scattering, 8 incidence, 9 exit) may take while the other two
// lie anywhere within their sizes: from the least to the largest size for which some pair of
// the others closes the triangle (the set of them is one interval). A scattering angle's
// sizes are at most the half turn.
AngleSizes general_angle_sizes(int slot, AngleSizes incidence, AngleSizes scattering, AngleSizes exit,
                               float half_turn);

// How far the size of x lies beyond the sizes s: 0 or below when within.
float size_miss(float x, AngleSizes s);

// The values within lo..hi whose size lies within s: at most two intervals, one of either
// sign, in ascending order; one when the two meet at 0.
struct AnglePieces {
    int count = 0;
    float lo[2] = {0, 0}, hi[2] = {0, 0};
};
AnglePieces values_of_size(float lo, float hi, AngleSizes s);

// The value within lo..hi nearest x whose size lies within s (on a tie between the two signs,
// that of x); false when lo..hi holds no such value.
bool nearest_of_size(float x, float lo, float hi, AngleSizes s, float& nearest);

// An angle in degrees for a message: to 0.01 degrees, as short as it reads.
std::string angle_degrees_text(float degrees);

}  // namespace vlk
