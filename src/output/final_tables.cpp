/*
 * Turns the tables kept in the simulation notes into text lines and writes each one to its file.
 * write_simulation_notes starts with write_final_tables, which formats every profile through
 * profile_lines, then writes the verbose dumps and empties the tables; the remaining notes go to
 * write_notes afterwards.
 */
#include "output/final_tables.h"

#include <string>

#include "output/verbose_dump.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

// What a non-finite number in the file would be reported as.
std::string columns_of(const ProfileTable& t) {
    switch (t.layout) {
        case ProfileTable::Layout::element: return t.name + " (depth, concentration, depth in nm)";
        case ProfileTable::Layout::derived: return t.name + " (depth, concentration)";
        case ProfileTable::Layout::point_by_point: return t.name + " (beam energy, yield ratio)";
    }
    return t.name;
}

void headed(const Vlkcom& v, const ProfileTable& t, ResultLines& out, const char* columns) {
    write_spectrum_headers(v, out, fmt::pad(t.name, 12), t.spectrum);
    WRITE_ELS(v, out, t.element);
    out.push_back(fmt::list(columns));
}

}  // namespace

ResultLines profile_lines(const Vlkcom& v, const ProfileTable& t) {
    ResultLines out;
    const int n = t.rows();
    switch (t.layout) {
        case ProfileTable::Layout::element:
            headed(v, t, out, "depth(at/cm2) element depth(nm)");
            break;
        case ProfileTable::Layout::derived:
            headed(v, t, out, "depth(nm) concentration");
            break;
        case ProfileTable::Layout::point_by_point:
            // These rows carry no identification lines and return before the fixed-width loop
            // below, so a reader must not skip a header here.
            for (int r = 0; r < n; ++r) out.push_back(fmt::list(t.at(r, 0), t.at(r, 1)));
            return out;
    }
    for (int r = 0; r < n; ++r) {
        fmt::Line row;
        // Each column is 13 wide with six decimals, followed by one blank.
        for (int c = 0; c < t.columns; ++c) row.e(t.at(r, c), 13, 6).x(1);
        out.push_back(std::move(row).str());
    }
    return out;
}

void write_final_tables(const Vlkcom& v, SimulationNotes& notes) {
    FinalTables& tables = notes.tables;
    for (const ProfileTable& t : tables.profiles) {
        // Built anew on each pass, so the label belongs to this table and the guard covers both
        // the formatting and the writing.
        const fmt::FiniteOnly finite(columns_of(t));
        write_result_file(v, t.name, profile_lines(v, t));
    }
    for (const VerboseTable& t : tables.verbose) write_verbose_dump(v, t);
    // Emptied so that a second call with the same notes does not write these tables again.
    tables = FinalTables{};
}

void write_simulation_notes(const Vlkcom& v, SimulationNotes& notes) {
    write_final_tables(v, notes);
    write_notes(*v.platform, notes);
}

}  // namespace vlk
