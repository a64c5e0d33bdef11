// Run options of the whole run: the command line and console answers, the control files
// ("vlk.tcn", "vlk.ord", "non_ruth.cor") and the Markov-chain settings ("mcmc.bi").
// Set once by READTCN before any sample; they hold for the whole batch.
#pragma once

#include <string>

#include "datamodel/farray.h"

namespace vlk {

struct RunOptions {
    // Name of the batch file: the batch name as given, with ".spc" appended.
    std::string batch_file;
    // Code of the option character minus that of "0": 0 simulation only (also for p),
    // 1..5 presets, 6 and 9 custom schedule, 72 local search (x).
    int option_number = 0;
    // Each sample's profile comes from the profile file written for it by an earlier run.
    bool prf_from_batch = false;

    // ---- Sample model (thicknesses in 1e15 at/cm2).
    float xdminx = 0;              // smallest thickness step, 3..200
    float maxthick = 0;            // largest total thickness, 5000..500000
};

}  // namespace vlk
