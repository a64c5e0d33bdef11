// REPEAT mode of the bundled RBS example, run in the test's process with a fake clock: a
// new beam energy in the geometry file is read and simulated, and the gold peak follows the
// kinematics and the Rutherford cross section; with the files' real times, nothing is
// simulated while no file changes and one simulation follows each kind of change.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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

void copy_rbs_example() {
    for (const auto& f : fs::directory_iterator(fs::path(VLK_SOURCE_DIR) / "examples" / "rbs")) {
        fs::copy(f.path(), fs::current_path() / f.path().filename());
    }
}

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

}  // namespace
}  // namespace vlk
