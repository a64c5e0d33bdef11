// The run options of a run: the command line, the console questions and menu, and the
// control files behind them (control/control_files.h).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "datamodel/vlkcom.h"

namespace vlk {

// Reads the run options once per run. `args` are the command-line arguments without the
// program name: 1 batch name (no extension), 2 run option (0-6, 9, x; p or pp for a pure
// simulation, with Poisson noise for a second p), 3 compression, 4 FWHM convolution,
// 5 isotopic distribution, 6 smoothing, 7 point-by-point profile, 8 sample selection
// (n or blank all, p order file and profiles of the earlier run, else order file),
// 9 normalised figure of merit (0 no), 10 figure-of-merit form (0 or blank plain sum of
// squares, else the cut-off of the log-damped sum). Only the first 10 are looked at, each
// cut to 132 characters. What is missing or not accepted in 1 to 7 is asked on the console
// (the run option through the menu; options 7 and 8 are refused there too); arguments 3 to
// 7 are not used by the custom schedules 6 and 9, which read "vlk.tcn" instead.
// The control files are looked for in `folder` (the current folder when empty). The end
// of console input while a question waits ends the run.
void READTCN(Vlkcom& v, const std::vector<std::string>& args,
             const std::filesystem::path& folder = {});

// Whether the command line asks for its usage: "-h" or "--help" as the first argument.
bool usage_asked(const std::vector<std::string>& args);

// The usage of the command line: the ten positional arguments and the values each takes,
// what is asked when one is missing, the exit statuses and where the documentation is.
std::vector<std::string> usage_lines();

}  // namespace vlk
