// The settings file of the outside DEPTH programs (multiple-scattering energy spread), named
// by the geometry file of a spectrum. Its records, each on a line of its own:
//     folder of the programs
//     md_t
//     foil inhomogeneity (used only while md_inh is 0; the absorber foil sets it again)
//     reaction Q value, MeV
//     md_int5 (integer)
//     beam-spot shape "C" (circular) or "R" (rectangular), first character of the line
//     C: diameter                 R: width, then on the next line the length
//     detector-slit shape "C" or "R"
//     C: diameter                 R: width, then on the next line the length
//     distance detector-sample
//     beam energy spread (FWHM)
//     beam angular spread
//     straggling of the programs "B" (Bohr) or "C" (Chu), first character of the line
// Numbers are free form; whatever follows a record's values on its line is ignored.
#pragma once

#include <string_view>

#include "datamodel/vlkcom.h"

namespace vlk {

// Reads the settings file depth_prog_file(iong) of the current spectrum into spread_setup
// and sets the values derived from the spectrum: beam energy, threshold, the two particles,
// the angles in the programs' convention (geometry types 1 and 2) and, with an absorber
// foil, the densities, thickness and inhomogeneity of its first layer (from "pscoef.dat")
// with foil_symbol of its elements. A reaction spectrum whose Q value differs from the
// file's by more than 0.1 keV gets a warning. The folder of the programs is only recorded
// in depth_prog_dir: nothing is run or looked for here.
//
// Stops the run, naming the file and the line, when the file cannot be opened or read, or
// holds a shape or straggling letter other than the upper-case ones above; and when
// "pscoef.dat" is missing while the spectrum has an absorber foil. `named_at`, the place of
// the keyword line that names the file ("<geometry file>, line <n>"), is named beside.
void READ_MDEPTH(Vlkcom& v, std::string_view named_at = {});

}  // namespace vlk
