// Whole runs of the bundled examples with a geometry-file line that cannot be used where it
// puts material in the beam's or the detected particle's path (a dead layer, a beam foil, an
// absorber foil), or where it names the effective charge states of an ion: the run ends
// before anything is simulated or written, naming the file and the line. Once such lines
// were dropped: the EBS example lost its dead layer (partial chi-squared 452 to 61) and the
// ERDA example its 12 um Mylar foil, with exit status 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/example_run.h"
#include "support/file_edit.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

struct MaterialLineRun {
    const char* example;
    const char* batch;
    const char* geometry;
    const char* from;  // replaced in the geometry file
    const char* to;
    int status;
    std::vector<std::string> parts;  // each in the console output
};

const std::string kChargeStates = "0 1.90\n500 1.95\n1000 1.98\n";

TEST(MaterialLineRuns, LinesThatCannotBeUsedEndTheRunBeforeAnythingIsWritten) {
    const std::string dead_wrong = " There is something wrong with the dead layer in geometry file ebs160.geo";
    const std::string beam_foil_wrong = " There is something wrong with the beam foil in geometry file ebs160.geo";
    const std::string cha_eff_form = "Error reading ebs160.geo, line 10: a \"cha_eff\" line is \"cha_eff in <file>\"";
    // The dead layer is on lines 10 and 11 of ebs160.geo, the foil on 16 and 17 of erda30.geo.
    const MaterialLineRun cases[] = {
        {"ebs", "ausio2si", "ebs160.geo", "\nSi 1\n", "\nSi\n", 1,
         {dead_wrong, "Error in the keyword section (file ebs160.geo, line 11)"}},
        {"ebs", "ausio2si", "ebs160.geo", "\nSi 1\n", "\nSi 1 2\n", 1,
         {dead_wrong, "Error in the keyword section (file ebs160.geo, line 11)"}},
        {"ebs", "ausio2si", "ebs160.geo", "dead 150\nSi 1\n", "beamfoil 1000\nC\n", 1,
         {beam_foil_wrong, "Error in the keyword section (file ebs160.geo, line 11)"}},
        {"ebs", "ausio2si", "ebs160.geo", "dead 150\nSi 1\n", "beamfoil 1000\nC 1 O\n", 1,
         {beam_foil_wrong, "Error in the keyword section (file ebs160.geo, line 11)"}},
        {"erda", "erda", "erda30.geo", "foil 115000\nC 10", "foil 115000 C 10", 1,
         {" There is something wrong with the foil in geometry file erda30.geo",
          "Error in the keyword section (file erda30.geo, line 16)"}},
        {"ebs", "ausio2si", "ebs160.geo", "dead 150\n", "cha_eff in\ndead 150\n", 1, {cha_eff_form}},
        {"ebs", "ausio2si", "ebs160.geo", "dead 150\n", "cha_eff out\ndead 150\n", 1, {cha_eff_form}},
        {"ebs", "ausio2si", "ebs160.geo", "dead 150\n", "cha_eff\ndead 150\n", 1, {cha_eff_form}},
        {"ebs", "ausio2si", "ebs160.geo", "dead 150\n", "cha_eff in nofile.dat\ndead 150\n", 1,
         {"Error reading ebs160.geo, line 10: the charge-state file nofile.dat does not exist"}},
        {"ebs", "ausio2si", "ebs160.geo", "dead 150\n", "cha_eff in q.dat\ndead 150\n", 0, {}},
    };
    for (const MaterialLineRun& c : cases) {
        SCOPED_TRACE(c.to);
        const testing::ExampleFolder example(c.example);
        testing::replace_in(example.path() / c.geometry, c.from, c.to);
        std::ofstream(example.path() / "q.dat") << kChargeStates;
        const auto r = example.run({c.batch, "0", "3", "1", "0", "0", "0"});
        EXPECT_EQ(r.status, c.status) << r.output;
        for (const std::string& part : c.parts) {
            EXPECT_NE(r.output.find(part), std::string::npos) << part << "\n" << r.output;
        }
        // Nothing but the sample's log is written before the refusal.
        const std::string prefix = std::string(c.batch).substr(0, 3);
        EXPECT_EQ(fs::exists(example.path() / (prefix + "01.res")), c.status == 0);
        EXPECT_EQ(fs::exists(example.path() / (prefix + "f0101.dat")), c.status == 0);
    }
}

}  // namespace
}  // namespace vlk
