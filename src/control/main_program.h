// The main program: start-up, the run, and its end.
#pragma once

namespace vlk {

// Runs vlk with the command line; returns the exit status of a normal end. A fatal error
// or a stop with a message is thrown as RunStop.
int run_main(int argc, char** argv);

}  // namespace vlk
