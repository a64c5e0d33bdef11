// The result files of the tables that the final simulation hands back: the depth profiles
// (with the identification lines of their spectrum and element) and the verbose dumps.
#pragma once

#include "datamodel/simulation_notes.h"
#include "datamodel/vlkcom.h"
#include "output/result_file.h"

namespace vlk {

// The lines of a depth-profile file, its identification lines first (the time of the call).
ResultLines profile_lines(const Vlkcom& v, const ProfileTable& t);

// Writes every table of `notes` to its file (each under a temporary name first) and forgets
// them; a number that is not finite ends the run naming the file and its columns.
void write_final_tables(const Vlkcom& v, SimulationNotes& notes);

// The final tables, then the rest of the notes (write_notes): what a run driver calls after
// an evaluation.
void write_simulation_notes(const Vlkcom& v, SimulationNotes& notes);

}  // namespace vlk
