// What a simulation has to say, kept in its work record until the caller writes it out: the
// objective function prints nothing and touches no file, so that several simulations can
// run at once. Rare: console remarks of the depth grid and the resonance-profiling scan's
// progress, and the small diagnostic files of lookups that left their table. The final
// simulation adds the tables of its result files (depth profiles, per-slab physics), which
// the run driver writes through the result-file writers.
#pragma once

#include <string>
#include <vector>

#include "datamodel/final_tables.h"

namespace vlk {

class Platform;

struct SimulationNotes {
    // A line for the console, a text that does not end the line, or a message for the
    // user (to the log when one is open, then to the console).
    enum class Kind { line, prompt, message };
    struct ConsoleText {
        Kind kind = Kind::line;
        std::string text;
    };
    struct DiagnosticFile {
        std::string name;  // in the current folder
        std::string text;  // its whole content: a later note of the same name replaces it
    };
    std::vector<ConsoleText> console;
    std::vector<DiagnosticFile> files;
    FinalTables tables;

    bool empty() const { return console.empty() && files.empty() && tables.empty(); }
    void line(std::string text) { console.push_back({Kind::line, std::move(text)}); }
    void prompt(std::string text) { console.push_back({Kind::prompt, std::move(text)}); }
    void message(std::string text) { console.push_back({Kind::message, std::move(text)}); }
    void file(std::string name, std::string text);
    // Appends the notes of `from` after these, in their order (a file of a name already
    // noted replaces it), and leaves `from` empty.
    void append(SimulationNotes& from);
};

// Writes the files (each whole, under a temporary name first) and the console texts in the
// order they were noted, and forgets them. The final tables stay for the run driver, which
// writes them with their result files' headers.
void write_notes(Platform& platform, SimulationNotes& notes);

}  // namespace vlk
