// R33 cross-section files: the published text format of nuclear cross-section data for
// ion beam analysis. A header of keyword lines ("Comment:", "Reaction:", "Theta:", ...)
// is followed by a data section, "Data:" (points one a line up to "EndData:" or the end
// of the file) or "Nvalues: N" (exactly N points). Each point is energy, energy
// uncertainty, value and usually the value's uncertainty, separated by blanks or commas.
// Only excitation functions (cross section against energy at one angle, "Theta:") are
// taken.
#pragma once

#include <limits>
#include <string_view>

#include "datamodel/vlkcom.h"

namespace vlk {

// True when the file nonrut_file(i, iong, 1) is an R33 file that can be read: it has the
// eight header keywords comment, source, name, reaction, masses, zeds, qvalue and
// distribution, "Theta:" and one of "Nvalues:"/"Data:". A file without any of the eight
// (a plain table) answers false without a message; a file with some of them only, a
// keyword given twice or two keywords that exclude each other end the run.
bool CHECK_R33(Vlkcom& v, int i);

// The angle of an R33 file's "Theta:" line (degrees, as written) and that line; NaN and 0
// when the header gives no number there.
struct R33Theta {
    float degrees = std::numeric_limits<float>::quiet_NaN();
    int line = 0;
};

// Reads the points of an accepted R33 file into nxnr(i, iong), xnr and ynr(1..n, i, iong)
// (energies in keV after "Enfactors:", values after "Sigfactors:"), and clears
// nonrut_form(i, iong, 3) for "Units: mb..." or nonrut_form(i, iong, 1) for
// "Units: tot...". The points are stored in file order. A line of the "Data:" section that
// is neither blank, "EndData:" nor a point of 3 or 4 numbers, an energy outside 0 to
// kMaxTableEnergy keV after the factors and a cross section below 0 or beyond
// kMaxCrossSection end the run, naming the file and the line. So does a "Reaction:" line
// before the data whose target (reaction_target_z) is another element than the one the
// file is given for: a file of another element's reaction would silently take the place
// of that element's cross section. Another isotope of the same element is not refused.
// Returns the angle of the file's "Theta:" line: one that is not a number ends nothing (the
// angle is not used by the reading).
R33Theta READ_SIGMA_R33(Vlkcom& v, int i);

// The atomic number of the target nucleus of a reaction written in the standard form
// [mass]Symbol(projectile,ejectile)product: "16O(a,a0)16O", "7Li(p,a0)4He", "Au(a,a)Au",
// "natSi(p,p0)natSi"; "D" and "T" are hydrogen. 0 when the text is not in that form or its
// symbol is not one of an element (written as in the element table: "16o(a,a0)16o" is not
// read, nor "p(15N,ag)12C", whose p is the proton rather than phosphorus).
int reaction_target_z(std::string_view reaction);

// The same two readers under the names of the sizing pre-scan.
inline bool CHECK_R33_ALLOC(Vlkcom& v, int i) { return CHECK_R33(v, i); }
inline void READ_SIGMA_R33_ALLOC(Vlkcom& v, int i) { READ_SIGMA_R33(v, i); }

}  // namespace vlk
