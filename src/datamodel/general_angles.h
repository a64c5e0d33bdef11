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
//
// Line 7 refuses more, in every form of it (IBM, Cornell, general): an incidence angle of a
// quarter turn or more in size (the beam would not enter the sample), a scattering angle above
// the half turn in size, below 2 degrees for backscattering and from a quarter turn on for a
// recoil, an exit angle of a quarter turn (the detector in the plane of the surface), and the
// side of the sample the detector stands on is that of the set-up read (a transmission set-up
// is refused under a substrate). A fit holds its angles to all of it: line7_values gives the
// values an angle may take, each edge kept kEdgeShare of the half turn away, so that a state
// written back to two decimals of a degree is read back as the same set-up.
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

// The share of the half turn (0.02 degrees) by which a fit keeps its angles off the edges
// that line 7 refuses: two angles written to 0.01 degrees move their difference by up to
// 0.01.
inline constexpr float kEdgeShare = 0.02f / 180.0f;

// Signed values lo..hi of an angle (a single value: lo = hi).
struct AngleSpan {
    float lo = 0, hi = 0;
};

// What line 7 takes of a spectrum's angles besides their values: the form, the side of the
// sample the detector stands on, and the technique's bounds on the scattering angle.
struct Line7Rules {
    int geometry = 3;             // 1 IBM, 2 Cornell, 3 general
    bool transmission = false;    // the detector behind the sample (as read)
    bool backscattering = false;  // a scattering angle of 2 degrees at least
    bool recoil = false;          // a recoil angle below a quarter turn
    float half_turn = 180.0f;
};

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

// Values of an angle: at most four intervals, in ascending order, apart.
struct AnglePieces {
    int count = 0;
    float lo[4] = {0, 0, 0, 0}, hi[4] = {0, 0, 0, 0};
};

// The values within lo..hi whose size lies within s: at most two intervals, one of either
// sign, in ascending order; one when the two meet at 0.
AnglePieces values_of_size(float lo, float hi, AngleSizes s);

// The value within lo..hi nearest x whose size lies within s (on a tie between the two signs,
// that of x); false when lo..hi holds no such value.
bool nearest_of_size(float x, float lo, float hi, AngleSizes s, float& nearest);

// The value of the pieces nearest x (on a tie, one of the sign of x); false when there is none.
bool nearest_in(float x, const AnglePieces& p, float& nearest);

// The sizes angle `slot` (7 scattering, 8 incidence, 9 exit) may take on its own under the
// rules: incidence below a quarter turn; scattering within the half turn and the technique's
// bounds, and for a Cornell set-up on the side of a quarter turn its side of the sample asks
// for; a general exit angle on its side of a quarter turn. Each edge that line 7 refuses is
// kept kEdgeShare of the half turn away.
AngleSizes own_angle_sizes(int slot, const Line7Rules& r);

// The values within `own` that angle `slot` may take while the other two lie anywhere within
// their spans (each taken within its own sizes where they meet): its own sizes; for a
// general set-up the triangle rule, widened by `slack` (the rounding within which a value
// counts as inside it); for an IBM set-up the side of the sample, |theta - alpha| (folded into
// the half turn) above a quarter turn for reflection, below for transmission, each edge kept
// kEdgeShare away. A Cornell set-up's side is its scattering angle's alone; an IBM or Cornell
// exit angle follows the other two and takes any value here.
AnglePieces line7_values(int slot, AngleSpan own, AngleSpan incidence, AngleSpan scattering, AngleSpan exit,
                         const Line7Rules& r, float slack = 0.0f);

// An angle in degrees for a message: to 0.01 degrees, as short as it reads.
std::string angle_degrees_text(float degrees);

}  // namespace vlk
