// The profile file: the layer stack of a sample. Line 1 is the number of layers; then per
// layer, in free form (the values of a layer may run over several lines): thickness
// (1e15 at/cm2), one concentration per molecule of the structure file (any non-negative
// scale, normalised per layer), the inclusion volume fraction when the structure file
// declares inclusions, and when its first roughness code is 1 the layer's roughness value
// and, in fitting runs, its fit flag. Further lines are ignored. The result writer writes
// the same layout back.
#pragma once

#include <filesystem>

#include "datamodel/vlkcom.h"

namespace vlk {

// The profile file of the current sample: "vlk.prf"; with prf_from_batch the sample's own
// profile, named from the batch file (at most its first 3 characters, cut before a "."),
// the two-character code of the sample and ".prf", in the batch file's folder.
std::filesystem::path profile_file(const Vlkcom& v);

// Reads the profile of the current sample into nlay, thick, atconc, fvol_sphere and row 1
// of roughpar/roughpar_fit, and keeps its first nlay + 1 lines in prf_start (nprf_start =
// nlay). A file that cannot be opened, a layer that cannot be read, or a layer count that
// is not an integer within 1..maxlay ends the run (the first two after " Problem with file
// " and the name), so no sample is ever simulated from a profile that was not read.
void READPRF(Vlkcom& v);

}  // namespace vlk
