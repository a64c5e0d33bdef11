// The identification lines that open most result files of a sample (program version and
// the time of writing, the batch, structure, data and geometry files, the elements), and
// the writing of a finished result file. Shared by the result files of a sample and by the
// depth profiles that the final simulation hands back.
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
void WRITE_TIME_NOW(const Vlkcom& v, ResultLines& out, std::string_view name);
void WRITE_BATCH(const Vlkcom& v, ResultLines& out);
void WRITE_STR(const Vlkcom& v, ResultLines& out);
void WRITE_FILE(const Vlkcom& v, ResultLines& out, int g);
void WRITE_GEO(const Vlkcom& v, ResultLines& out, int g);
void WRITE_ELS(const Vlkcom& v, ResultLines& out, int k);

// The five lines that open a fit file of spectrum g.
void write_spectrum_headers(const Vlkcom& v, ResultLines& out, std::string_view name, int g);

// Writes the lines to the file `name` in the batch file's folder, under a temporary name
// renamed when complete. A file that cannot be written ends the run naming it. While a
// ResultFileCollector lives on the calling thread, the file's whole text goes to it instead.
void write_result_file(const Vlkcom& v, std::string_view name, const ResultLines& lines);

// A result file as it would be written: its path, its whole text (every line ended by a
// line feed) and the opening of the message when it cannot be written.
struct ResultFileText {
    std::filesystem::path path;
    std::string text;
    std::string failure;
};

// While it lives, the result files that the calling thread writes are collected here, in
// their order, instead of written: for a caller that hands the writing to a thread of its
// own (platform/file_writer.h), as the annealing does with the files of every temperature.
// Collectors nest: the innermost collects.
class ResultFileCollector {
public:
    ResultFileCollector();
    ~ResultFileCollector();
    ResultFileCollector(const ResultFileCollector&) = delete;
    ResultFileCollector& operator=(const ResultFileCollector&) = delete;

    std::vector<ResultFileText>& files() { return files_; }

private:
    std::vector<ResultFileText> files_;
    ResultFileCollector* outer_;
};

}  // namespace vlk
