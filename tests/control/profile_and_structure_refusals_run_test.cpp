// Whole runs of the bundled RBS example with its profile or structure file spoilt: a layer
// of the profile one number short of its line, which once took the next layer's thickness
// as its last concentration and simulated another sample, and a structure file that is not
// there or ends early, which once ended the run with the problem line alone. Each run ends
// (status 1, no results) naming the file and the line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/example_run.h"
#include "support/file_edit.h"
#include "support/repeat_session.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kRbsSimulationRun = {"ausio2si", "0", "0", "1", "0", "0", "0"};

const std::string kRbsStructureProblem = " Problem with structure file ausio2si.str         in sample alloc  1\n";

// The example's structure file without its last `lines` lines.
void structure_without_last_lines(const fs::path& dir, int lines) {
    std::ifstream in(dir / "ausio2si.str");
    std::vector<std::string> kept;
    for (std::string l; std::getline(in, l);) kept.push_back(l);
    in.close();
    std::ofstream out(dir / "ausio2si.str", std::ios::trunc);
    for (std::size_t k = 0; k + static_cast<std::size_t>(lines) < kept.size(); ++k) out << kept[k] << '\n';
}

TEST(ProfileAndStructureRefusals, NameTheFileAndTheLine) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
        std::string message;
    } cases[] = {
        {"a layer one concentration short",
         [](const fs::path& d) {
             std::ofstream(d / "vlk.prf", std::ios::trunc) << "3\n30 1 0\n6500 0 1 0\n20000 0 0 1\n5000 0 1 0\n";
         },
         " Problem with file vlk.prf     \nError reading vlk.prf, line 2: the line holds 3 numbers, where a layer "
         "of this sample takes 4 (the thickness and 3 concentrations); layer 1 of 3 would take \"6500\" of line 3 "
         "and leave the rest of that line unread"},
        {"no structure file", [](const fs::path& d) { fs::remove(d / "ausio2si.str"); },
         kRbsStructureProblem + " The structure file ausio2si.str does not exist (named in the batch file ausio2si.spc, line 1, "
                    "word 4 with \".str\" added)"},
        {"a structure file without the last molecule's lines", [](const fs::path& d) { structure_without_last_lines(d, 3); },
         kRbsStructureProblem + " The structure file ausio2si.str ends before line 9, which should hold the line of molecule 3 "
                    "of 3 (its elements or compound)"},
        {"a structure file that ends inside the last molecule", [](const fs::path& d) { structure_without_last_lines(d, 1); },
         kRbsStructureProblem + " The structure file ausio2si.str ends before line 11, which should hold the concentration "
                    "line of molecule 3 of 3"},
        // The first sample is simulated; the second names a structure file that is not there.
        {"no structure file for the second sample",
         [](const fs::path& d) {
             std::ofstream(d / "ausio2si.spc", std::ios::app) << "rbs_2027keV_He_AuSiO2Si.dat 3.2 rbs160 nostr\n";
         },
         " Problem with structure file nostr.str            in sample alloc  2\n The structure file nostr.str does "
         "not exist (named in the batch file ausio2si.spc, line 2, word 4 with \".str\" added)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const testing::ExampleFolder example("rbs");
        c.spoil(example.path());
        const auto r = example.run(kRbsSimulationRun);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.message << "\n" << r.output;
        EXPECT_FALSE(fs::exists(example.path() / "aus02.res"));
        EXPECT_EQ(fs::exists(example.path() / "aus01.res"), c.message.find("sample alloc  2") != std::string::npos);
    }
}

// A REPEAT session whose batch file changes to name a structure file that is not there ends
// as a session started on the changed batch ends. (A profile that cannot be read is said
// as in a fresh run, and the session waits for it to change again.)
TEST(ProfileAndStructureRefusals, AStructureFileNamedInRepeatModeAsInAFreshSession) {
    testing::expect_edit_ends_as_fresh_session(
        "rbs", kRbsSimulationRun, {"a structure file that does not exist", "ausio2si.spc", " ausio2si\n", " nostr\n"},
        " The structure file nostr.str does not exist (named in the batch file ausio2si.spc, line 1, word 4 with "
        "\".str\" added)");
}

}  // namespace
}  // namespace vlk
