// batch_entry: the batch tables, one entry per line of the batch file, per sample.
// Allocated by ALLOC_VARS_0, filled by SPEC, released by DEALLOC_VARS_SPEC. The number of
// spectra of each sample, ngeom(nspec), is a batch table too but lives in Sizing, beside
// the other counts that extents are written in.
//
// Entries are numbered 1..ngeom(s) within sample s; entry 1 is the line that opens the
// sample. Texts are kept without their blank padding (a cleared text is empty).
#pragma once

#include <string>

#include "toolbox/farray.h"

namespace vlk {

struct BatchEntry {
    bool operator==(const BatchEntry&) const = default;
    // (nspec, ngeomax) collected charge of the entry (uC)
    FArray<float, 2> carga;
    // (ngeomax) data-format code of each entry of the current sample, set by the
    // channel-count pass
    FArray<int, 1> data_format_code;
    // (nspec, ngeomax) the simulated spectrum is added into that of entry n; 0 = none
    FArray<int, 2> link1;
    // (nspec, ngeomax) the charge x solid angle follows that of entry n; 0 = none
    FArray<int, 2> link2;
    // (nspec, ngeomax) the energy calibration is taken from entry n; 0 = none
    FArray<int, 2> link3;
    // (nspec, ngeomax) data file of the entry, as written (no extension added)
    FArray<std::string, 2> entry_name;
    // (nspec, ngeomax) geometry file of the entry, ".geo" appended
    FArray<std::string, 2> geo_file;
    // (nspec) structure file of the sample, ".str" appended
    FArray<std::string, 1> structure_file;
    // (nspec) at least one entry of the sample carries a link
    FArray<bool, 1> sample_linked;
    // (nspec) output level of the sample (word 5 of its first line, else 0)
    FArray<int, 1> sample_option;
};

}  // namespace vlk
