// Whole runs of the bundled examples with an R33 cross-section file given for an element:
// a file whose "Reaction:" line has another element as its target ends the run, naming the
// file and that line, the geometry file and the line that gave the file, and both
// elements; a file of the element itself, of another isotope of it, of a recoil named as
// the target, or whose reaction is not written, is taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/example_run.h"
#include "support/file_edit.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

using testing::replace_in;

const std::string kOxygenR33 = "sigmacalc_16O_alpha_alpha_16O_160deg.r33";
const std::string kOxygenReaction = "Reaction: 16O(a,a0)16O";

// The example's oxygen file copied as `name` with the reaction `reaction`.
void oxygen_file_as(const fs::path& d, const std::string& name, const std::string& reaction) {
    fs::copy_file(d / kOxygenR33, d / name);
    replace_in(d / name, kOxygenReaction, reaction);
}

// An element line put before the dead layer of the backscattering example's geometry file.
void ebs_line(const fs::path& d, const std::string& line) { replace_in(d / "ebs160.geo", "\ndead 150", "\n" + line + "\ndead 150"); }

struct TargetRun {
    const char* what;
    const char* example;
    const char* batch;
    std::function<void(const fs::path&)> edit;
    int status;
    std::string said;  // the refusal; for a run that goes on, the file that it reads
};

TEST(R33TargetRuns, AFileOfAnotherElementsReactionIsRefused) {
    const std::vector<TargetRun> cases = {
        // The gold region took the oxygen resonance: ten times its yield, and exit 0.
        {"oxygen file given for gold", "ebs", "ausio2si", [](const fs::path& d) { ebs_line(d, "Au " + kOxygenR33); }, 1,
         "The cross-section file " + kOxygenR33 + " is for a reaction on O (line 13: \"" + kOxygenReaction +
             "\"), but ebs160.geo, line 10 gives it for Au"},
        // A reaction spectrum reads its files in the loading, not in the sizing pre-scan.
        {"fluorine reaction given for lithium", "nra", "lif",
         [](const fs::path& d) { replace_in(d / "li7pa0n.r33", "Reaction: 7Li(p,a0)4He", "Reaction: 19F(p,a0)16O"); }, 1,
         "The cross-section file li7pa0n.r33 is for a reaction on F (line 15: \"Reaction: 19F(p,a0)16O\"), but "
         "nra160.geo, line 12 gives it for 7Li"},
        {"gold file given for gold", "ebs", "ausio2si",
         [](const fs::path& d) {
             oxygen_file_as(d, "au.r33", "Reaction: 197Au(a,a0)197Au");
             ebs_line(d, "Au au.r33");
         },
         0, "au.r33"},
        {"another isotope of oxygen", "ebs", "ausio2si",
         [](const fs::path& d) { replace_in(d / kOxygenR33, kOxygenReaction, "Reaction: 18O(a,a0)18O"); }, 0,
         kOxygenR33},
        {"no reaction written", "ebs", "ausio2si",
         [](const fs::path& d) {
             oxygen_file_as(d, "blank.r33", "Reaction:");
             ebs_line(d, "Au blank.r33");
         },
         0, "blank.r33"},
        // In recoil detection the detected recoil is the target of the reaction.
        {"hydrogen recoil file", "erda", "erda",
         [](const fs::path& d) {
             fs::copy_file(fs::path(VLK_SOURCE_DIR) / "examples" / "ebs" / kOxygenR33, d / kOxygenR33);
             oxygen_file_as(d, "h.r33", "Reaction: 1H(4He,1H)4He");
             replace_in(d / "erda30.geo", "\nfoil 115000", "\n1H h.r33\nfoil 115000");
         },
         0, "h.r33"},
    };
    for (const TargetRun& c : cases) {
        SCOPED_TRACE(c.what);
        const testing::ExampleFolder example(c.example);
        c.edit(example.path());
        const auto r = example.run({c.batch, "0", "0", "1", "0", "0", "0"});
        EXPECT_EQ(r.status, c.status) << r.output;
        if (c.status != 0) {
            EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
        } else {
            EXPECT_EQ(r.output.find("is for a reaction on"), std::string::npos) << r.output;
            EXPECT_NE(r.output.find(" File seems to be R33:" + c.said), std::string::npos) << r.output;
        }
    }
}

}  // namespace
}  // namespace vlk
