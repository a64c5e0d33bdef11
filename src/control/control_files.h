// The control files of a run and the settings that go with them: the correction profile
// "non_ruth.cor", the order file "vlk.ord", the custom schedule "vlk.tcn", the preset
// annealing schedules and the defaults of a fitting run. READTCN (control/command_line.h)
// calls these in its order; each file is looked for in `folder` (the current folder when
// empty).
#pragma once

#include <filesystem>

#include "datamodel/vlkcom.h"

namespace vlk {

// Fixed values set before anything is read: the grid-size defaults and limits, nzeta,
// log_cutoff_ref, and no point-by-point profile.
void set_fixed_run_values(Vlkcom& v);

// "non_ruth.cor", when it exists: the element and file base of the point-by-point
// correction profile, and its window; switches point_by_point on. A missing or bad
// element line or a missing name line ends the run.
void read_correction_profile(Vlkcom& v, const std::filesystem::path& folder = {});

// "vlk.ord": one sample switch per line, read until the end of the file or the first value
// that is not an integer (at most 359). Samples after the last one listed run, up to
// sample 99; later ones not listed are skipped. A missing file reads as an empty one and is
// left behind empty.
void read_order_file(Vlkcom& v, const std::filesystem::path& folder = {});

// Defaults of every fitting run: change amplitudes and fit flags of the geometry
// parameters, the multiple-scattering and NDP-background fits, thickness and composition
// fitted, maxthick 20000, 20 initial layers, run_mode 1.
void set_fit_defaults(Vlkcom& v);

// Local search (option x): the number of layers is fixed; the few schedule values it uses.
void set_local_search_schedule(Vlkcom& v);

// Presets 1 (ultra fast) to 5 (ultra slow cooling).
void set_preset_schedule(Vlkcom& v, int option);

// "vlk.tcn", the custom schedule (options 6 and 9): run mode, parameter defaults, schedule,
// sample-model limits, compression and the four switches (lines 1 to 22, all required),
// then the grid sizes, fit switches and NDP-background switches (lines 23 to 30, optional).
// Each line is read on its own (blank lines are passed over; text after the values is a
// comment; an integer may be written as a whole real, "1e4"): a line with too few numbers
// ends the run naming it. Values out of the ranges of lines 15 to 17 and 23 to 25, and a run
// mode other than -1 to 3, are corrected with a message; a value that cannot work ends the
// run naming the file and line: a compression outside 0..9, a chain-length cap below 1, an
// acceptance or cooling factor outside (0, 1), a switch of lines 2 to 6 or 19 to 22 or 26 to
// 30 other than 0 and 1, a negative amplitude, band, chain-length coefficient or layer
// penalty, and a tolerance, final temperature or early-stop fraction at 0 or below. The
// optional lines end quietly with the file; one that cannot be read is named with the
// default that holds instead, and the lines after it are still read.
void read_control_file(Vlkcom& v, const std::filesystem::path& folder = {});

// The four run switches that arguments 4 to 7, or lines 19 to 22 of "vlk.tcn", set:
// 0 fwhm_convolution, 1 isotopic_distribution, 2 smooth_data, 3 point_by_point.
struct RunSwitchText {
    const char* prompt;  // question asked on the console
    const char* off;     // echo of 0
    const char* on;      // echo of 1
};
const RunSwitchText& run_switch_text(int k);
int& run_switch(RunOptions& o, int k);

// max_channels for a compression n (1..9: 2^(n+6) channels, 0: 32768 without compression);
// prints the compression line for n > 0.
void set_compression(Vlkcom& v, int n);

}  // namespace vlk
