// The block of the results file that describes one spectrum of the sample, and the block of
// the stopping-power search that follows the last spectrum while a stopping curve is fitted.
#pragma once

#include <string>
#include <vector>

#include "datamodel/vlkcom.h"
#include "output/result_lines.h"

namespace vlk {

// Appends the block of spectrum g: data and geometry files, compression and pile-up,
// resolution and straggling, technique and window, beam foil energy, geometry, calibration,
// then the physics choices and the spectrum's figure of merit.
void results_spectrum_block(const Vlkcom& v, ResultLines& out, int g);

// Whether the simulated spectrum g (of a technique counted in channels) holds no count in its
// fitting windows while the measured one does: the state matches nothing, and no figure of
// it is a fit.
bool simulates_nothing(const Vlkcom& v, int g);

// Appends the stopping-power search block when a stopping curve is searched (nothing
// otherwise) and returns the names of the stopping tables it announces.
std::vector<std::string> results_stopping_search(const Vlkcom& v, ResultLines& out);

// Name of the stopping table of element k ("seSSKK.dat") or molecule k ("smSSKK.dat") of
// the current sample.
std::string stopping_table_name(const Vlkcom& v, bool molecule, int k);

// The searched stopping table (file `name`): the measured energies and the table's value
// at each of them, one free-format record per point.
ResultLines stopping_table_lines(const Vlkcom& v, const std::string& name);

}  // namespace vlk
