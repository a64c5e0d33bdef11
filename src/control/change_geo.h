// REPEAT mode: a geometry file changed while the run went on is read again for its
// measurement values, and what depends on them is redone. (The simulation-only run then
// sets the sample up again from its files before it simulates: control/simulation_run.h.)
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Reads the measurement lines of the geometry file of spectrum ig again
// (reread_measurement_lines; exp_parx keeps the values from before), then runs the angle
// set-up of spectrum ig (IANGLE_ONCE) and hands every slot k whose value changed to the
// parameter limits (LIMIT3 with the old value exp_parx(k, ig)), which clamp it and redo what
// depends on it.
void CHANGE_GEO(Vlkcom& v, int ig);

}  // namespace vlk
