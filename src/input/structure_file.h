// The structure file of a sample: the thickness limits of its layers, the molecules every
// layer is mixed from (with their depth windows, concentration limits and roles in the
// fit), an optional kind of inclusions and an optional roughness section.
//
//   line 1      minimum layer thickness [maximum] (1e15 at/cm2)
//   line 2      number of molecules
//   per molecule:
//     the molecule text, or a compound name of "compound.dat"; the last entry may be
//       "sphere" or "cylinder": then the inclusion material (molecule index, 0 for voids)
//       and the sizes (radius [height] K, nm) on the following lines
//     depth window: minimum and maximum depth (0 = no limit), or F: the concentration
//       follows a formula of depth, named on the next line
//     concentration limits: minimum and maximum (0 0 = none), D, or S (substrate)
//   optionally, later: a line "rough [gauss|gamma]", three roughness codes, and when
//     they add up to more than 0 three lines of value and fit flag: the model-2 angle
//     (degrees) and the two parameters of models 3 and 5.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Reads structure_file(isample) into the record sample and the molecule arrays of
// sample_molecule (molname with compound names replaced by their definitions, molname_in
// as written, depth and concentration limits, the four molecule lists), the roughness
// slots of roughpar and roughpar_fit, and clears fvol_sphere. Sets nmols (one less than
// the count of the file when its last entry is an inclusion keyword). Ends the run when the
// file cannot be opened or is malformed.
void READSTR(Vlkcom& v);

}  // namespace vlk
