// The one entry of the X-ray yield engine.
#pragma once

#include "pixe/engine/records.h"

namespace vlk::zorix {

// mode 0: initialise (data files, present elements, filter transmissions, stopping tables);
// mode > 0: run on the caller's current sample and copy the yields into its result records;
// mode < 0: release. Returns 0.
int ZORIXMAIN(ZorixEngine& engine, ZorixInterface& io, int mode);

// One run (mode > 0) on an initialised engine whose tables it only reads: the layers and
// yields go to `work`, the yields also into the caller's result records; `efficiency` is the
// detector's efficiency per element and line (the engine's own EffArray, or a spectrum's).
// Several runs may share one engine in several threads, each with its own work and io.
void runEngine(const ZorixEngine& engine, ZorixWork& work, ZorixInterface& io,
               const std::vector<LineRecord>& efficiency);

// Data files, filter transmissions and stopping tables for the sample and filter already in the
// engine (MatArray, filter) and the experiment record.
void prepareCalculation(ZorixEngine& engine, ExperimentRecord& exp);

// The checks of an experiment record that the engine's arithmetic relies on.
void checkExperiment(const ExperimentRecord& exp);

}  // namespace vlk::zorix
