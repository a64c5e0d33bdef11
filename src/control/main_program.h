// The main program: start-up, the run, and its end.
#pragma once

#include <string>
#include <vector>

#include "datamodel/vlkcom.h"

namespace vlk {

// Runs one batch: constants, banner, run options, batch file; then the simulation-only
// run (run option 0) or the fitting run over the samples. `args` are the command-line
// arguments without the program's name. Ends the run by throwing RunStop.
[[noreturn]] void MAIN__(Vlkcom& v, const std::vector<std::string>& args);

// The banner lines, from the start-up texts.
std::vector<std::string> banner_lines(const RunConstants& rc);

// The echo of the figure-of-merit settings.
std::string figure_of_merit_line(const RunOptions& ro);

// Entry from main(): builds the shared state and runs MAIN__.
int run_main(int argc, char** argv);

}  // namespace vlk
