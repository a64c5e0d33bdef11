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

// Layers first to last, in words: "layer 7" or "layers 5 to 7".
inline std::string layers_text(int first, int last) {
    if (first == last) return "layer " + std::to_string(first);
    return "layers " + std::to_string(first) + " to " + std::to_string(last);
}

// The layers after the first `probed` of nlay, in words: "layer 7" or "layers 5 to 7".
inline std::string not_probed_layers_text(int probed, int nlay) { return layers_text(probed + 1, nlay); }

// The same layers with the depth they lie below (1e15 at/cm2): "layers 5 to 7, below the
// deepest probed depth 0.1234E+05 (1e15at/cm2)".
inline std::string not_probed_layers_text(int probed, int nlay, float depth) {
    return not_probed_layers_text(probed, nlay) + ", below the deepest probed depth " +
           fmt::E(depth, 10, 4) + " (1e15at/cm2)";
}

// What ends the row of a layer that reaches below the probed depth: "   probed to
// 0.1313E+05", the depth (1e15 at/cm2 from the surface) down to which it was seen.
inline std::string probed_to_mark(float depth) { return "   probed to " + fmt::E(depth, 10, 4); }

// What the totals of a sample with layers of gamma-distributed thickness hold, said under
// them in the results file (after the lead of five blanks) and in the chain's layer file:
// such a sample is not cut at a probed depth, and its totals count every layer whole, the
// substrate too.
inline constexpr std::string_view kGammaTotalsNote =
    "layers of gamma-distributed thickness: the totals hold every layer whole, not cut at a probed depth";

// The part of the current sample that the totals of the result files hold: every layer
// down to the deepest depth any spectrum of the sample probes. A layer wholly below it
// counts nothing and is marked as not probed; a layer reaching below it counts down to it
// and is marked with that depth; below the totals a line names the depth they reach.
class ProbedTotals {
public:
    explicit ProbedTotals(const Vlkcom& v);

    // The thickness (1e15 at/cm2) of layer l that the totals count.
    float part(int l) const { return parts_[static_cast<std::size_t>(l)]; }
    // What ends the rows of layer l: kNotProbedMark, probed_to_mark or nothing.
    std::string mark(int l) const;

    float depth = 0.0f;  // the deepest probed depth (infinity: the whole sample is seen)
    int nlay = 0;
    int probed = 0;      // the layers, from the surface, whose tops lie above the depth
    int first_cut = 0;   // the first and last layer that reach below the depth (0: none)
    int last_cut = 0;
    // The lines under the totals: the depth they reach, when some layer lies or reaches
    // below it (for a sample with layers of gamma-distributed thickness, that its totals
    // hold every layer whole), and the layers they leave out; each empty when it has
    // nothing to say.
    std::string reach_line;
    std::string left_out_line;

private:
    std::vector<float> parts_;
    std::vector<bool> cut_;
};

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
