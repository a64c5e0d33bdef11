// REPEAT mode of the bundled examples, run in the test's process with a fake clock: a new
// beam energy in the RBS geometry file is read and simulated, and the gold peak follows the
// kinematics and the Rutherford cross section; with the files' real times, nothing is
// simulated while no file changes and one simulation follows each kind of change; after
// each edit of a profile, a measurement line of a geometry file or a charge, the files
// written are those a session started on the edited files writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "control/main_program.h"
#include "support/file_edit.h"
#include "support/repeat_session.h"
#include "support/sample_setup.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;
using testing::copy_example;
using testing::count_lines;
using testing::Edit;
using testing::expect_edits_as_fresh_sessions;
using testing::kWaiting;
using testing::RepeatPlatform;
using testing::repeat_session;

// The gold column of the partial-spectra file: its sum and its centroid channel.
struct Peak {
    double sum = 0;
    double centroid = 0;
};

Peak gold_peak(const fs::path& partial_file) {
    std::ifstream in(partial_file);
    double sum = 0, moment = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream row(line);
        int channel = 0;
        double au = 0;
        if (!(row >> channel >> au)) continue;
        sum += au;
        moment += au * channel;
    }
    return {sum, sum > 0 ? moment / sum : 0};
}

TEST(RepeatGeometry, NewBeamEnergyMovesAndScalesTheGoldPeak) {
    testing::ScratchFolder dir;
    copy_example("rbs");
    std::ofstream("talk.w") << "r\n";
    ::setenv("DAVEZEV", (std::string(VLK_SOURCE_DIR) + "/data").c_str(), 1);

    auto owned = std::make_unique<RepeatPlatform>();
    RepeatPlatform& p = *owned;
    Vlkcom v(std::move(owned));
    p.times = {{"talk.w", 1}, {"vlk.prf", 1}, {"rbs160.geo", 1}, {"ausio2si.spc", 1}};
    Peak before;
    p.script[2] = [&] {
        before = gold_peak("ausx0101.dat");
        testing::replace_in("rbs160.geo", "\n2027\n", "\n2200\n");
        ++p.times["rbs160.geo"];
    };
    float beam_energy = 0;
    // The change is read once it has stood for half a second (10 polls).
    p.script[14] = [&] {
        beam_energy = v.geo_params.exp_par(exp_slot::kBeamEnergy, 1);
        std::ofstream("talk.w", std::ios::trunc) << "t\n";
        ++p.times["talk.w"];
    };
    const int status = run_reported(v, [&] { MAIN__(v, {"ausio2si", "0", "0", "1", "0", "0", "0"}); });
    ::unsetenv("DAVEZEV");
    ASSERT_EQ(status, 0) << p.console;
    const auto lines = p.console_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "  ...GEO file rbs160.geo           changed, perform new simulation"),
              lines.end())
        << p.console;
    EXPECT_NE(std::find(lines.begin(), lines.end(), " ...repeat terminated by user, exit"), lines.end());
    EXPECT_EQ(beam_energy, 2200.0f);

    const Peak after = gold_peak("ausx0101.dat");
    ASSERT_GT(before.sum, 0);
    // Elastic scattering of 4He on 197Au at 160 degrees: the surface peak moves by K dE0,
    // in channels of 1.72 keV.
    const double m1 = 4.0026, m2 = 196.9666, theta = 160.0 * M_PI / 180.0;
    const double root = std::sqrt(m2 * m2 - m1 * m1 * std::sin(theta) * std::sin(theta));
    const double k = std::pow((root + m1 * std::cos(theta)) / (m1 + m2), 2);
    EXPECT_NEAR(after.centroid - before.centroid, k * (2200.0 - 2027.0) / 1.72, 0.5);
    // A thin film's yield follows the Rutherford cross section, 1/E^2.
    EXPECT_NEAR(after.sum / before.sum, std::pow(2027.0 / 2200.0, 2), 0.005);
}

// An edit of a file as the file system reports it: its last-write time moves on by a minute
// (the fake clock takes no time, so two real writes could fall in one tick of the file
// system's clock).
void touch(const fs::path& p) {
    fs::last_write_time(p, fs::last_write_time(p) + std::chrono::minutes(1));
}

