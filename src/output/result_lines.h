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

// What ends the row of a layer that no spectrum probes (its top lies below the deepest
// depth any spectrum sees) in the tables of the result files.
inline constexpr std::string_view kNotProbedMark = "   not probed";

// The layers after the first `probed` of nlay, in words: "layer 7" or "layers 5 to 7".
inline std::string not_probed_layers_text(int probed, int nlay) {
    if (probed + 1 == nlay) return "layer " + std::to_string(nlay);
    return "layers " + std::to_string(probed + 1) + " to " + std::to_string(nlay);
}

// The same layers with the depth they lie below (1e15 at/cm2): "layers 5 to 7, below the
// deepest probed depth 0.1234E+05 (1e15at/cm2)".
inline std::string not_probed_layers_text(int probed, int nlay, float depth) {
    return not_probed_layers_text(probed, nlay) + ", below the deepest probed depth " +
           fmt::E(depth, 10, 4) + " (1e15at/cm2)";
}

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
