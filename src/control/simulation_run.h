// The simulation-only run: every selected sample is prepared as a fit would prepare it,
// simulated once over its whole channel range, and its result files written. In REPEAT
// mode ("r" in the handshake file "talk.w") the one selected sample stays in memory and is
// simulated again whenever its profile file, one of its geometry files or the batch file
// changes, until "t" is written into "talk.w".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "datamodel/vlkcom.h"

namespace vlk {

// The final spectra of the current sample: every spectrum simulated over all its channels
// from a low-energy limit below channel 1; the fitting windows, the channel shift and (in a
// fit) the figures of merit are restored afterwards.
void PARSPEC(Vlkcom& v);

// Conditioning of the measured spectra of the current sample, as a fit conditions them too:
// the peak and edge search (listed per spectrum in one file of the sample) with optional
// smoothing, the pile-up and thin-film backgrounds, the background without double
// scattering, and the start values of an NDP background.
void condition_spectra(Vlkcom& v);

// The simulation-only run over the batch; ends the run (never returns).
[[noreturn]] void SINGLE(Vlkcom& v);

// ---- REPEAT mode, exposed for tests.

// A watched file: where it is looked at, and its last-write time when last looked at;
// nullopt when the time could not be obtained (which counts as a change at the next look).
struct WatchedFile {
    std::filesystem::path path;
    std::optional<std::int64_t> time;
    // The poll of the file's last change not yet read; -1: none. A change is read once the
    // file has stood unchanged for a settle time, so that an editor that saves in two steps
    // (an empty file, then its contents) is read once, whole.
    int changed_at = -1;
    bool unreadable = false;  // its last reading failed: nothing is simulated until it is mended
};

// The files REPEAT mode watches.
struct RepeatWatch {
    WatchedFile talk;
    WatchedFile prf;
    WatchedFile spc;
    std::vector<WatchedFile> geo;  // per spectrum, index 0 unused
    int polls = 0;  // polls of 50 ms since the wait began; a day is 864000
    // A geometry or batch file has been read since the last simulation: the sample is set
    // up again from its files before it is simulated.
    bool setup_changed = false;
    // The batch file has been read again since the last simulation: the batch tables are
    // the new file's, the sample's arrays still those of the old one.
    bool batch_read = false;
};

// The first character of the first line of "talk.w"; '0' when it cannot be read.
char read_talk_char();

// The watched files' times, as the simulation starts from them.
void record_repeat_times(Vlkcom& v, RepeatWatch& w);

// Polls until a watched file changes (reading the change: profile, geometry or batch) or
// the run is told to stop. True: simulate again; false: the sample ends. A changed file is
// read once it has stood unchanged for a settle time; a file that cannot be read is named on
// the console, and the loop keeps watching until it (or any file) is read with no error.
// After a geometry or batch file has been read, the sample is set up again from its files
// as a session started on them sets it up (an error in that set-up ends the run), so that
// the next simulation writes the files such a session writes.
bool wait_for_change(Vlkcom& v, RepeatWatch& w);

}  // namespace vlk
