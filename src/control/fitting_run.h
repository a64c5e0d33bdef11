// The fitting run over the samples of a batch: each selected sample is read and set up as
// for a simulation, fitted (a local grid search from the profile file; the annealing and
// the Markov-chain error analysis where this version has them), simulated once more over
// all channels, and its result files written.
#pragma once

#include <string>

#include "datamodel/vlkcom.h"

namespace vlk {

// The whole fitting run; ends the run with the stop message of one blank (never returns).
[[noreturn]] void fitting_run(Vlkcom& v);

// A batch entry's name echoed with its link in the batch file's notation: (n), <n>, [n] or
// {n}, n in three columns, after 35 blanks.
std::string entry_echo_line(const Vlkcom& v, int sample, int entry);

// The conditioning of the measured spectra that the fit starts from (peaks and edges,
// smoothing, pile-up, backgrounds, the fitted-point count); the annealing's start is not in
// this version and stops the run when the run asks for it.
void INITIA(Vlkcom& v);

}  // namespace vlk
