// The installation folder (DAVEZEV) and the run-wide tables read from it.
#pragma once

#include <string>

#include "toolbox/farray.h"

namespace vlk {

inline constexpr int kInstallPathLength = 200;

struct Installation {
    // The installation folder without trailing blanks; empty when DAVEZEV is unset, and
    // the data files are then read from the current folder.
    std::string install_path;
    // ZBL 2000 coefficient table: stopc(row 1..93, column 1..54), columns 1..16 from
    // "scoef.95a", 17..54 from "scoef.95b".
    FArray<float, 2> stopc;
    // "scoef.95a" or "scoef.95b" was needed and could not be opened.
    bool scoef_missing = false;
    // isotope_line(Z), Z = 1..92: the element's entry in "isotopes.dat" (its English name),
    // at most 13 characters, cut at the first tab, trailing blanks dropped. Read by BUFFERS,
    // used for the input of the outside stopping-table generator.
    FArray<std::string, 1> isotope_line;
};

}  // namespace vlk
