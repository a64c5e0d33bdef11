#include "platform/platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/run_stop.h"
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
    p.close_log();
    std::ifstream log(dir.path() / "sample.log");
    std::string line;
    ASSERT_TRUE(std::getline(log, line));
    EXPECT_EQ(line, "Layer 1 corrected to 100");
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
    EXPECT_NEAR(static_cast<double>(*t1), static_cast<double>(now), 60e9);
    fs::last_write_time(f, fs::last_write_time(f) + std::chrono::seconds(5));
    EXPECT_GT(*p.last_write_time(f), *t1);
    EXPECT_TRUE(p.remove_file(f));
    EXPECT_FALSE(p.file_exists(f));
}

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
    EXPECT_EQ(fs::canonical(line), fs::canonical(dir.path()));
    std::ifstream arg(dir.path() / "arg.txt");
    std::getline(arg, line);
    EXPECT_EQ(line, "a;b $HOME");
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
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    EXPECT_LE(t.millisecond, 999);
}

TEST(RunStop, CarriesMessageAndStatus) {
    try {
        normal_stop("Simulated spectra in vlkF0101.DAT");
    } catch (const RunStop& s) {
        EXPECT_EQ(s.status(), 0);
        EXPECT_STREQ(s.what(), "Simulated spectra in vlkF0101.DAT");
    }
    EXPECT_THROW(fatal("x"), RunStop);
}

}  // namespace
}  // namespace vlk
