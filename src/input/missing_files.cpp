#include "input/missing_files.h"

#include "toolbox/format.h"
#include "datamodel/input_places.h"
#include "platform/paths.h"

namespace vlk {

std::string data_file_absence(const Vlkcom& v, int g) {
    const std::string absent = why_unreadable(fmt::adjustl_trim(v.geometry_setup.data_file(g)));
    if (absent.empty()) return {};
    return "the file " + absent + " (named in the batch file " + batch_line_where(v, g) + ")";
}

namespace {

// " The <kind> file <name> does not exist (named in the batch file <where>, word <word> with
// "<extension>" added)", or why else it cannot be opened.
std::string batch_named_file_absence(const std::string& kind, const std::string& name, const std::string& where,
                                     int word, const char* extension) {
    std::string why = why_unreadable(name);
    if (why.empty()) why = "cannot be read";
    return " The " + kind + " file " + name + " " + why + " (named in the batch file " + where + ", word " +
           std::to_string(word) + " with \"" + extension + "\" added)";
}

}  // namespace

std::string geometry_file_problem(const Vlkcom& v, int g, int width) {
    const std::string& name = v.batch_entry.geo_file(v.isample, g);
    return fmt::Line().text(" Problem with geometry file ").pad(name, width).text(" number ").i(g, 2)
               .text(" of sample ").i(v.isample, 2).str() +
           "\n" + batch_named_file_absence("geometry", fmt::trim(name), batch_line_where(v, g), 3, ".geo");
}

std::string structure_file_absence(const Vlkcom& v) {
    // The structure file is word 4 of the line that opens the sample, its first spectrum.
    return batch_named_file_absence("structure", fmt::trim(v.batch_entry.structure_file(v.isample)),
                                    batch_line_where(v, 1), 4, ".str");
}

}  // namespace vlk
