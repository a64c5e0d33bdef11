// Non-Rutherford cross-section files of an element in the current spectrum iong, named
// by nonrut_file(i, iong, 1): the function form (three parameters of a built-in formula,
// first line holding the word "function"), or a table, read as an R33 file or as a
// two-column file, then sorted by energy with equal energies moved apart.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "datamodel/vlkcom.h"

namespace vlk {

// True when the first word of the file's first line contains "function" (any letter
// case). Ends the run when the file cannot be opened.
bool CHECK_FUNCTION_DATA(Vlkcom& v, int i);

// Reads the three parameter lines of the function form (value, lower limit, upper limit,
// integer fit switch) into vals_sigma_function(iong, k, 1..3) and
// change_sigma_function(iong, k), k = 1..3. Parameters 1 and 2 are clamped at 0 (value
// and lower limit); a negative parameter 3 is raised to at least -0.5 times parameter 2.
void READ_SIGMA_FUNCTION(Vlkcom& v, int i);

// Reads a table (R33 or two columns) into nxnr, xnr and ynr(0..n, i, iong), point 0 being
// 0 keV with the value 1 in backscattering and recoil spectra and 0 otherwise; sorts it by
// energy and moves equal energies apart. Ends the run when the file has no point. The
// values are still in the form the file gives (nonrut_form): the physics layer converts
// them and builds the working tables (READ_SIGMA_DATA).
void read_sigma_table(Vlkcom& v, int i);

// Writes the converted table of element i as converted_table_name(), beside the batch file.
void write_converted_table(const Vlkcom& v, int i);

// Resonance averaging for element i in spectrum iong (res_active, rough_geo_on and, unless
// switched off, auto_sublayers) unless it is refused (nores_flag) or the spectrum is a
// depth profile. The second form does it in spectrum g.
void activate_resonance_averaging(Vlkcom& v, int i);
void activate_resonance_averaging(Vlkcom& v, int i, int g);

// Puts the cross-section folder path_sigma(iong) in front of nonrut_file(i, iong, 1) when
// the name has no folder of its own (neither "\\" nor "/") and the folder is not blank.
// Ends the run when folder and name together exceed 132 characters.
void complete_xsec_name(Vlkcom& v, int i);

// Writes `lines` to `path` under a temporary name in the same folder and renames it when
// complete. Ends the run when the file cannot be written.
void write_table_file(const std::filesystem::path& path, const std::vector<std::string>& lines);

// "x" followed by the two-character codes of the sample, the spectrum and the element,
// then ".dat" (x010203.dat for sample 1, spectrum 2, element 3).
std::string converted_table_name(const Vlkcom& v, int i);

}  // namespace vlk
