// Files of number pairs read by the stopping-table build: the user's (E,[S]) stopping tables
// (energy in keV, stopping in eV/(1e15 at/cm2)) and the charge-state files (energy lost below
// the beam energy in keV, effective charge). One pair per record, in free form; reading ends
// quietly at the end of the file or at the first record that is not two numbers.
#pragma once

#include <span>
#include <string_view>

#include "toolbox/free_form.h"
#include "toolbox/farray.h"

namespace vlk {

// Reads the pairs of `in` into x[0..], y[0..]; returns their number. A file with more pairs
// than x and y hold ends the run with a message naming it, so that nothing is read past the
// end of the work vectors.
int read_number_pairs(FreeFormReader& in, std::span<float> x, std::span<float> y);

// The same for the file `name` (as written in an input file; leading and trailing blanks
// ignored) into the work vectors x(1..), y(1..). A file that cannot be opened gives 0 pairs.
int read_number_pairs(std::string_view name, FArray<float, 1>& x, FArray<float, 1>& y);

}  // namespace vlk
