// Whole runs of a small backscattering sample (Au on Si, 1024 channels of zeros) with one
// line of an input file written another way: a list of numbers without blanks after its
// commas, an indented name, a number whose comma may be a decimal sign or a thousands
// separator. What reads must simulate the very spectrum of the line as first written; what
// is refused ends the run naming the file and the line. And a point of an excitation curve
// written over two lines reads as the same point.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/example_run.h"
#include "support/file_edit.h"
#include "support/run_vlk.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

// 2000 keV 4He, IBM geometry 0/165 degrees, 1 msr, 2 keV a channel; 100e15 Au/cm2 on
// 100000e15 Si/cm2; a charge of 1.602177 uC (1e13 particles).
struct AuSiFile {
    const char* name;
    const char* text;
};
const AuSiFile kAuSi[] = {
    {"ausi.spc", "zeros.dat 1.602177 ausi ausi\n"},
    {"ausi.geo", "6\n1 1024\n4He 4He\n2000\n15\nIBM\n0 165\n1\n2.0 0.0\n\\ keywords\n"},
    {"ausi.str", "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\n0 0\n"},
    {"vlk.prf", "2\n100 1 0\n100000 0 1\n"},
};

void write_au_si(const fs::path& dir) {
    for (const AuSiFile& f : kAuSi) std::ofstream(dir / f.name) << f.text;
    std::ofstream zeros(dir / "zeros.dat");
    for (int c = 0; c < 1024; ++c) zeros << "0\n";
}

// Line `line` (1-based) of file p replaced by `text`.
void set_line(const fs::path& p, int line, const std::string& text) {
    std::ifstream in(p);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_LE(line, static_cast<int>(lines.size()));
    lines[static_cast<std::size_t>(line - 1)] = text;
    std::ofstream out(p, std::ios::trunc);
    for (const std::string& l : lines) out << l << '\n';
}

struct Edit {
    const char* file;
    int line;
    const char* text;
};

// The run of the sample with the edits, and the simulated spectrum it wrote (empty when
// the run stopped).
struct AuSiRun {
    testing::RunResult result;
    std::vector<std::string> fit;
};

AuSiRun run_au_si(const std::vector<Edit>& edits) {
    const testing::ScratchDir dir("header_lists");
    write_au_si(dir.path());
    for (const Edit& e : edits) set_line(dir.path() / e.file, e.line, e.text);
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    AuSiRun run{testing::run_vlk(dir.path(), {"ausi", "0", "0", "1", "0", "0", "0"}), {}};
    if (fs::exists(dir.path() / "ausf0101.dat")) run.fit = testing::lines_without_times(dir.path() / "ausf0101.dat");
    return run;
}

TEST(HeaderListsRuns, ListsAndIndentsReadAsWrittenOtherwiseAndCommaNumbersAreRefused) {
    struct Row {
        const char* what;
        Edit edit;
        Edit same_as;       // the line written the usual way (file nullptr: the sample as it is)
        int status;
        std::string said;   // with the file and the line it names, when refused
    };
    const std::string both = "a decimal comma or a thousands separator? The comma splits it into two values here; "
                             "write the decimal sign as a point (";
    const std::vector<Row> rows = {
        {"calibration as a list", {"ausi.geo", 9, "2.0,0.0"}, {}, 0, ""},
        // An empty field adds no number, as on every other header line: read from the line as
        // written it was a null value that left the offset at 0.
        {"calibration with an empty field", {"ausi.geo", 9, "2.0,,10.0"}, {"ausi.geo", 9, "2.0 10.0"}, 0, ""},
        {"calibration with a blank field", {"ausi.geo", 9, "2.0, ,10.0"}, {"ausi.geo", 9, "2.0 10.0"}, 0, ""},
        {"calibration after an empty field", {"ausi.geo", 9, ",2.0,10.0"}, {"ausi.geo", 9, "2.0 10.0"}, 0, ""},
        {"quadratic calibration with an empty field", {"ausi.geo", 9, "0.0,2.01,,7.99"},
         {"ausi.geo", 9, "0.0 2.01 7.99"}, 0, ""},
        {"fit window as a list", {"ausi.geo", 2, "1,1024"}, {}, 0, ""},
        {"angles as a list", {"ausi.geo", 7, "0.0,165.0"}, {}, 0, ""},
        {"indented geometry type", {"ausi.geo", 6, "\t IBM"}, {}, 0, ""},
        {"indented compound", {"ausi.str", 6, " \tSiO2"}, {"ausi.str", 6, "SiO2"}, 0, ""},
        {"thickness 1,200", {"vlk.prf", 2, "1,200 1 0"}, {}, 1,
         "Error reading vlk.prf, line 2: \"1,200\": " + both + "1.200), or the number without the separator (1200)"},
        {"charge 5,000", {"ausi.spc", 1, "zeros.dat 5,000 ausi ausi"}, {}, 1,
         "ausi.spc, line 1: the charge (word 2, uC) must be one number; \"5,000\": " + both +
             "5.000), or the number without the separator (5000)"},
        {"wanted channel count 1,024", {"ausi.geo", 1, "6 1,024"}, {}, 1,
         "Error reading ausi.geo, line 1, wanted channel count (word 2): \"1,024\": " + both + "1.024)"},
    };
    std::map<std::string, std::vector<std::string>> references;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const AuSiRun run = run_au_si({row.edit});
        EXPECT_EQ(run.result.status, row.status) << run.result.output;
        for (const char* report : {"runtime error", "Sanitizer", "internal error"})
            EXPECT_EQ(run.result.output.find(report), std::string::npos) << run.result.output;
        if (row.status != 0) {
            EXPECT_NE(run.result.output.find(row.said), std::string::npos) << row.said << "\n" << run.result.output;
            continue;
        }
        const std::string key = row.same_as.file ? std::string(row.same_as.file) + row.same_as.text : "";
        if (!references.count(key)) {
            references[key] = row.same_as.file ? run_au_si({row.same_as}).fit : run_au_si({}).fit;
        }
        ASSERT_FALSE(run.fit.empty()) << run.result.output;
        EXPECT_EQ(run.fit, references[key]);
    }
}

// The point "990.00 0" of the resonance-profiling example written as "990.00" on line 11
// and "0" on line 12: the same excitation curve as the example's.
TEST(HeaderListsRuns, ExcitationCurvePointOverTwoLinesReads) {
    std::vector<std::vector<std::string>> curves;
    for (const bool split : {false, true}) {
        const testing::ExampleFolder example("nrp");
        if (split) testing::replace_in(example.path() / "nrp_al_on_si.dat", "\n990.00 0\n", "\n990.00\n0\n");
        const auto r = example.run({"al27pg", "0", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        curves.push_back(testing::lines_without_times(example.path() / "al2f0101.dat"));
    }
    ASSERT_FALSE(curves[0].empty());
    EXPECT_EQ(curves[1], curves[0]);
}

}  // namespace
}  // namespace vlk
