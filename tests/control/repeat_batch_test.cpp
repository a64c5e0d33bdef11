// REPEAT mode after a change of the batch line: the sample is set up again from the files
// the changed line names, so that the files written are those of a session started on the
// changed batch; a file it names that does not exist ends the run as it ends such a session.
// Every set-up again, after a batch or a geometry change, writes the depth-profile files
// of the output levels and run options that ask for them as such a session does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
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

// 100e15 at/cm2 of gold on silicon, 2000 keV 4He at 165 degrees in IBM geometry over 1024
// channels of 2 keV, with a measured spectrum of zeros (and one of counts to change to); the
// batch line is `batch_line`.
std::function<void()> gold_on_silicon(const std::string& batch_line) {
    return [batch_line] {
        std::ofstream("ausi.spc") << batch_line << "\n";
        std::ofstream("ausi.geo") << "6\n1 1024\n4He 4He\n2000\n15\nIBM\n0 165\n1\n2.0 0.0\n";
        std::ofstream("ausi.str") << "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n";
        std::ofstream("vlk.prf") << "2\n100 1 0\n100000 0 1\n";
        std::ofstream zeros("zeros.dat"), counts("counts.dat");
        for (int c = 1; c <= 1024; ++c) {
            zeros << "0\n";
            counts << (c < 600 ? 40 : 3) << "\n";
        }
    };
}

// Output levels above 0 (and argument 7) write a depth-profile file per spectrum and element,
// named when the sample is set up. Each case starts on the batch line given and makes its
// edits one after the other: the output level added to the line, then raised, a new charge
// and another data file (each of which sets the sample up again from the batch), and a new
// beam energy at every level (a set-up again from the geometry file). With Poisson noise
// (option 0p) every simulation, after a profile change too, draws the noise a fresh session
// draws.
TEST(RepeatBatch, EverySetUpAgainWritesTheDepthFilesOfAFreshSession) {
    const Edit lower{"the beam energy", "ausi.geo", "\n2000\n", "\n1800\n"};
    const Edit higher{"the beam energy back", "ausi.geo", "\n1800\n", "\n2000\n"};
    const std::string line = "zeros.dat 1.602177 ausi ausi";
    const std::vector<std::string> args = {"ausi", "0", "0", "1", "0", "0", "0"};
    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::string batch_line;
        std::vector<Edit> edits;
    } cases[] = {
        {"output levels 1 to 3",
         args,
         line,
         {{"the output level 1 added", "ausi.spc", " ausi ausi\n", " ausi ausi 1\n"},
          lower,
          {"output level 2", "ausi.spc", " 1\n", " 2\n"},
          higher,
          {"output level 3", "ausi.spc", " 2\n", " 3\n"},
          lower,
          {"the charge", "ausi.spc", " 1.602177 ", " 3.2 "},
          {"another data file", "ausi.spc", "zeros.dat", "counts.dat"}}},
        {"point-by-point profiles (argument 7)", {"ausi", "0", "0", "1", "0", "0", "1"}, line, {lower}},
        {"pure simulation", {"ausi", "p", "0", "1", "0", "0", "0"}, line + " 1", {lower}},
        {"Poisson noise", {"ausi", "0p", "0", "1", "0", "0", "0"}, line + " 1",
         {{"the gold film", "vlk.prf", "\n100 1 0\n", "\n80 1 0\n"}, lower}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::expect_edits_as_fresh_sessions("", c.args, c.edits, gold_on_silicon(c.batch_line));
    }
}

// A profile written for the structure the batch is about to name does not read against the
// sample of the files before it (two molecules against three) and waits; the batch line that
// then names that structure sets the sample up from it, profile included, and simulates what
// a session started on the final files simulates.
TEST(RepeatBatch, ProfileThatWaitedForItsStructureReadsWithTheBatchThatNamesIt) {
    const auto prepare = [] {
        gold_on_silicon("zeros.dat 1.602177 ausi ausio")();
        std::ofstream("ausio.str") << "1 100000\n3\nAu\n0 0\n0 0\nSiO2\n0 0\n0 0\nSi\n0 0\nS\n";
        std::ofstream("vlk.prf") << "3\n100 1 0 0\n500 0 1 0\n100000 0 0 1\n";
    };
    const std::vector<std::string> args = {"ausi", "0", "0", "1", "0", "0", "0"};
    const std::vector<testing::Edit> watched = {{"the profile", "vlk.prf", "", ""},
                                                {"the structure", "ausi.spc", "", ""}};
    testing::Written repeated, fresh;
    std::string console;
    {
        testing::ScratchFolder dir;
        prepare();
        const std::set<std::string> inputs = testing::folder_names();
        testing::RepeatPlatform* p = nullptr;
        const std::map<int, std::function<void()>> script = {
            {2, [&] {
                 std::ofstream("vlk.prf", std::ios::trunc) << "2\n100 1 0\n100000 0 1\n";
                 ++p->times["vlk.prf"];
             }},
            {20, [&] {
                 std::ofstream("ausi.spc", std::ios::trunc) << "zeros.dat 1.602177 ausi ausi\n";
                 ++p->times["ausi.spc"];
             }},
            {44, [&] { repeated = testing::written_files(inputs); }}};
        ASSERT_EQ(testing::repeat_session(p, args, watched, 45, script, &console), 0) << console;
    }
    EXPECT_NE(console.find(" ...PRF file could not be read: waiting for it to change again"), std::string::npos)
        << console;
    {
        testing::ScratchFolder dir;
        prepare();
        std::ofstream("vlk.prf", std::ios::trunc) << "2\n100 1 0\n100000 0 1\n";
        std::ofstream("ausi.spc", std::ios::trunc) << "zeros.dat 1.602177 ausi ausi\n";
        const std::set<std::string> inputs = testing::folder_names();
        testing::RepeatPlatform* p = nullptr;
        ASSERT_EQ(testing::repeat_session(p, args, watched, 1, {}), 0);
        fresh = testing::written_files(inputs);
    }
    ASSERT_FALSE(fresh.empty());
    // The element profile of the first simulation's SiO2 sample stays beside them: a sample
    // of elements alone writes none, and a file no simulation writes any longer is left.
    for (const auto& [name, text] : repeated) EXPECT_TRUE(fresh.count(name) || name == "auspe01.dat") << name;
    for (const auto& [name, text] : fresh) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(repeated.count(name));
        EXPECT_EQ(repeated.at(name), text) << testing::first_difference(repeated.at(name), text);
    }
}

}  // namespace
}  // namespace vlk
