// Whole runs of the PIXE example on line yields of an outside fitting program: a row of the
// results whose yield or uncertainty does not read ends the run naming the file, the line and
// the word, where it once ended the results there and the run compared the simulation with
// zeros; a blank line or a trailer after the rows still ends nothing or the results only.
// And messages said once, and the usage of the X-ray front end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/example_run.h"
#include "support/file_edit.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace fit_output_rows {
namespace {

namespace fs = std::filesystem;

using testing::replace_in;

const std::vector<std::string> kSimulateSteel = {"steel", "0", "0", "1", "0", "0", "0"};

int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

void no_crash_report(const std::string& output) {
    for (const char* report : {"runtime error", "Sanitizer", "internal error"})
        EXPECT_EQ(output.find(report), std::string::npos) << output;
}

// A line with texts at given columns (counted from 1).
std::string columns_at(const std::vector<std::pair<int, std::string>>& fields) {
    std::string line;
    for (const auto& [column, text] : fields) line += std::string(static_cast<std::size_t>(column - 1) - line.size(), ' ') + text;
    return line + "\n";
}

// The example's GUPIX file turned into AXIL output (layout 26): a blank lead-in line, then
// an Fe block whose K alpha 1 entry has `fe_yield` and the uncertainty term `fe_term`.
void as_axil(const fs::path& d, const std::string& fe_yield, const std::string& fe_term) {
    replace_in(d / "pixe45.geo", "28\n", "26\n");
    const std::string text = "AXIL fit of the steel film\n\n" + columns_at({{9, "1"}, {11, "Fe"}}) +
                             columns_at({{11, "KA1"}, {38, fe_yield}, {53, "0.5"}}) + columns_at({{38, fe_term}}) +
                             columns_at({{9, "2"}, {11, "Cr"}}) +
                             columns_at({{11, "KA1"}, {38, "235312.0"}, {53, "0.5"}}) + columns_at({{38, "10"}});
    std::ofstream(d / "steel.gup", std::ios::trunc) << text;
}

struct RowCase {
    const char* what;
    std::function<void(const fs::path&)> spoil;
    int status;
    std::string said;       // in the console output
    std::string fit_line;   // in the fit file of the run, when it ends well
};

TEST(FitOutputRows, ARowThatDoesNotReadEndsTheRunAndTheEndOfTheResultsStays) {
    const std::string gup = "Error reading steel.gup, line ";
    const auto yield_of_fe = [](const char* word) {
        return [word](const fs::path& d) { replace_in(d / "steel.gup", " 575702.0 ", std::string(" ") + word + " "); };
    };
    const std::vector<RowCase> cases = {
        {"nan", yield_of_fe("nan"), 1, gup + "9, yield (word 6): \"nan\" is not a number", ""},
        {"inf", yield_of_fe("inf"), 1, gup + "9, yield (word 6): \"inf\" is not a number", ""},
        {"text", yield_of_fe("abc"), 1, gup + "9, yield (word 6): \"abc\" is not a number", ""},
        {"typographic minus of a later row", [](const fs::path& d) { replace_in(d / "steel.gup", " 0.645", " \u22120.645"); },
         1, gup + "13, percentage error (word 8): \"\u22120.645\" is not a number", ""},
        {"percentage error missing", [](const fs::path& d) { replace_in(d / "steel.gup", " +-   0.381", ""); }, 1,
         gup + "11, percentage error (word 8): missing, the line has 6 words", ""},
        {"negative yield", yield_of_fe("-5"), 0,
         " Fe K alpha yield -5 from GUPIX file steel.gup is below 0: taken as 0 and left out of the figure of merit",
         "Cr K: 0.235312E+06"},
        // A blank line among the rows, and a trailer that names sample elements but holds no
        // row of numbers: the rows before it are all read.
        {"blank line and trailer", [](const fs::path& d) {
             replace_in(d / "steel.gup", "\n  14  Si", "\n\n  14  Si");
             std::ofstream(d / "steel.gup", std::ios::app) << "\n Elements fitted:\n  Fe  Cr  Ni  Mo  Mn  Si\n";
         },
         0, "", "Si K: 0.199833E+05"},
        {"AXIL yield", [](const fs::path& d) { as_axil(d, "nan", "50"); }, 1,
         gup + "4, yield (characters 38 to 49): \"nan\" is not a number", ""},
        {"AXIL uncertainty term", [](const fs::path& d) { as_axil(d, "575702.0", "5O"); }, 1,
         gup + "5, uncertainty term (characters 38 to 49): \"5O\" is not a number", ""},
        {"AXIL blank yield ends the results", [](const fs::path& d) { as_axil(d, "", "50"); }, 0, "",
         "Cr K: 0.000000E+00"},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.what);
        const testing::ExampleFolder example("pixe");
        c.spoil(example.path());
        const auto r = example.run(kSimulateSteel);
        EXPECT_EQ(r.status, c.status) << r.output;
        if (!c.said.empty()) {
            EXPECT_EQ(occurrences(r.output, c.said), 1) << c.said << "\n" << r.output;
        }
        if (c.status == 0) {
            EXPECT_EQ(r.output.find("Error"), std::string::npos) << r.output;
        }
        if (!c.fit_line.empty()) {
            const std::string fit = testing::read_text(example.path() / "stef0101.dat");
            EXPECT_NE(fit.find(c.fit_line), std::string::npos) << c.fit_line << "\n" << fit;
        }
        no_crash_report(r.output);
    }
}

// One "mstar" line of a geometry file gives one line saying so, and each ion and element that
// MSTAR does not cover one line. The X-ray front end prints its usage for -h and --help, asks
// nothing and writes nothing.
TEST(OnceSaid, MstarOverrideAndTheXrayFrontEndUsage) {
    const fs::path xray = fs::path(VLK_EXECUTABLE).parent_path() / "vlk-xray";
    struct Case {
        const char* what;
        std::function<testing::RunResult(const fs::path&)> run;
        std::vector<std::string> once;
        std::string never;
    };
    const std::vector<Case> cases = {
        {"mstar",
         [](const fs::path&) {
             const testing::ExampleFolder example("erda");
             std::ofstream(example.path() / "erda30.geo", std::ios::app) << "mstar\n";
             return example.run({"erda", "0", "0", "1", "0", "0", "0"});
         },
         {"MSTAR stopping override for all elements",
          "MSTAR stopping failed for 1H in Si from 2.6 to 2638.0 keV in spectrum 1 (erda30.geo). Used ZBL00."},
         "Error"},
        {"vlk-xray --help", [&](const fs::path& d) { return testing::run_program(xray.string(), d, {"--help"}); },
         {"Usage: vlk-xray", "BEGIN_INPUT", "docs/xray-front-end.md"}, "Name of INPUT file:"},
        {"vlk-xray -h", [&](const fs::path& d) { return testing::run_program(xray.string(), d, {"-h"}); },
         {"Usage: vlk-xray", "an energy scan"}, "Name of INPUT file:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const testing::ScratchDir folder("once_said");
        const auto r = c.run(folder.path());
        EXPECT_EQ(r.status, 0) << r.output;
        for (const std::string& part : c.once) EXPECT_EQ(occurrences(r.output, part), 1) << part << "\n" << r.output;
        EXPECT_EQ(r.output.find(c.never), std::string::npos) << r.output;
        EXPECT_TRUE(fs::is_empty(folder.path()));
        no_crash_report(r.output);
    }
}

}  // namespace
}  // namespace fit_output_rows
}  // namespace vlk
