// The fitting run over the samples of a batch: each selected sample is read and set up as
// for a simulation, fitted (simulated annealing followed by the local grid search, or the
// grid search alone from the profile file; the Markov-chain error analysis is not in this
// version), simulated once more over all channels, and its result files written.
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
// smoothing, pile-up, backgrounds, the fitted-point count), then for an annealing its start
// (fit/annealing_start.h).
void INITIA(Vlkcom& v);

}  // namespace vlk
