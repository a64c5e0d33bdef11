// SigmaCalc files: evaluated elastic-scattering cross sections as ratios to Rutherford,
// tabulated against beam energy (rows) and scattering angle (columns), one file per beam
// particle and target element, "SigmaCalc_<particle><element>.dat" in the folder
// "sigmacalc" of the installation folder (in the current folder when none is set).
//
// Layout: four tags searched in this order, each from the line after the previous one,
//     <EnergyRange> lowest highest </EnergyRange>   (keV, the beam energies it serves)
//     <AnglesNumber> Na </AnglesNumber>              (at most 50)
//     <EnergiesNumber> Ne </EnergiesNumber>
//     <Data>
// then, in free form, each row starting on a new line: a placeholder and the Na angles
// (degrees, ascending); then Ne rows of an energy (keV, ascending) and Na ratios.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "toolbox/free_form.h"
#include "datamodel/vlkcom.h"

namespace vlk {

// What a SigmaCalc file holds, as far as it is read.
struct SigmacalcData {
    bool has_range = false;  // the energy range could be read
    float emin = 0, emax = 0;
    int nangles = 0;
    std::vector<float> angles;    // nangles
    std::vector<float> energies;  // the rows kept
    std::vector<float> ratios;    // row after row, nangles values each
    // energies_not_ascending: the row whose energy is not above the one before it, and that
    // one (energies in keV, lines of the file where the rows begin).
    float out_of_order = 0, before_out_of_order = 0;
    int out_of_order_line = 0, before_out_of_order_line = 0;
};

enum class SigmacalcStatus {
    ok,
    problem,              // a tag missing, a number or a row that cannot be read
    outside_range,        // the beam energy is outside <EnergyRange>
    too_many_angles,      // more than 50 angles
    angles_not_ascending,
    energies_not_ascending,
    too_many_rows,        // more rows below the cut than the tables hold
};

// Reads a SigmaCalc file up to and including the first row above `e_cut` (the rest is not
// read). `e0` is the beam energy checked against the declared range; `max_rows` the rows
// the tables hold. Never ends the run.
SigmacalcStatus read_sigmacalc(FreeFormReader& in, float e0, float e_cut, int max_rows,
                               SigmacalcData& out);

// read_sigmacalc without the check of a beam energy against the declared range: the rows of
// a table whose range a caller compares with a span of beam energies.
SigmacalcStatus read_sigmacalc_rows(FreeFormReader& in, float e_cut, int max_rows, SigmacalcData& out);

// Looks for the SigmaCalc file of element iel and leg (1: beam particle, 2: detected
// particle) of spectrum iong and, when it exists and serves the beam energy and the
// scattering angle, sets sigmacalc(iel, iong, leg) and keeps its table. For leg 1 the
// table, interpolated to the scattering angle (natural cubic spline in angle; a straight
// line between the bracketing angles with fewer than 4 angles), becomes the element's
// tabulated cross section with its working tables. A missing file, a beam energy or angle
// outside the file's reach are silent; an unreadable file is reported and not used. When
// the fit moves the beam energy, the table is taken or left as at the beam energy of line 4,
// and the fit keeps to the beam energies at which a run would do the same
// (keep_reach_to_table), the set-up naming the file, its range and the part of the reach
// beyond it.
void CHECK_SIGMACALC(Vlkcom& v, int iel, int leg);

// The ratio of one row of a SigmaCalc table (the values at the ascending angles, degrees, at
// most 50) at angle theta (degrees): a natural cubic spline in angle, a straight line
// between the bracketing angles with fewer than 4 angles. No allocation.
float sigmacalc_ratio_at_angle(std::span<const float> angles, std::span<const float> row, float theta);

// The angle (degrees) at which the synthesis reads the leg-1 SigmaCalc table of element iel
// in spectrum g for the scattering angle theta_rad (radians): its size, held to the table's
// angles (a set-up takes no table whose angles do not reach its own: a fit that moves the
// angle beyond them reads the table's end angle).
float sigmacalc_angle(const SigmacalcTable& t, int iel, int g, float theta_rad);

}  // namespace vlk
