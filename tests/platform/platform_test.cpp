/*
 * Checks the layer between the program and the system: messages, files, child programs,
 * environment, clock and thread count, and the exception that ends a run. Most checks use a real
 * Platform on a scratch folder; the message test uses a FakePlatform, which keeps the console text
 * in a string. Environment variables and the CPU affinity outlive a test, so the tests that change
 * them also undo the change.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/run_stop.h"
#include "platform/thread_count.h"
#include "support/fake_platform.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

class TempDir : public testing::ScratchDir {
public:
    TempDir() : ScratchDir("platform") {}
};

TEST(Platform, MessageGoesToTheLogFirstThenTheConsole) {
    TempDir dir;
    testing::FakePlatform p;
    p.message("before the log");  // no log open: console only
    p.open_log(dir.path() / "sample.log");
    p.message("Layer 1 corrected to 100");
    // Closed before it is read back, so the result does not depend on buffered text.
    p.close_log();
    std::ifstream log(dir.path() / "sample.log");
    std::string line;
    ASSERT_TRUE(std::getline(log, line));
    EXPECT_EQ(line, "Layer 1 corrected to 100");
    // The message sent before the log was opened must not turn up in it later.
    EXPECT_FALSE(std::getline(log, line));
    EXPECT_EQ(p.console, "before the log\nLayer 1 corrected to 100\n");
}

TEST(Platform, FilesExistRemoveAndLastWriteTime) {
    TempDir dir;
    Platform p;
    const fs::path f = dir.path() / "talk.n";
    EXPECT_FALSE(p.file_exists(f));
    EXPECT_FALSE(p.last_write_time(f).has_value());
    EXPECT_TRUE(p.remove_file(f));  // nothing to remove is not a failure
    std::ofstream(f) << "x\n";
    EXPECT_TRUE(p.file_exists(f));
    const auto t1 = p.last_write_time(f);
    ASSERT_TRUE(t1.has_value());
    // A file written now carries the time of day: nanoseconds since 1970, as the system
    // clock counts them (a negative or far-off value would read as "unknown").
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    // The tolerance is 60 s in nanoseconds; a double near 1.7e18 is exact to 256 ns, so the
    // conversion does not matter.
    EXPECT_NEAR(static_cast<double>(*t1), static_cast<double>(now), 60e9);
    // The time is moved by hand, so the comparison needs no waiting and does not hang on how
    // finely the file system stores times.
    fs::last_write_time(f, fs::last_write_time(f) + std::chrono::seconds(5));
    EXPECT_GT(*p.last_write_time(f), *t1);
    EXPECT_TRUE(p.remove_file(f));
    EXPECT_FALSE(p.file_exists(f));
}

// With sh -c, the word after the script becomes its $0, so the script can write the last argument
// to arg.txt exactly as it arrived.
TEST(Platform, RunsAProgramFromAnArgumentVectorInAFolder) {
    TempDir dir;
    Platform p;
    // The argument is taken literally: no shell sees the ';' or the '$'.
    const int status = p.run_program(
        {"/bin/sh", "-c", "pwd > where.txt; printf '%s' \"$0\" > arg.txt", "a;b $HOME"},
        dir.path());
    EXPECT_EQ(status, 0);
    std::ifstream where(dir.path() / "where.txt");
    std::string line;
    std::getline(where, line);
    // Both sides are resolved, since pwd may print another path to the same folder when a symbolic
    // link is involved.
    EXPECT_EQ(fs::canonical(line), fs::canonical(dir.path()));
    std::ifstream arg(dir.path() / "arg.txt");
    std::getline(arg, line);
    EXPECT_EQ(line, "a;b $HOME");
    // The exit status comes back as the program gave it; one that cannot be started gives 127, as
    // in a shell.
    EXPECT_EQ(p.run_program({"/bin/sh", "-c", "exit 3"}, {}), 3);
    EXPECT_EQ(p.run_program({(dir.path() / "no-such-program").string()}, {}), 127);
}

TEST(Platform, EnvironmentAndClock) {
    Platform p;
    ::setenv("VLK_TEST_VARIABLE", "/opt/vlk/data", 1);
    EXPECT_EQ(p.getenv("VLK_TEST_VARIABLE").value_or(""), "/opt/vlk/data");
    ::unsetenv("VLK_TEST_VARIABLE");
    EXPECT_FALSE(p.getenv("VLK_TEST_VARIABLE").has_value());
    const LocalTime t = p.now();
    // Months count from 1, unlike tm_mon of the C library.
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    EXPECT_LE(t.millisecond, 999);
}

// With no VLK_THREADS the threads follow the cores the process may run on (as `nproc` counts
// them under taskset or a batch system's CPU set), not the machine's; VLK_THREADS still rules.
TEST(Platform, ThreadCountFollowsTheCpuAffinity) {
    const char* saved = ::getenv("VLK_THREADS");
    // Copied, because the pointer from getenv may no longer hold once the variable is changed.
    const std::string saved_text = saved ? saved : "";
    ::unsetenv("VLK_THREADS");
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> cores;
    // Takes up to two cores from those allowed now, as asking for others could fail; with a single
    // core only n = 1 is tried.
    for (int c = 0; c < CPU_SETSIZE && cores.size() < 2; ++c)
        if (CPU_ISSET(c, &all)) cores.push_back(c);
    Platform p;
    for (std::size_t n = 1; n <= cores.size(); ++n) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t i = 0; i < n; ++i) CPU_SET(cores[i], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(thread_count_setting(p), static_cast<int>(n));
        ::setenv("VLK_THREADS", "5", 1);
        // 5 is more than the one or two cores allowed here, so the variable is not cut down to
        // them.
        EXPECT_EQ(thread_count_setting(p), 5);
        ::unsetenv("VLK_THREADS");
    }
    // Gives back the full set, both for the count below and for later tests in this process.
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(thread_count_setting(p), CPU_COUNT(&all));
    if (saved) ::setenv("VLK_THREADS", saved_text.c_str(), 1);
}

TEST(RunStop, CarriesMessageAndStatus) {
    try {
        normal_stop("Simulated spectra in vlkF0101.DAT");
    } catch (const RunStop& s) {
        EXPECT_EQ(s.status(), 0);
        EXPECT_STREQ(s.what(), "Simulated spectra in vlkF0101.DAT");
    }
    // fatal throws the same type as normal_stop, so one handler catches both.
    EXPECT_THROW(fatal("x"), RunStop);
}

}  // namespace
}  // namespace vlk
