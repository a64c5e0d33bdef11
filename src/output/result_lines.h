// The identification lines that open most result files of a sample (program version and
// the time of writing, the batch, structure, data and geometry files, the elements or
// molecules), and the writing of a finished result file.
//
// A result file is built as a list of lines and written in one go: under a temporary name
// in its folder, renamed when complete, so a reader never sees half a file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "datamodel/vlkcom.h"

namespace vlk {

using ResultLines = std::vector<std::string>;

// "vlk v1.00 ... run dd/mm/yyyy hh:mm:ss Filename: name" with the local time of the call.
void WRITE_TIME_NOW(Vlkcom& v, ResultLines& out, std::string_view name);
void WRITE_BATCH(const Vlkcom& v, ResultLines& out);
void WRITE_STR(const Vlkcom& v, ResultLines& out);
void WRITE_FILE(const Vlkcom& v, ResultLines& out, int g);
void WRITE_GEO(const Vlkcom& v, ResultLines& out, int g);
void WRITE_ELS(const Vlkcom& v, ResultLines& out, int k);
void WRITE_ELS_ALL(const Vlkcom& v, ResultLines& out);
void WRITE_MOLS(const Vlkcom& v, ResultLines& out);

// The five lines that open a fit file of spectrum g.
void write_spectrum_headers(Vlkcom& v, ResultLines& out, std::string_view name, int g);

// "write writing name" to the sample's log and the console.
void announce_writing(Vlkcom& v, std::string_view name);

// Writes the lines to the file `name` in the batch file's folder, under a temporary name
// renamed when complete. A file that cannot be written ends the run naming it.
void write_result_file(const Vlkcom& v, std::string_view name, const ResultLines& lines);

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
        line += " ";
        line += field(x);
        ++on_line;
    }
    out.push_back(std::move(line));
}

}  // namespace vlk
