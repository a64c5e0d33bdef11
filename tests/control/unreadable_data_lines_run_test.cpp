// Whole runs of the bundled examples whose measured spectrum holds one line that does not
// read, first, second, in the middle or last: the run ends with exit status 1 and a message
// naming the data file, the line and the word, before any later check (channel count, fit
// window) can speak of the spectrum the other lines make.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/example_run.h"
#include "support/file_edit.h"
#include "support/file_lines.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

struct DataFile {
    const char* example;
    const char* batch;
    const char* geo;  // the first geometry of the batch
    const char* data;
};
const DataFile kRbs = {"rbs", "ausio2si", "rbs160.geo", "rbs_2027keV_He_AuSiO2Si.dat"};  // 8192 lines
const DataFile kNdp = {"ndp", "b10si", "ndp_a1.geo", "b10si_ndp.dat"};                   // 1024 lines

struct LineCase {
    const DataFile& file;
    int layout;        // written on the geometry's format line
    int line;          // the line replaced
    const char* text;  // its new text
    const char* word;  // in the message
    bool tabs = false; // the two columns of every line separated by a tab
};

// Layout 6 reads one column of 1024 counts: the example's file cut to 1024 lines.
void use_layout6(const fs::path& dir, const DataFile& f) {
    testing::replace_in(dir / f.geo, "12\n201 450 451 701 1051 1111\n", "6\n201 450\n");
    const std::vector<std::string> lines = testing::read_lines(dir / f.data);
    std::ofstream out(dir / f.data, std::ios::trunc);
    for (std::size_t k = 0; k < 1024; ++k) out << lines[k] << "\n";
}

void write_line(const fs::path& p, int line, const std::string& text, bool tabs) {
    std::vector<std::string> lines = testing::read_lines(p);
    lines[static_cast<std::size_t>(line - 1)] = text;
    std::ofstream out(p, std::ios::trunc);
    for (std::string l : lines) {
        if (tabs) std::replace(l.begin(), l.end(), ' ', '\t');
        out << l << "\n";
    }
}

TEST(UnreadableDataLinesRun, NameTheDataFileTheLineAndTheWord) {
    const LineCase cases[] = {
        {kRbs, 12, 8192, "8191 7,5", "\"7,5\": a decimal comma?"},
        {kRbs, 12, 8192, "8191;0", "\"8191;0\" is not a number"},
        {kRbs, 12, 8192, "8191 nan", "\"nan\" is not a number"},
        {kRbs, 12, 8192, "8191abc 0", "\"8191abc\" is not a number"},
        {kRbs, 12, 8192, "8191", "the line holds one number, \"8191\", where layout 12 reads two"},
        {kRbs, 12, 8192, "8191 \xe2\x88\x92" "1", "\"\xe2\x88\x92" "1\" is not a number"},
        {kRbs, 12, 1, "0;1091", "\"0;1091\" is not a number"},
        {kRbs, 12, 2, "1;0", "\"1;0\" is not a number"},
        {kRbs, 12, 4096, "4095 0,5", "\"0,5\": a decimal comma?"},
        {kNdp, 12, 1024, "1023 7,5", "\"7,5\": a decimal comma?"},
        {kNdp, 12, 1, "0;10800", "\"0;10800\" is not a number"},
        {kNdp, 12, 512, "511", "the line holds one number, \"511\""},
        // A file of channels and counts read as one column: the channel numbers would be
        // counts.
        {kRbs, 6, 1, "0 1091", "\"1091\" is a second number on the line, where layout 6 reads one number a line; "
                               "a file of channels and their counts is read by layout 12",
         true},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(std::string(c.file.example) + ", layout " + std::to_string(c.layout) + ", line " +
                     std::to_string(c.line) + ": " + c.text);
        const testing::ExampleFolder example(c.file.example);
        if (c.layout == 6) use_layout6(example.path(), c.file);
        write_line(example.path() / c.file.data, c.line, c.text, c.tabs);
        const auto r = example.run({c.file.batch, "0", "0", "1", "0", "0", "0"});
        EXPECT_EQ(r.status, 1) << r.output;
        const std::string place = "Error reading " + std::string(c.file.data) + ", line " + std::to_string(c.line) + ": ";
        EXPECT_NE(r.output.find(place + c.word), std::string::npos) << place + c.word << "\n" << r.output;
        for (const char* later : {"no channels", "Fit window", "Compressed to", "runtime error", "Sanitizer"})
            EXPECT_EQ(r.output.find(later), std::string::npos) << later << "\n" << r.output;
    }
}

}  // namespace
}  // namespace vlk
