// batch_entry: the batch tables, one entry per line of the batch file, per sample.
// Allocated by ALLOC_VARS_0, filled by SPEC, released by DEALLOC_VARS_SPEC.
#pragma once

#include <string>

#include "datamodel/farray.h"

namespace vlk {

struct BatchEntry {
    // (nspec) structure file of the sample, ".str" appended
    FArray<std::string, 1> structure_file;
};

}  // namespace vlk
