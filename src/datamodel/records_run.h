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
};

}  // namespace vlk
