// The main program: start-up, the run, and its end.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "datamodel/vlkcom.h"
#include "output/final_tables.h"
#include "platform/run_stop.h"

namespace vlk {

// Runs one batch: constants, banner, run options, batch file; then the simulation-only
// run (run option 0) or the fitting run over the samples. `args` are the command-line
// arguments without the program's name. Ends the run by throwing RunStop.
[[noreturn]] void MAIN__(Vlkcom& v, const std::vector<std::string>& args);

// The banner lines, from the start-up texts.
std::vector<std::string> banner_lines(const RunConstants& rc);

// The echo of the figure-of-merit settings.
std::string figure_of_merit_line(const RunOptions& ro);

// The simulation's notes that a stopped run had not written yet, then the tables of its
// final simulation; a note or table that cannot be written is dropped, the stop's own
// message matters more.
inline void write_notes_after_stop(Vlkcom& v) {
    try {
        write_notes(*v.platform, v.simulation.notes);
    } catch (const RunStop&) {
    }
    try {
        write_final_tables(v, v.simulation.notes);
    } catch (const RunStop&) {
    } catch (const std::logic_error&) {
    }
}

// Runs `body()` and returns the exit status of how it ended. A RunStop's message (unless
// empty or reported already) goes to the sample's log, when one is open, and to the
// console; any other exception is an internal error: "vlk: internal error: ..." the same
// way, status 2.
template <class Body>
int run_reported(Vlkcom& v, Body&& body) {
    try {
        body();
        return 0;
    } catch (const RunStop& stop) {
        // What the simulation noted before the stop still reaches the user.
        write_notes_after_stop(v);
        if (!stop.reported() && stop.what()[0] != '\0') v.platform->message(stop.what());
        return stop.status();
    } catch (const std::exception& e) {
        v.platform->message(std::string("vlk: internal error: ") + e.what());
        return kInternalErrorStatus;
    }
}

// Entry from main(): builds the shared state and runs MAIN__ through run_reported.
int run_main(int argc, char** argv);

}  // namespace vlk
