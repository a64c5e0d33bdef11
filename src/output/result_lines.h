// The identification lines of the results file that list all elements or molecules, and
// the other helpers of the sample's result files; the lines shared with the depth profiles
// of the synthesis and the writing of a finished file are in output/result_file.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "datamodel/vlkcom.h"
#include "output/result_file.h"
#include "toolbox/format.h"

namespace vlk {

void WRITE_ELS_ALL(const Vlkcom& v, ResultLines& out);
void WRITE_MOLS(const Vlkcom& v, ResultLines& out);

// "write writing name" to the sample's log, and to the console when the file is one of the
// results of the sample (its final simulation); the writes between the temperatures and
// sweeps of a fit are noted in the log alone.
void announce_writing(const Vlkcom& v, std::string_view name, bool final_simulation);

// Values in the layout (first, 1X rest...) with at most `per_line` values after the first
// on a line; further values continue on following lines in the same 1X layout.
template <class Field>
void append_wrapped(ResultLines& out, std::string first, const std::vector<float>& rest,
                    int per_line, Field field) {
    std::string line = std::move(first);
    int on_line = 0;
    for (float x : rest) {
        if (on_line == per_line) {
            out.push_back(std::move(line));
            line.clear();
            on_line = 0;
        }
        fmt::check_finite(x, "value", line);
        line += " ";
        line += field(x);
        ++on_line;
    }
    out.push_back(std::move(line));
}

}  // namespace vlk
