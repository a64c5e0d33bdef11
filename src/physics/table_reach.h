// A fitted beam energy's reach against the energies a cross-section table chosen at set-up
// serves: a run of any state the fit reaches must take the table as the fit does (or leave
// it as the fit does), or the fit's figure is not that of a run of its state.
#pragma once

#include <string>

#include "datamodel/vlkcom.h"

namespace vlk {

// The beam energies a fit of spectrum g can reach, as the limits of its beam-energy slot
// hold them at set-up (keep_beam_energy_reach): `x` the energy of line 4, lo..hi the
// limits. `fitted` is false for a run that does not move the beam energy (a simulation, a
// fit of other parameters, a REPEAT session), whose tables are chosen at x alone.
struct BeamReach {
    bool fitted = false;
    float x = 0.0f, lo = 0.0f, hi = 0.0f;
};
BeamReach fitted_beam_reach(const Vlkcom& v, int g);

// The beam energies lo..hi (keV) at which a run takes a table; lo > hi for none.
struct TableSpan {
    float lo = 0.0f, hi = 0.0f;
};

// Keeps the fit of spectrum g's beam energy to where a run decides on the table `table` (its
// name as the messages give it) as a run at line 4's energy does: within `span` when the
// table is `taken`, on x's side of it otherwise. Where that narrows the reach, the limits
// and the amplitude of the slot become the narrower ones and the set-up says so, naming
// the geometry file and line 4, the table, its span and the part of the reach beyond it.
void keep_reach_to_table(Vlkcom& v, int g, const BeamReach& reach, const TableSpan& span, bool taken,
                         const std::string& table);

}  // namespace vlk
