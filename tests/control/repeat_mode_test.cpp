// REPEAT mode of the simulation-only run with a fake clock and fake file times: the loop
// re-reads what changed and ends on "t" in "talk.w" or after a day of polls.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "control/simulation_run.h"
#include "support/sample_setup.h"

namespace vlk {
namespace {

using testing::FakePlatform;
using testing::ScratchFolder;

// File times by name; sleeping counts polls and runs the script of the poll.
class WatchPlatform : public FakePlatform {
public:
    std::map<std::string, std::int64_t> times;
    std::map<int, std::function<void()>> script;  // poll number -> change
    int polls = 0;

    std::optional<std::int64_t> last_write_time(const std::filesystem::path& p) override {
        auto it = times.find(p.filename().string());
        if (it == times.end()) return std::nullopt;
        return it->second;
    }
    bool file_exists(const std::filesystem::path& p) override {
        return times.count(p.filename().string()) != 0;
    }
    void sleep_ms(int ms) override {
        FakePlatform::sleep_ms(ms);
        ++polls;
        auto it = script.find(polls);
        if (it != script.end()) it->second();
    }
};

struct RepeatState {
    ScratchFolder dir;
    WatchPlatform* p = nullptr;
    std::unique_ptr<Vlkcom> state;
    Vlkcom& v;

    RepeatState() : state(make()), v(*state) {
        testing::size_sample(v, {1, 1, 1, 1}, true, true);
        v.run_options.batch_file = "ab.spc";
        v.batch_entry.geo_file.allocate("geo_file", 1, 1);
        v.batch_entry.geo_file(1, 1) = "ab.geo";
        v.sample_molecule.molname(1) = "Si";
        std::ofstream("vlk.prf") << "1\n250 100\n";
        std::ofstream("talk.w") << "r\n";
        p->times = {{"talk.w", 1}, {"vlk.prf", 1}, {"ab.geo", 1}, {"ab.spc", 1}};
    }
    std::unique_ptr<Vlkcom> make() {
        auto f = std::make_unique<WatchPlatform>();
        p = f.get();
        return std::make_unique<Vlkcom>(std::move(f));
    }
    void write_talk(const char* c) {
        std::ofstream("talk.w", std::ios::trunc) << c << "\n";
        ++p->times["talk.w"];
    }
};

TEST(RepeatMode, ProfileChangeIsReadAndSimulatedThenTEnds) {
    RepeatState s;
    RepeatWatch w;
    record_repeat_times(s.v, w);
    // poll 3: another command character only updates the time; poll 5: the profile changes
    s.p->script[3] = [&] { s.write_talk("x"); };
    s.p->script[5] = [&] {
        std::ofstream("vlk.prf", std::ios::trunc) << "1\n400 100\n";
        ++s.p->times["vlk.prf"];
    };
    EXPECT_TRUE(wait_for_change(s.v, w));
    // Read once it has stood unchanged for half a second (10 polls).
    EXPECT_EQ(s.p->polls, 15);
    EXPECT_FLOAT_EQ(s.v.sample_layer.thick(1), 400.0f);
    const auto lines = s.p->console_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), " ...PRF file changed, perform new simulation"),
              lines.end());

    s.p->script[18] = [&] { s.write_talk("t"); };
    EXPECT_FALSE(wait_for_change(s.v, w));
    EXPECT_EQ(s.p->polls, 18);
    EXPECT_EQ(s.v.run_options.talk_char, 't');
    EXPECT_EQ(s.p->console_lines().back(), " ...repeat terminated by user, exit");
}

// An editor that saves in two steps writes the profile empty and fills it 0.3 s later: the
// profile is read once, filled (an empty one ended the run with a read error).
TEST(RepeatMode, ProfileSavedInTwoStepsIsReadOnceFilled) {
    RepeatState s;
    RepeatWatch w;
    record_repeat_times(s.v, w);
    s.p->script[5] = [&] {
        std::ofstream("vlk.prf", std::ios::trunc).flush();
        ++s.p->times["vlk.prf"];
    };
    s.p->script[11] = [&] {
        std::ofstream("vlk.prf", std::ios::trunc) << "1\n400 100\n";
        ++s.p->times["vlk.prf"];
    };
    EXPECT_TRUE(wait_for_change(s.v, w));
    EXPECT_EQ(s.p->polls, 21);
    EXPECT_FLOAT_EQ(s.v.sample_layer.thick(1), 400.0f);
}

// A profile that cannot be read is named, the old one is kept and nothing is simulated; the
// run keeps watching and simulates once the file is mended.
TEST(RepeatMode, UnreadableProfileIsNamedAndTheRunKeepsWatching) {
    RepeatState s;
    s.v.sample.nlay = 1;
    s.v.sample_layer.thick(1) = 250;
    RepeatWatch w;
    record_repeat_times(s.v, w);
    s.p->script[5] = [&] {
        std::ofstream("vlk.prf", std::ios::trunc) << "1\nabc 100\n";
        ++s.p->times["vlk.prf"];
    };
    s.p->script[40] = [&] {
        std::ofstream("vlk.prf", std::ios::trunc) << "1\n400 100\n";
        ++s.p->times["vlk.prf"];
    };
    bool again = false;
    ASSERT_NO_THROW(again = wait_for_change(s.v, w));
    EXPECT_TRUE(again);
    EXPECT_EQ(s.p->polls, 50);
    EXPECT_FLOAT_EQ(s.v.sample_layer.thick(1), 400.0f);
    const auto lines = s.p->console_lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), " ...PRF file could not be read: waiting for it to change again"),
              lines.end());
}

TEST(RepeatMode, NoChangeForADayEnds) {
    RepeatState s;
    RepeatWatch w;
    record_repeat_times(s.v, w);
    EXPECT_FALSE(wait_for_change(s.v, w));
    EXPECT_EQ(s.p->polls, 864000);
    EXPECT_EQ(s.p->console_lines().back(), " ...one day passed, exit");
}

TEST(RepeatMode, TalkFileGoneEndsTheSample) {
    RepeatState s;
    RepeatWatch w;
    record_repeat_times(s.v, w);
    s.p->script[2] = [&] { s.p->times.erase("talk.w"); };
    EXPECT_FALSE(wait_for_change(s.v, w));
    EXPECT_EQ(s.p->polls, 2);
}

TEST(RepeatMode, TalkCharacterReadFromTheFirstColumn) {
    ScratchFolder dir;
    EXPECT_EQ(read_talk_char(), '0');
    std::ofstream("talk.w") << "r\n";
    EXPECT_EQ(read_talk_char(), 'r');
}

}  // namespace
}  // namespace vlk
