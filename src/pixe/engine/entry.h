// The one entry of the X-ray yield engine.
#pragma once

#include "pixe/engine/records.h"

namespace vlk::zorix {

// mode 0: initialise (data files, present elements, filter transmissions, stopping tables);
// mode > 0: run on the caller's current sample and copy the yields into its result records;
// mode < 0: release. Returns 0.
int ZORIXMAIN(ZorixEngine& engine, ZorixInterface& io, int mode);

// Data files, filter transmissions and stopping tables for the sample and filter already in the
// engine (MatArray, filter) and the experiment record.
void prepareCalculation(ZorixEngine& engine, ExperimentRecord& exp);

// The checks of an experiment record that the engine's arithmetic relies on.
void checkExperiment(const ExperimentRecord& exp);

}  // namespace vlk::zorix
