// Whole runs of the bundled examples with one number written with thousands separators
// ("1,234.5", "1,234,567"): every reader that would take its first group for the number
// ends the run naming the file, the line and the word. A word of "mcmc.bi" that does not
// read leaves the error analysis of a fit off, with a warning naming it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/example_run.h"
#include "support/file_edit.h"
#include "support/thickness_search_tcn.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

using testing::replace_in;

// The arguments of a simulation-only run of a batch, and of a fit with the control file.
std::vector<std::string> simulation_args(const char* batch) { return {batch, "0", "0", "1", "0", "0", "0"}; }
std::vector<std::string> fit_args(const char* batch) { return {batch, "6"}; }

using testing::kThicknessSearchTcn;

void write_spoilt(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::trunc) << text; }

// The spoiling of a fit's folder: the control file, and "mcmc.bi" holding `text`.
std::function<void(const fs::path&)> chain_settings(std::string text) {
    return [text](const fs::path& d) {
        write_spoilt(d / "vlk.tcn", kThicknessSearchTcn);
        write_spoilt(d / "mcmc.bi", text);
    };
}

struct SeparatorRun {
    const char* place;
    const char* example;
    std::vector<std::string> args;
    std::function<void(const fs::path&)> spoil;
    std::string said;  // must appear in the console output
    int status = 1;
};

TEST(ThousandsSeparatorRuns, EachReaderNamesTheFileTheLineAndTheWord) {
    const std::string thousands = "\": a thousands separator?";
    const std::string no_chain = "; no Markov-chain error analysis for this sample";
    const std::vector<SeparatorRun> cases = {
        {"layer line of the profile", "rbs", simulation_args("ausio2si"),
         [](const fs::path& d) { replace_in(d / "vlk.prf", "\n6500 0 1 0\n", "\n6,500.0 0 1 0\n"); },
         "Error reading vlk.prf, line 3: \"6,500.0" + thousands},
        {"Q value of the reaction line", "nra", simulation_args("lif"),
         [](const fs::path& d) { replace_in(d / "nra160.geo", " 17346.82 ", " 17,346.82 "); },
         "Error reading nra160.geo, line 3, reaction Q value (word 5): \"17,346.82" + thousands},
        {"Q value of a neutron-depth-profiling geometry", "ndp", simulation_args("b10si"),
         [](const fs::path& d) { replace_in(d / "ndp_a0.geo", " 2789.9 ", " 2,789.9 "); },
         "Error reading ndp_a0.geo, line 3, reaction Q value (word 5): \"2,789.9" + thousands},
        {"energy of an R33 point", "nra", simulation_args("lif"),
         [](const fs::path& d) { replace_in(d / "li7pa0n.r33", " 1698.000,", " 1,698.000,"); },
         "Error reading li7pa0n.r33, line 27: \"1,698.000" + thousands},
        {"value of a two-column table", "nra", simulation_args("lif"),
         [](const fs::path& d) {
             replace_in(d / "nra160.geo", "\n7Li li7pa0n.r33", "\n7Li li7pa0n.dat");
             write_spoilt(d / "li7pa0n.dat", "1500 2.21\n1600 1,234,567\n1700 2.9\n2000 2.7\n");
         },
         "Error reading li7pa0n.dat, line 2: \"1,234,567" + thousands},
        {"beam energy of resonance-profiling data", "nrp", simulation_args("al27pg"),
         [](const fs::path& d) { replace_in(d / "nrp_al_on_si.dat", "\n985.50 0\n", "\n1,985.50 0\n"); },
         "Error reading nrp_al_on_si.dat, line 2: \"1,985.50" + thousands},
        {"GUPIX yield", "pixe", simulation_args("steel"),
         [](const fs::path& d) { replace_in(d / "steel.gup", " 575702.0 ", " 575,702.0 "); },
         "Error reading steel.gup, line 9, yield (word 6): \"575,702.0" + thousands},
        {"control file", "rbs", fit_args("ausio2si"),
         [](const fs::path& d) {
             write_spoilt(d / "vlk.tcn", kThicknessSearchTcn);
             replace_in(d / "vlk.tcn", "\n20000\n", "\n100,000.0\n");
         },
         "Error reading vlk.tcn, line 16: \"100,000.0" + thousands},
        // Readers that take one number from a word, or a few from a line, themselves.
        {"offset of the energy calibration", "rbs", simulation_args("ausio2si"),
         [](const fs::path& d) { replace_in(d / "rbs160.geo", "\n1.72 8.28\n", "\n1.72 -1,250.5\n"); },
         "Error reading rbs160.geo, line 9, offset of the energy calibration (word 2): \"-1,250.5" + thousands},
        {"charge of the batch file", "rbs", simulation_args("ausio2si"),
         [](const fs::path& d) { replace_in(d / "ausio2si.spc", " 3.2 ", " 1,003.2 "); },
         "ausio2si.spc, line 1: the charge (word 2, uC) must be one number; \"1,003.2" + thousands},
        {"concentration limits of the structure file", "rbs", simulation_args("ausio2si"),
         [](const fs::path& d) { replace_in(d / "ausio2si.str", "\nAu\n0 0\n", "\nAu\n0 1,000.5\n"); },
         "Error reading ausio2si.str, line 4: \"1,000.5" + thousands},
        // The sizing of every sample reads the chain settings, also in a simulation.
        {"chain length", "rbs", simulation_args("ausio2si"),
         [](const fs::path& d) { write_spoilt(d / "mcmc.bi", "20,000.0 1 0 0\n"); },
         "Error reading mcmc.bi, line 1: \"20,000.0" + thousands},
        {"chain settings with a decimal comma", "rbs", fit_args("ausio2si"),
         chain_settings("300,5 2 0 1\n"),
         " Warning: mcmc.bi, line 1: \"300,5\": a decimal comma? The comma splits it into two values here; "
         "write the decimal sign as a point (300.5)" + no_chain,
         0},
        {"chain settings with a semicolon", "rbs", fit_args("ausio2si"),
         chain_settings("300;2 0 1\n"),
         " Warning: mcmc.bi, line 1: \"300;2\" is not an integer" + no_chain, 0},
        {"chain settings with letters", "rbs", fit_args("ausio2si"),
         chain_settings("300abc 2 0 1\n"),
         " Warning: mcmc.bi, line 1: \"300abc\" is not an integer" + no_chain, 0},
    };
    for (const SeparatorRun& c : cases) {
        SCOPED_TRACE(c.place);
        const testing::ExampleFolder example(c.example);
        c.spoil(example.path());
        const auto r = example.run(c.args);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.said), std::string::npos) << c.said << "\n" << r.output;
        for (const char* report : {"runtime error", "Sanitizer", "internal error"})
            EXPECT_EQ(r.output.find(report), std::string::npos) << r.output;
    }
}

}  // namespace
}  // namespace vlk
