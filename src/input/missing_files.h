// What the messages say about an input file named in the batch file that is not there: the
// data file and the geometry file of a spectrum of the current sample, and the sample's
// structure file. Each names the line of the batch file that names the file.
#pragma once

#include <string>

#include "datamodel/vlkcom.h"

namespace vlk {

// Empty when the data file of spectrum g (data_file(g)) can be opened for reading; else
// "the file does not exist (named in the batch file <batch>, line <n>)", or "is a folder,
// not a file" or "cannot be read" in its place.
std::string data_file_absence(const Vlkcom& v, int g);

// The refusal of a geometry file that cannot be opened: " Problem with geometry file ", its
// name in `width` characters, " number ", g (2 wide), " of sample ", isample (2 wide); then,
// on a line of its own, why and the line of the batch file that names it.
std::string geometry_file_problem(const Vlkcom& v, int g, int width);

// Why the structure file of the current sample cannot be opened, for the line under
// " Problem with structure file ...": " The structure file <name> does not exist (named in
// the batch file <batch>, line <n>, word 4 with ".str" added)", or "is a folder, not a
// file" or "cannot be read" in its place.
std::string structure_file_absence(const Vlkcom& v);

}  // namespace vlk
