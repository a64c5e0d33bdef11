// Beam energies of the resonance-profiling spectra: their data files hold one point per
// line, beam energy (keV) first and yield second.
#pragma once

#include <string>

#include "datamodel/vlkcom.h"

namespace vlk {

// For every resonance-profiling spectrum g of sample v.isample (is_nrp): e0_nrp(g, 1..
// nch_orig(g)) from the first number of each point of its data file (a point as the
// channel-count pre-read counted it: a line, or a pair written over two lines of one
// number each), in file order, the same into e0_nrp_file with points_averaged(g) = 1 (the
// spectrum reader averages them later), and
// emaxnrp(g) their largest (the most negative float when there are none). Runs after the
// second allocation block, which sized e0_nrp by the counts of the channel-count pre-read.
// A data file of one point or more that cannot be opened, a line that does not read, or a
// beam energy check_nrp_beam_energy refuses ends the run. Leaves v.iong at ngeom + 1.
void GET_E0_NRP(Vlkcom& v);

// The highest beam energy of the data file of resonance-profiling spectrum g, read as
// GET_E0_NRP reads it, before the tables are allocated (the sizing of the energy grids over a
// fitted offset's reach); 0 when the file holds no point that reads.
float highest_scan_energy(const Vlkcom& v, int g);

// A beam energy `e` (keV) of an excitation curve, read at line `line` of `file`: one not
// above 0 or above kMaxBeamEnergy ends the run naming the file and the line.
void check_nrp_beam_energy(const std::string& file, int line, float e);

}  // namespace vlk
