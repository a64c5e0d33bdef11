// The keyword section of a geometry file: the lines after the header that switch models
// and corrections on for one spectrum (foils and detector layers, pile-up, double
// scattering, energy spread, cross-section files, background corrections, stopping models,
// fit switches), and the two sizing pre-scans that read the same section before the sample
// arrays exist. All three walk the lines through one keyword table, so a line that the
// reader takes as a value line is one that the pre-scans pass over as a value line too.
//
// Keywords match as a prefix of the first word in any letter case ("STRAG GAUSS" acts as
// "strag gauss"); a line that a keyword reads ahead and hands back as a keyword line
// matches only in lower case, upper case or capitalised. File and folder names keep the
// case they are written in. A comment line starts with a backslash; a blank line (or one
// starting with character 26) ends the section.
#pragma once

#include <string>

#include "datamodel/vlkcom.h"
#include "input/text_file.h"

namespace vlk {

// Reads the keyword section of spectrum v.iong from `file`, which the header reader has left
// on the line after the calibration line, to the end of the section; the file stays open.
// Sets the per-spectrum defaults first. Elements that only the geometry file names (foils,
// beam foil, dead and active layer) are appended to the extended element list (el_name,
// el_symbol, z2, m through ID, their data through DATAIN), raising v.sizing.nelstot, which
// the caller sets to nels before the first spectrum of the sample. Clamped values print
// their " corrected to " message; a fatal error names the file and the line.
// "wdep"/"mdep" read the DEPTH settings file (READ_MDEPTH), "fitsc" averages molecule 1
// (ZMVFERMI_AVERAGE). "dept" reads its result file and then stops the run: the extension of
// the depth tables (MAKEMOREDEPTH) belongs to the energy-spread calculation, not built yet.
void READMS(Vlkcom& v, TextFile& file);

// First sizing pre-scan of the geometry files of sample v.isample: allocates and counts
// nmols_stop(iong) (the "molfit" and "molstop" lines) and appends to el_name every element
// name that the keyword sections can add, raising v.sizing.nelstot_final (nels on entry).
// Needs el_name(1..nels) of the structure pre-scan. Stops the run when a geometry file
// cannot be opened or when the names exceed the 92 entries of el_name.
void READMS_ALLOC_1(Vlkcom& v);

// Second sizing pre-scan, after the first allocation block and the element data of
// 1..nels (z2, m): clears nonrut_on and nonrut_file, then for every spectrum sets the
// defaults of the pre-scan, runs the channel-count pass of the spectrum
// (GET_NCH_ORIGINAL_IONG, which sets is_nrp and is_sims), reads the header with
// IREADGEO_ALLOC_TRUE and takes from the keyword section what the grid sizing needs:
// path_sigma, path_data, resonance switches, automatic sublayers, cross-section files
// (with res_request and xnr_fit_geo) and the foil layers and their element counts.
void READMS_ALLOC_2(Vlkcom& v);

// Header pre-scans: read the nine header lines of a geometry file (comment lines after the
// first passed over) and leave the file on the first keyword line; false when the file ends
// first. A particle line of other than 2 or 6 words stops the run.
//   IREADGEO_ALLOC: `code` becomes "PIX" when the detected particle is X (x-rays), else "NON".
//   IREADGEO_ALLOC_TRUE: unless is_sims or is_nrp(g) is set, a 2-word particle line sets
//   is_pixe, is_rbs or is_erda of spectrum g and clears is_nra; a 6-word line clears is_nra.
bool IREADGEO_ALLOC(Vlkcom& v, TextFile& file, std::string& code);
bool IREADGEO_ALLOC_TRUE(Vlkcom& v, TextFile& file, int g);

}  // namespace vlk