void copy_rbs_example() { copy_example("rbs"); }

// What a REPEAT run of the RBS example showed, on the files' own times with the platform's
// clock faked: its exit status, its console and the number of polls.
struct RepeatRun {
    int status = -1;
    std::string console;
    std::vector<std::string> lines;
    int polls = 0;
};

// Ends the REPEAT loop as a user does: "t" in "talk.w".
void end_repeat() {
    std::ofstream("talk.w", std::ios::trunc) << "t\n";
    touch("talk.w");
}

RepeatRun run_repeat(const std::vector<std::string>& args, const std::map<int, std::function<void()>>& script) {
    std::ofstream("talk.w") << "r\n";
    ::setenv("DAVEZEV", (std::string(VLK_SOURCE_DIR) + "/data").c_str(), 1);
    auto owned = std::make_unique<RepeatPlatform>();
    RepeatPlatform& p = *owned;
    Vlkcom v(std::move(owned));
    p.script = script;
    RepeatRun r;
    r.status = run_reported(v, [&] { MAIN__(v, args); });
    ::unsetenv("DAVEZEV");
    r.console = p.console;
    r.lines = p.console_lines();
    r.polls = p.polls;
    return r;
}

TEST(RepeatGeometry, RealFileTimesSimulateOnceWhileIdleAndOnceForEachChange) {
    testing::ScratchFolder dir;
    copy_rbs_example();
    // The batch names the geometry in capitals, as files from other systems do; it is
    // read, and watched, as rbs160.geo.
    testing::replace_in("ausio2si.spc", " rbs160 ", " RBS160 ");
    const RepeatRun r = run_repeat({"ausio2si", "0", "0", "1", "0", "0", "0"},
                                   {{10, [] { touch("vlk.prf"); }},
                                    {25, [] { touch("rbs160.geo"); }},
                                    {40, [] { touch("ausio2si.spc"); }},
                                    {55, end_repeat}});
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.polls, 55);
    // The first simulation and one after each change: none for the idle polls in between.
    EXPECT_EQ(count_lines(r.lines, kWaiting), 4) << r.console;
    EXPECT_EQ(count_lines(r.lines, " ...PRF file changed, perform new simulation"), 1);
    EXPECT_EQ(count_lines(r.lines, "  ...GEO file RBS160.geo           changed, perform new simulation"), 1);
    EXPECT_EQ(count_lines(r.lines, " ...SPC file changed, perform new simulation"), 1);
    EXPECT_EQ(count_lines(r.lines, " ...repeat terminated by user, exit"), 1);
}

TEST(RepeatGeometry, TheSamplesOwnProfileWrittenBackIsNoChange) {
    testing::ScratchFolder dir;
    copy_rbs_example();
    // The sample's own profile, as an earlier run left it an hour ago; each simulation
    // writes it back.
    fs::copy_file("vlk.prf", "aus01.prf");
    const auto old_time = fs::last_write_time("aus01.prf") - std::chrono::hours(1);
    fs::last_write_time("aus01.prf", old_time);
    const RepeatRun r = run_repeat({"ausio2si", "0", "0", "1", "0", "0", "0", "p"}, {{10, end_repeat}});
    ASSERT_EQ(r.status, 0) << r.console;
    ASSERT_GT(fs::last_write_time("aus01.prf"), old_time);
    EXPECT_EQ(r.polls, 10);
    EXPECT_EQ(count_lines(r.lines, kWaiting), 1) << r.console;
    EXPECT_EQ(count_lines(r.lines, " ...PRF file changed, perform new simulation"), 0);
}

// NDP: the constant cross section of line 4, the exit angle (the path length d / cos of
// it), the FWHM, and the charge of the spectrum added into the other one (their ratio).
TEST(RepeatGeometry, EditsOfTheNdpExampleGiveTheFilesOfAFreshSession) {
    expect_edits_as_fresh_sessions(
        "ndp", {"b10si", "0", "0", "1", "0", "0", "0"},
        {{"the constant cross section (line 4)", "ndp_a1.geo", "\n286330\n", "\n112000\n"},
         {"the angles", "ndp_a1.geo", "\n0 180\n", "\n0 150\n"},
         {"the FWHM", "ndp_a1.geo", "\n15\nIBM", "\n22\nIBM"},
         {"the charge of the added spectrum", "b10si.spc", "0.5768 ndp_a0", "0.6100 ndp_a0"}});
}

