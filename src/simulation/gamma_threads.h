// The combinations of thickness points of layers with gamma-distributed thickness simulated
// side by side in threads. The caller's run settings, set-up and latent model are shared and
// read as const; each extra thread owns what a synthesis writes (a model, its work, its
// derived tables and result columns), the work, derived tables and results copied from the
// caller's once per set-up step (setup_done); per evaluation it takes the model and the work
// the caller's recursion starts from (the memory of the syntheses, the layer compositions,
// the thickness points and their weights), and simulates on the evaluation's view. Each
// combination is a synthesis of its own (none takes a kernel from the one before),
// so a combination gives the same spectra in whichever thread it runs; the caller adds them
// up in the serial order of the combinations and runs the last of each round itself, so
// that what the synthesis leaves in the work record is the last combination's. 1 and N
// threads give the same spectra bit for bit.
#pragma once

#include "datamodel/vlkcom.h"
#include "platform/platform.h"
#include "simulation/simulation_driver.h"

namespace vlk {

// Simulates and accumulates every combination of thickness points of spectrum g (or, for
// g = 0, of every spectrum of the sample) in threads when that pays: two or more
// combinations and threads, outside the final synthesis, the latent model, the verbose
// dumps, Poisson noise and the stopping-curve fit, and unless the view's worker pool (its
// work's) is switched off; the thread count is read from `platform` when the pool is made.
// Called between INITIALISEVARS_GAMMA_IONG and CLOSEVARS_GAMMA_IONG in place of the
// recursion, as one of the caller's steps (StateSteps, simulation/simulation_driver.h);
// false when it leaves the combinations to the serial recursion. The combinations run on
// the view ob: the caller's share on it, each extra thread's on its own records.
bool thickness_points_in_threads(const SampleObjective& ob, int g, Platform& platform);

// Threads the last evaluation's combinations ran in (1: serially, or none yet).
int thickness_point_threads(const Vlkcom& v);

}  // namespace vlk
