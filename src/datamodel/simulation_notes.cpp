/*
 * Gathers a simulation's pending output and later delivers it: records are merged one into
 * another, then the files are written before the console texts.
 */
#include "datamodel/simulation_notes.h"

#include <algorithm>
#include <ostream>

#include "platform/platform.h"
#include "platform/replace_file.h"

namespace vlk {

void SimulationNotes::file(std::string name, std::string text) {
    auto same = std::find_if(files.begin(), files.end(), [&](const DiagnosticFile& f) { return f.name == name; });
    // A replaced file keeps its first place: noting a, b, then a again leaves a, b, with a's newer
    // text.
    if (same != files.end()) same->text = std::move(text);
    else files.push_back({std::move(name), std::move(text)});
}

void SimulationNotes::append(SimulationNotes& from) {
    for (ConsoleText& c : from.console) console.push_back(std::move(c));
    // Goes through file() rather than push_back, so names stay unique after the merge.
    for (DiagnosticFile& f : from.files) file(std::move(f.name), std::move(f.text));
    tables.take(from.tables);
    // Moving the strings out leaves their entries in the vectors; this reset drops them.
    from = SimulationNotes{};
}

void write_notes(Platform& platform, SimulationNotes& notes) {
    for (const SimulationNotes::DiagnosticFile& f : notes.files)
        replace_file(f.name, "Could not write the diagnostic file ", [&](std::ostream& out) { out << f.text; });
    for (const SimulationNotes::ConsoleText& c : notes.console) {
        switch (c.kind) {
            case SimulationNotes::Kind::line: platform.console_write(c.text); break;
            case SimulationNotes::Kind::prompt: platform.console_prompt(c.text); break;
            case SimulationNotes::Kind::message: platform.message(c.text); break;
        }
    }
    // Without the clearing, a second call would repeat the output.
    notes.console.clear();
    notes.files.clear();
}

}  // namespace vlk
