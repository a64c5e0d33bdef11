// REPEAT mode after a change of the batch line: the sample is set up again from the files
// the changed line names, so that the files written are those of a session started on the
// changed batch; a file it names that does not exist ends the run as it ends such a session.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/repeat_session.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;
using testing::Edit;

const std::vector<std::string> kRbsArgs = {"ausio2si", "0", "0", "1", "0", "0", "0"};

// A copy of a file of the folder, or of a bundled example, under a new name with `from`
// replaced by `to`.
void copy_edited(const fs::path& from_file, const std::string& name, const std::string& from = "",
                 const std::string& to = "") {
    fs::copy_file(from_file, name);
    if (!from.empty()) testing::replace_in(name, from, to);
}

fs::path example_file(const std::string& example, const std::string& name) {
    return fs::path(VLK_SOURCE_DIR) / "examples" / example / name;
}

// The RBS batch line names, one after the other, the same geometry at a beam of 1500 keV, the
// EBS example's measurement as data, a structure with Al2O3 in place of SiO2, then a second
// spectrum is added and removed again.
TEST(RepeatBatch, EachChangedBatchLineGivesTheFilesOfAFreshSession) {
    const auto prepare = [] {
        copy_edited("rbs160.geo", "rbs1500.geo", "\n2027\n", "\n1500\n");
        copy_edited(example_file("ebs", "ebs_3035keV_He_AuSiO2Si.dat"), "ebs_3035keV_He_AuSiO2Si.dat");
        copy_edited("ausio2si.str", "aualo.str", "SiO2", "Al2O3");
    };
    const std::string added = "rbs_2027keV_He_AuSiO2Si.dat 1.6 rbs160\n";
    testing::expect_edits_as_fresh_sessions(
        "rbs", kRbsArgs,
        {{"another geometry file", "ausio2si.spc", " rbs160 ", " rbs1500 "},
         {"another data file", "ausio2si.spc", "rbs_2027keV", "ebs_3035keV"},
         {"another structure file", "ausio2si.spc", " ausio2si\n", " aualo\n"},
         {"an added spectrum line", "ausio2si.spc", " aualo\n", " aualo\n" + added},
         {"a removed spectrum line", "ausio2si.spc", added, ""}},
        prepare);
}

// ERDA of hydrogen through a stopping foil becomes RBS of the same sample: the recoil, foil
// and detector tables of the old geometry go with it.
TEST(RepeatBatch, AGeometryOfAnotherTechniqueGivesTheFilesOfAFreshSession) {
    testing::expect_edits_as_fresh_sessions(
        "erda", {"erda", "0", "0", "1", "0", "0", "0"},
        {{"an RBS geometry and data file", "erda.spc", "ps_erda.dat 0.5 erda30", "rbs_2027keV_He_AuSiO2Si.dat 3.2 rbs160"}},
        [] {
            copy_edited(example_file("rbs", "rbs160.geo"), "rbs160.geo");
            copy_edited(example_file("rbs", "rbs_2027keV_He_AuSiO2Si.dat"), "rbs_2027keV_He_AuSiO2Si.dat");
        });
}

// A changed batch line naming a file that does not exist: the run ends (status 1, "talk.w"
// gone) with the message a session started on the changed batch ends with, which names the
// file and the batch line.
TEST(RepeatBatch, AMissingFileOfTheChangedLineEndsTheRunAsAFreshSession) {
    struct Case {
        Edit edit;
        std::string message;
    } cases[] = {
        {{"a missing data file", "ausio2si.spc", "rbs_2027keV_He_AuSiO2Si.dat", "gone.dat"},
         " Problem with data file gone.dat of geometry rbs160.geo (layout 12): the file does not exist (named in "
         "the batch file ausio2si.spc, line 1). Please correct this"},
        {{"a missing geometry file", "ausio2si.spc", " rbs160 ", " nogeo "},
         " The geometry file nogeo.geo does not exist (named in the batch file ausio2si.spc, line 1, word 3 with "
         "\".geo\" added)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit.what);
        testing::expect_edit_ends_as_fresh_session("rbs", kRbsArgs, c.edit, c.message);
    }
}

}  // namespace
}  // namespace vlk