// The tables of other techniques at a new beam energy, angle or FWHM: ERDA behind a
// stopping foil (recoil cross sections, the foil's energy-loss table), EBS (a cross-section
// file, the detector's dead layer).
TEST(RepeatGeometry, EditsOfOtherTechniquesGiveTheFilesOfAFreshSession) {
    expect_edits_as_fresh_sessions("erda", {"erda", "0", "0", "1", "0", "0", "0"},
                                   {{"the beam energy", "erda30.geo", "\n2600\n", "\n2300\n"},
                                    {"the angles", "erda30.geo", "\n75 30 75\n", "\n70 35 75\n"}});
    expect_edits_as_fresh_sessions("ebs", {"ausio2si", "0", "0", "1", "0", "0", "0"},
                                   {{"the beam energy", "ebs160.geo", "\n3035\n", "\n2900\n"},
                                    {"the FWHM", "ebs160.geo", "\n20\nCornell", "\n25\nCornell"}});
}

// The NRA example at output level 1 reads the depth profile of 7Li off its spectrum: at
// 1900 keV no channel boundary falls within the film's alpha particles, and the file of the
// 2000 keV simulation must not stay behind as if it were the new one's.
TEST(RepeatGeometry, TheNraDepthProfileOfANewBeamEnergyIsAFreshSessionsFile) {
    expect_edits_as_fresh_sessions("nra", {"lif", "0", "0", "1", "0", "0", "0"},
                                   {{"the beam energy", "nra160.geo", "\n2000\n", "\n1900\n"}},
                                   [] { testing::replace_in("lif.spc", " nra160 lif\n", " nra160 lif 1\n"); });
}

// RBS: a layer of the profile, then beam energy (kinematics, cross sections, stopping
// range; with another command than "r" in "talk.w" by then), FWHM (resolution kernel),
// angles, calibration and solid angle.
TEST(RepeatGeometry, EditsOfTheRbsExampleGiveTheFilesOfAFreshSession) {
    expect_edits_as_fresh_sessions(
        "rbs", {"ausio2si", "0", "0", "1", "0", "0", "0"},
        {{"a layer thickness", "vlk.prf", "\n6500 ", "\n5200 "},
         {"another command", "talk.w", "r\n", "x\n"},
         {"the beam energy", "rbs160.geo", "\n2027\n", "\n1700\n"},
         {"the FWHM", "rbs160.geo", "\n10\nCornell", "\n14\nCornell"},
         {"the angles", "rbs160.geo", "\n0 160\n", "\n5 150\n"},
         {"the calibration", "rbs160.geo", "\n1.72 8.28", "\n1.70 12.5"},
         {"the solid angle", "rbs160.geo", "\n5\n1.70", "\n4.2\n1.70"}});
}

// A changed geometry file is read again in full: an error in its keyword section, which a
// session started on it would meet, ends the run with the reader's message naming the file
// and the line, and takes "talk.w" with it.
TEST(RepeatGeometry, AnErrorInTheChangedKeywordSectionEndsTheRun) {
    testing::ScratchFolder dir;
    copy_example("rbs");
    RepeatPlatform* p = nullptr;
    const std::vector<Edit> edit = {{"a keyword", "rbs160.geo", "cross sections).\n", "cross sections).\nchu abc\n"}};
    const int status = repeat_session(p, {"ausio2si", "0", "0", "1", "0", "0", "0"}, edit, 40, {{2, [&] {
        testing::replace_in("rbs160.geo", edit[0].from, edit[0].to);
        ++p->times["rbs160.geo"];
    }}});
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(fs::exists("talk.w"));
    const std::string log = testing::read_text("aus01.log");
    EXPECT_NE(log.find("Error in the keyword section (file rbs160.geo, line 11)"), std::string::npos) << log;
}

}  // namespace
}  // namespace vlk
