// REPEAT sessions of a bundled example run in the test's process with a fake clock: the
// watched files' times by name, a script of edits by poll, and the comparison of the files
// written after each edit with those of a session started on the edited files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "control/main_program.h"
#include "support/fake_platform.h"
#include "support/file_edit.h"
#include "support/sample_setup.h"
#include "support/scratch_dir.h"

namespace vlk::testing {

// File times by name for the watched files (the others keep their real times); every 50 ms
// poll runs the script of its number.
class RepeatPlatform : public FakePlatform {
public:
    std::map<std::string, std::int64_t> times;
    std::map<int, std::function<void()>> script;
    int polls = 0;

    std::optional<std::int64_t> last_write_time(const std::filesystem::path& p) override {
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

// Copies the files of a bundled example into the current folder; returns their names.
inline std::set<std::string> copy_example(const std::string& example) {
    std::set<std::string> inputs;
    for (const auto& f : std::filesystem::directory_iterator(std::filesystem::path(VLK_SOURCE_DIR) / "examples" / example)) {
        std::filesystem::copy(f.path(), std::filesystem::current_path() / f.path().filename());
        inputs.insert(f.path().filename().string());
    }
    return inputs;
}

inline long count_lines(const std::vector<std::string>& lines, const std::string& text) {
    return std::count(lines.begin(), lines.end(), text);
}

inline const std::string kWaiting = " ...waiting for PRF, GEO or SPC file to change or one day...";

// An edit of one input file of an example: the first `from` in it becomes `to`.
struct Edit {
    std::string what;
    std::string file;
    std::string from;
    std::string to;
};

// The files a session wrote in the current folder, by name: all but the inputs, the
// sample's log (which follows the whole session) and the handshake files.
using Written = std::map<std::string, std::string>;

inline Written written_files(const std::set<std::string>& inputs) {
    Written w;
    for (const auto& f : std::filesystem::directory_iterator(std::filesystem::current_path())) {
        const std::string name = f.path().filename().string();
        if (inputs.count(name) != 0 || f.path().extension() == ".log" || name.rfind("talk.", 0) == 0) continue;
        w[name] = read_text(f.path());
    }
    return w;
}

// The names of the files in the current folder.
inline std::set<std::string> folder_names() {
    std::set<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(std::filesystem::current_path())) {
        names.insert(f.path().filename().string());
    }
    return names;
}

// The first line in which two texts differ, for the failure message.
inline std::string first_difference(const std::string& a, const std::string& b) {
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

// A REPEAT session of the example in the current folder (batch command line `args`): its
// watched files on a fake clock, ended by "t" at poll `end_poll`; the script runs at its
// polls. The console is kept in `console` when given.
inline int repeat_session(RepeatPlatform*& platform, const std::vector<std::string>& args,
                          const std::vector<Edit>& edits, int end_poll,
                          const std::map<int, std::function<void()>>& script, std::string* console = nullptr) {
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
    if (console) *console = p.console;
    platform = nullptr;
    return status;
}

// A REPEAT session of the example in which `edit` is made at the second poll ends (status 1,
// "talk.w" gone), as a session started on the edited files ends; the console of each holds
// `message`.
inline void expect_edit_ends_as_fresh_session(const std::string& example, const std::vector<std::string>& args,
                                              const Edit& edit, const std::string& message) {
    std::string repeated, fresh;
    {
        ScratchFolder dir;
        copy_example(example);
        RepeatPlatform* p = nullptr;
        const int status = repeat_session(p, args, {edit}, 40, {{2, [&] {
            replace_in(edit.file, edit.from, edit.to);
            ++p->times[edit.file];
        }}}, &repeated);
        EXPECT_EQ(status, 1) << repeated;
        EXPECT_FALSE(std::filesystem::exists("talk.w"));
    }
    {
        ScratchFolder dir;
        copy_example(example);
        replace_in(edit.file, edit.from, edit.to);
        RepeatPlatform* p = nullptr;
        EXPECT_EQ(repeat_session(p, args, {}, 40, {}, &fresh), 1);
    }
    EXPECT_NE(fresh.find(message), std::string::npos) << fresh;
    EXPECT_NE(repeated.find(message), std::string::npos) << repeated;
}

// Makes the edits one after the other in one REPEAT session of the example, each once the
// simulation after the previous one has written its files, and compares the files written
// after each edit with those of a REPEAT session started on the files so edited: they are
// the same bit for bit (the fake clock gives both the same date and time). An edit of
// "talk.w" (another command than "t", which simulates nothing) is made together with the
// edit after it; a session started on the edited files starts on "r". `prepare`, when
// given, adds files to the example's copy before either session starts; with no example
// named, it writes all the input files.
inline void expect_edits_as_fresh_sessions(const std::string& example, const std::vector<std::string>& args,
                                           const std::vector<Edit>& edits,
                                           const std::function<void()>& prepare = {}) {
    const auto start_example = [&] {
        if (!example.empty()) copy_example(example);
        if (prepare) prepare();
        return folder_names();
    };
    // The edits made at once, each group followed by a simulation.
    std::vector<std::vector<std::size_t>> steps(1);
    for (std::size_t j = 0; j < edits.size(); ++j) {
        steps.back().push_back(j);
        if (edits[j].file != "talk.w" && j + 1 < edits.size()) steps.emplace_back();
    }
    // Polls between edits: a change is read once it has stood for 10 polls.
    constexpr int kStep = 15;
    // What the folder held before each edit and after the simulation of the last one.
    std::vector<Written> snapshots;
    std::vector<long> simulations;
    {
        ScratchFolder dir;
        const std::set<std::string> inputs = start_example();
        RepeatPlatform* p = nullptr;
        std::map<int, std::function<void()>> script;
        const int n = static_cast<int>(steps.size());
        for (int k = 0; k <= n; ++k) {
            script[2 + k * kStep] = [&, k] {
                snapshots.push_back(written_files(inputs));
                if (k > 0) simulations.push_back(count_lines(p->console_lines(), kWaiting));
                if (k == n) return;
                for (const std::size_t j : steps[static_cast<std::size_t>(k)]) {
                    replace_in(edits[j].file, edits[j].from, edits[j].to);
                    ++p->times[edits[j].file];
                }
            };
        }
        std::string console;
        const int status = repeat_session(p, args, edits, 3 + n * kStep, script, &console);
        ASSERT_EQ(status, 0) << console;
    }
    ASSERT_EQ(snapshots.size(), steps.size() + 1);
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const Edit& e = edits[steps[k].back()];
        SCOPED_TRACE("after the edit of " + e.what + " in " + e.file);
        // The first simulation and one after each edit so far.
        EXPECT_EQ(simulations[k], static_cast<long>(k) + 2);
        ScratchFolder dir;
        const std::set<std::string> inputs = start_example();
        for (std::size_t i = 0; i <= k; ++i) {
            for (const std::size_t j : steps[i]) {
                if (edits[j].file != "talk.w") replace_in(edits[j].file, edits[j].from, edits[j].to);
            }
        }
        RepeatPlatform* p = nullptr;
        ASSERT_EQ(repeat_session(p, args, edits, 1, {}), 0);
        const Written fresh = written_files(inputs);
        const Written& before = snapshots[k];
        const Written& repeated = snapshots[k + 1];
        for (const auto& [name, text] : fresh) {
            const auto r = repeated.find(name);
            if (r == repeated.end()) {
                ADD_FAILURE() << name << " not written";
                continue;
            }
            EXPECT_TRUE(r->second == text) << name << " differs, first at " << first_difference(r->second, text);
        }
        // A file the fresh session does not write (a spectrum the edit removed, a file of
        // another technique) is one an earlier simulation left, not written again.
        for (const auto& [name, text] : repeated) {
            if (fresh.count(name) != 0) continue;
            const auto b = before.find(name);
            EXPECT_TRUE(b != before.end() && b->second == text) << name << " written, a fresh session writes no such file";
        }
    }
}

}  // namespace vlk::testing
