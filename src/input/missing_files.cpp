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

std::string geometry_file_problem(const Vlkcom& v, int g, int width) {
    const std::string& name = v.batch_entry.geo_file(v.isample, g);
    std::string why = why_unreadable(name);
    if (why.empty()) why = "cannot be read";
    return fmt::Line().text(" Problem with geometry file ").pad(name, width).text(" number ").i(g, 2)
               .text(" of sample ").i(v.isample, 2).str() +
           "\n The geometry file " + fmt::trim(name) + " " + why + " (named in the batch file " +
           batch_line_where(v, g) + ", word 3 with \".geo\" added)";
}

}  // namespace vlk
