// The outside depth-resolution programs: two multiple-scattering programs that compute,
// for a spectrum's sample, beam and detector, the energy spread and the angular spreads
// along the depth. The spectrum's settings file (input/depth_settings.h) names their folder
// P (depth_prog_dir); the first program is P/mdepth/mdepth.exe, the second
// P/wdepth/wdepth.exe. For every element of the spectrum whose depth_mode is kProgram, vlk
// writes the program's input files, runs it, reads its two result files into the element's
// energy-spread table (depth, de_depth, depth_nm, depth_npts) and the angular spreads
// (d_ascatt, fi1, fi2), checks and completes the table (MAKEMOREDEPTH) and builds the
// angular-spread tables (spread/angular_spread_tables.h) that the switches ask for.
//
// Files (P/mdepth/...):  par/vlk.par (parameters), vlk.inp (the answers the program reads:
// the parameter file's name, then n, d, vlk1, vlk2, an empty line, q, n, an empty line),
// res/vlk1.dat (6 header lines, rows of 15 numbers) and res/vlk2.dat (7 header lines, rows
// of 9 numbers).
// Files (P/wdepth/...):  vlk_foil.lay, vlk_layer.lay, vlk.par (label and value lines),
// vlk.inp (the names of the other files), vlk_1.dat and vlk_2.dat (7 header lines each).
// Rows of a result file 1: value 1 the depth (nm), 3 the FWHM of the energy spread (keV),
// 4 the energy (keV), 5 the FWHM of the beam's own spread (keV), 15 an error estimate; the
// table ends at the end of the file, at a row that cannot be read or holds a number that is
// not finite, at the first row whose value 15 is not below dperror, or after
// min(500, inlays) rows. Rows of a result file 2: value 5 the incoming and value 9 the
// outgoing angular spread (FWHM, degrees).
//
// Running them: the program file is started from its absolute path with an argument
// vector (never through a shell), in its own folder: mdepth.exe with the full name of its
// vlk.inp, wdepth.exe with the bare name "vlk.inp". Both result files are removed before
// the run and must exist after it; a program that is not installed or ends with a non-zero
// exit status stops the run. Only the files that vlk writes are ever deleted. A folder name
// with control characters, or one whose file names do not fit the fixed fields of the
// files written, is refused with a message.
#pragma once

#include <optional>

#include "datamodel/vlkcom.h"
#include "toolbox/free_form.h"

namespace vlk {

// Runs the depth program of spectrum g that its settings choose: the second
// (WDEPTH) when the "wdep" keyword chose it (spread_setup.mdepth_on), the first otherwise.
void MW_DEPTH(Vlkcom& v, int g);

// The first and the second program for spectrum g.
void MDEPTH(Vlkcom& v, int g);
void WDEPTH(Vlkcom& v, int g);

// Brings the depth program of spectrum g up to date with the current model: the layer
// compositions (MOLLAYERM), the depth grid (LAYERM) and the energies along it (EDOUT, with
// the energy-spread tables marked as not ready while it runs), then MW_DEPTH. This is the
// call of the run drivers (the final spectra, the start of a fit and the fit's restarts);
// the objective never makes it. Diagnostics are left in v.simulation.notes.
void refresh_depth_program(Vlkcom& v, int g);

// ---- Steps of the exchange, for tests ----------------------------------------------------------

// Result file 1 of spectrum g into element iel's table: skips `header_lines` lines,
// then reads rows as described above. nullopt when a header line is missing; otherwise
// the rows counted, also stored in depth_npts.
std::optional<int> read_spread_rows(Vlkcom& v, int g, int iel, FreeFormReader& in, int header_lines);

// Result file 2: skips `header_lines` lines, then the angular spreads of rows
// 1..depth_npts(iel) (rows it cannot read keep their values). false when a header line is
// missing.
bool read_angle_rows(Vlkcom& v, int g, int iel, FreeFormReader& in, int header_lines);

// The checks and corrections of a freshly read table of element iel: falling energies (a
// row not below the one before becomes that row's energy minus `equal_step`, or minus
// `rise_step` when it lies above), the floor 1e-5 of zero beam variances, the interpolation
// of repeated values, and the scaling by f_depth and cte_depth.
void check_read_table(Vlkcom& v, int g, int iel, float equal_step, float rise_step);

}  // namespace vlk
