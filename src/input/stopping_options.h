// Per-element and per-molecule stopping options of a geometry file.
//
// Besides its keyword section, a geometry file may give the stopping power of single
// elements and molecules from files of the user, and mark one coefficient set for fitting:
//     Molfit  <particle> <molecule> <coefficient file>   fit the molecule's own coefficients
//     Elfit   <particle> <element>  <coefficient file>   fit a structure element's coefficients
//     Molstop <particle> <molecule> <file>               the molecule gets its own stopping
//     Elstop  <particle> <element>  <file>               the element's stopping from the file
//     <particle> <element> <factor>                      scale factor of an element that only
//                                                        the geometry files add (foil, layers)
// The keyword is the start of the first word, in any letter case ("MOLSTOP", "Elstop2").
// The particle selects every leg of the spectrum whose ion has exactly its atomic number
// and mass (both legs of a backscattering spectrum). A stopping file is either a coefficient
// file (first line of at least 8 words; a1..a8 of the ZBL 1990-type formula) or an (E,[S])
// table (first line of at least 2 words; pairs of energy in keV and stopping in
// eV/(1e15 at/cm2)).
#pragma once

#include <string_view>

#include "datamodel/vlkcom.h"
#include "input/text_file.h"

namespace vlk {

// Reads the stopping lines of the geometry file of spectrum v.iong, open at its first line,
// into stopping_set, the fit selection of stopping_fit, stop_fit_on and nmols_stop. Reading
// ends at the end of the file, a blank line or a line starting with character 26; lines
// starting with a backslash are comments; lines of other forms are passed over.
//
// `header_lines` is the number of lines the header reader took (geo.line_number() when it
// returned): a header line may be blank (a ROI line without windows, for example), and a
// blank line among them does not end the reading, so that the stopping lines after the
// header are not lost. With 0, the first blank line of the file ends the reading.
//
// Stops the run (naming the geometry file and line) for a stopping file that does not exist
// or is of neither kind, and for a scale factor that is not a number.
void READMS_STOP(Vlkcom& v, TextFile& geo, int header_lines = 0);

// True when `name` is a coefficient file, false when it is an (E,[S]) table. Stops the run,
// after a message naming the file and the geometry file of (isample, iong), when the file
// does not exist or is of neither kind. Leaves the shared input line and words alone.
bool CHECK_A1A8_SE(Vlkcom& v, std::string_view name);

// The element-like values of the pseudo-element M = nelstot_final + j of molecule j, for
// the stopping formulas: m(M) and vfermi(M) averaged over the molecule's atoms (Fermi
// velocities of the matching structure elements), z2(M) the rounded mean atomic number.
void ZMVFERMI_AVERAGE(Vlkcom& v, int j);

}  // namespace vlk
