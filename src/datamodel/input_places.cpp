/*
 * Builds file-and-line texts for messages: batch lines are counted from the spectrum counts,
 * header lines looked up in a table.
 */
#include "datamodel/input_places.h"

#include "toolbox/format.h"

namespace vlk {

int batch_line(const Vlkcom& v, int s, int e) {
    int line = e;
    for (int k = 1; k < s; ++k) line += v.sizing.ngeom(k);
    return line;
}

std::string batch_line_where(const Vlkcom& v, int g) {
    return fmt::trim(v.run_options.batch_file) + ", line " + std::to_string(batch_line(v, v.isample, g));
}

std::string geometry_line_where(const Vlkcom& v, int g, int n) {
    std::string where = fmt::trim(v.batch_entry.geo_file(v.isample, g));
    if (n > 0) where += ", line " + std::to_string(n);
    return where;
}

std::string header_line_where(const Vlkcom& v, int g, geo_header::Line k) {
    const FArray<int, 2>& at = v.geometry_setup.header_line;
    // Short-circuit tests guard the lookup; 0 drops the line number.
    return geometry_line_where(v, g, at.allocated() && g >= 1 && g <= at.ubound(1) ? at(g, k) : 0);
}

}  // namespace vlk
