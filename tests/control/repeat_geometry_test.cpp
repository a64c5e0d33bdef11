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
#include "support/sample_setup.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

// File times by name for the watched files; every 50 ms poll runs the script of its number.
class RepeatPlatform : public testing::FakePlatform {
public:
    std::map<std::string, std::int64_t> times;
    std::map<int, std::function<void()>> script;
    int polls = 0;

    std::optional<std::int64_t> last_write_time(const fs::path& p) override {
        auto it = times.find(p.filename().string());
        if (it == times.end()) return Platform::last_write_time(p);
        return it->second;
    }
    void sleep_ms(int ms) override {
        FakePlatform::sleep_ms(ms);
        if (ms != 50) return;
        ++polls;
        if (auto it = script.find(polls); it != script.end()) it->second();
    }
};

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

void replace_line(const fs::path& p, const std::string& from, const std::string& to) {
    std::ifstream in(p);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    const auto at = s.find(from);
    ASSERT_NE(at, std::string::npos);
    s.replace(at, from.size(), to);
    std::ofstream(p, std::ios::trunc) << s;
}

TEST(RepeatGeometry, NewBeamEnergyMovesAndScalesTheGoldPeak) {
    testing::ScratchFolder dir;
    for (const auto& f : fs::directory_iterator(fs::path(VLK_SOURCE_DIR) / "examples" / "rbs")) {
        fs::copy(f.path(), fs::current_path() / f.path().filename());
    }
    std::ofstream("talk.w") << "r\n";
    ::setenv("DAVEZEV", (std::string(VLK_SOURCE_DIR) + "/data").c_str(), 1);

    auto owned = std::make_unique<RepeatPlatform>();
    RepeatPlatform& p = *owned;
    Vlkcom v(std::move(owned));
    p.times = {{"talk.w", 1}, {"vlk.prf", 1}, {"rbs160.geo", 1}, {"ausio2si.spc", 1}};
    Peak before;
    p.script[2] = [&] {
        before = gold_peak("ausx0101.dat");
        replace_line("rbs160.geo", "\n2027\n", "\n2200\n");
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

// Copies the files of a bundled example into the current folder; returns their names.
std::set<std::string> copy_example(const std::string& example) {
    std::set<std::string> inputs;
    for (const auto& f : fs::directory_iterator(fs::path(VLK_SOURCE_DIR) / "examples" / example)) {
        fs::copy(f.path(), fs::current_path() / f.path().filename());
        inputs.insert(f.path().filename().string());
    }
    return inputs;
}

void copy_rbs_example() { copy_example("rbs"); }

long count_lines(const std::vector<std::string>& lines, const std::string& text) {
    return std::count(lines.begin(), lines.end(), text);
}

const std::string kWaiting = " ...waiting for PRF, GEO or SPC file to change or one day...";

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
    replace_line("ausio2si.spc", " rbs160 ", " RBS160 ");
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

// An edit of one input file of an example: the first `from` in it becomes `to`.
struct Edit {
    std::string what;
    std::string file;
    std::string from;
    std::string to;
};

// The files a session wrote in the current folder, by name: all but the example's own
// inputs, the sample's log (which follows the whole session) and the handshake files.
using Written = std::map<std::string, std::string>;

Written written_files(const std::set<std::string>& inputs) {
    Written w;
    for (const auto& f : fs::directory_iterator(fs::current_path())) {
        const std::string name = f.path().filename().string();
        if (inputs.count(name) != 0 || f.path().extension() == ".log" || name.rfind("talk.", 0) == 0) continue;
        w[name] = testing::read_text(f.path());
    }
    return w;
}

// The first line in which two texts differ, for the failure message.
std::string first_difference(const std::string& a, const std::string& b) {
    std::istringstream x(a), y(b);
    std::string la, lb;
    for (int n = 1;; ++n) {
        const bool more_a = static_cast<bool>(std::getline(x, la));
        const bool more_b = static_cast<bool>(std::getline(y, lb));
        if (!more_a && !more_b) return "none";
        if (!more_a || !more_b || la != lb) {
            return "line " + std::to_string(n) + ":\n  after the edit: " + (more_a ? la : "(end)") +
                   "\n  fresh session:  " + (more_b ? lb : "(end)");
        }
    }
}

// A REPEAT session of the example (batch command line `args`): its watched files on a fake
// clock, ended by "t" at poll `end_poll`; the script runs at its polls.
int repeat_session(RepeatPlatform*& platform, const std::vector<std::string>& args, const std::vector<Edit>& edits,
                   int end_poll, const std::map<int, std::function<void()>>& script) {
    std::ofstream("talk.w") << "r\n";
    ::setenv("DAVEZEV", (std::string(VLK_SOURCE_DIR) + "/data").c_str(), 1);
    auto owned = std::make_unique<RepeatPlatform>();
    RepeatPlatform& p = *owned;
    platform = &p;
    Vlkcom v(std::move(owned));
    p.times = {{"talk.w", 1}, {"vlk.prf", 1}};
    for (const Edit& e : edits) p.times[e.file] = 1;
    p.script = script;
    p.script[end_poll] = [&p] {
        std::ofstream("talk.w", std::ios::trunc) << "t\n";
        ++p.times["talk.w"];
    };
    const int status = run_reported(v, [&] { MAIN__(v, args); });
    ::unsetenv("DAVEZEV");
    platform = nullptr;
    return status;
}

// Makes the edits one after the other in one REPEAT session of the example, each once the
// simulation after the previous one has written its files, and compares the files written
// after each edit with those of a REPEAT session started on the files so edited: they are
// the same bit for bit (the fake clock gives both the same date and time). An edit of
// "talk.w" (another command than "t", which simulates nothing) is made together with the
// edit after it; a session started on the edited files starts on "r".
void expect_edits_as_fresh_sessions(const std::string& example, const std::vector<std::string>& args,
                                    const std::vector<Edit>& edits) {
    // The edits made at once, each group followed by a simulation.
    std::vector<std::vector<std::size_t>> steps(1);
    for (std::size_t j = 0; j < edits.size(); ++j) {
        steps.back().push_back(j);
        if (edits[j].file != "talk.w" && j + 1 < edits.size()) steps.emplace_back();
    }
    // Polls between edits: a change is read once it has stood for 10 polls.
    constexpr int kStep = 15;
    std::vector<Written> after_edit;
    std::vector<long> simulations;
    {
        testing::ScratchFolder dir;
        const std::set<std::string> inputs = copy_example(example);
        RepeatPlatform* p = nullptr;
        std::map<int, std::function<void()>> script;
        const int n = static_cast<int>(steps.size());
        for (int k = 0; k <= n; ++k) {
            script[2 + k * kStep] = [&, k] {
                if (k > 0) {
                    after_edit.push_back(written_files(inputs));
                    simulations.push_back(count_lines(p->console_lines(), kWaiting));
                }
                if (k == n) return;
                for (const std::size_t j : steps[static_cast<std::size_t>(k)]) {
                    replace_line(edits[j].file, edits[j].from, edits[j].to);
                    ++p->times[edits[j].file];
                }
            };
        }
        const int status = repeat_session(p, args, edits, 3 + n * kStep, script);
        ASSERT_EQ(status, 0);
    }
    ASSERT_EQ(after_edit.size(), steps.size());
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const Edit& e = edits[steps[k].back()];
        SCOPED_TRACE("after the edit of " + e.what + " in " + e.file);
        // The first simulation and one after each edit so far.
        EXPECT_EQ(simulations[k], static_cast<long>(k) + 2);
        testing::ScratchFolder dir;
        const std::set<std::string> inputs = copy_example(example);
        for (std::size_t i = 0; i <= k; ++i) {
            for (const std::size_t j : steps[i]) {
                if (edits[j].file != "talk.w") replace_line(edits[j].file, edits[j].from, edits[j].to);
            }
        }
        RepeatPlatform* p = nullptr;
        ASSERT_EQ(repeat_session(p, args, edits, 1, {}), 0);
        const Written fresh = written_files(inputs);
        const Written& repeated = after_edit[k];
        std::vector<std::string> names_fresh, names_repeated;
        for (const auto& [name, text] : fresh) names_fresh.push_back(name);
        for (const auto& [name, text] : repeated) names_repeated.push_back(name);
        ASSERT_EQ(names_repeated, names_fresh);
        for (const auto& [name, text] : fresh) {
            const std::string& r = repeated.at(name);
            EXPECT_TRUE(r == text) << name << " differs, first at " << first_difference(r, text);
        }
    }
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
        replace_line("rbs160.geo", edit[0].from, edit[0].to);
        ++p->times["rbs160.geo"];
    }}});
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(fs::exists("talk.w"));
    const std::string log = testing::read_text("aus01.log");
    EXPECT_NE(log.find("Error in the keyword section (file rbs160.geo, line 11)"), std::string::npos) << log;
}

}  // namespace
}  // namespace vlk
