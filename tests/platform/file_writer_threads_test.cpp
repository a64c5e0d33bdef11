// Files written by a thread of their own (platform/file_writer.h). Run under ThreadSanitizer
// in CI (the file's name puts it there).
#include "platform/file_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/run_stop.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

bool no_temporary_left(const fs::path& dir) {
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".tmp") return false;
    return true;
}

// Texts handed over quickly, two files in turn and one of them many times: each file ends
// with its last text, whole, and nothing is left under a temporary name; the writer is
// empty after finish() and the thread takes new files.
TEST(FileWriterThreads, FilesEndWithTheirLastTextInOrder) {
    testing::ScratchDir dir("file_writer");
    const fs::path a = dir.path() / "a.dat", b = dir.path() / "b.dat";
    FileWriter writer;
    for (int n = 1; n <= 300; ++n) {
        writer.write(a, "Cannot write ", std::string(static_cast<std::size_t>(n) * 97, 'a') + std::to_string(n) + "\n");
        if (n % 7 == 0) writer.write(b, "Cannot write ", "b" + std::to_string(n) + "\n");
    }
    writer.finish();
    EXPECT_EQ(testing::read_text(a), std::string(300 * 97, 'a') + "300\n");
    EXPECT_EQ(testing::read_text(b), "b294\n");
    EXPECT_TRUE(no_temporary_left(dir.path()));
    writer.write(b, "Cannot write ", "again\n");
    writer.finish();
    EXPECT_EQ(testing::read_text(b), "again\n");
}

// A file that cannot be written (its folder is missing): the failure, with its message and
// the path, is handed to the caller once, at its next hand-over or at finish(); the files
// before it are written, those after it are not, and the writer is usable afterwards.
TEST(FileWriterThreads, FailedWriteStopsTheRunOnceAndDropsTheFilesAfterIt) {
    testing::ScratchDir dir("file_writer_fail");
    const fs::path before = dir.path() / "before.dat", after = dir.path() / "after.dat";
    const fs::path bad = dir.path() / "missing" / "r.dat";
    FileWriter writer;
    writer.write(before, "Cannot write the result file ", "first\n");
    writer.write(bad, "Cannot write the result file ", "lost\n");
    std::optional<std::string> stopped;
    try {
        writer.write(after, "Cannot write the result file ", "after\n");
    } catch (const RunStop& stop) {
        stopped = stop.what();
    }
    try {
        writer.finish();
    } catch (const RunStop& stop) {
        EXPECT_FALSE(stopped) << "the failure came twice";
        stopped = stop.what();
    }
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->rfind("Cannot write the result file ", 0), 0u) << *stopped;
    EXPECT_NE(stopped->find(bad.string()), std::string::npos) << *stopped;
    EXPECT_EQ(testing::read_text(before), "first\n");
    EXPECT_FALSE(fs::exists(after));
    EXPECT_TRUE(no_temporary_left(dir.path()));
    writer.write(after, "Cannot write the result file ", "later\n");
    EXPECT_NO_THROW(writer.finish());
    EXPECT_EQ(testing::read_text(after), "later\n");
}

// A writer ended before finish() (its caller stopped) writes what was handed over first.
TEST(FileWriterThreads, DestructionWritesWhatWasHandedOver) {
    testing::ScratchDir dir("file_writer_end");
    {
        FileWriter writer;
        for (int n = 0; n < 50; ++n)
            writer.write(dir.path() / ("f" + std::to_string(n) + ".dat"), "Cannot write ", std::string(4000, 'x'));
    }
    for (int n = 0; n < 50; ++n) EXPECT_EQ(testing::read_text(dir.path() / ("f" + std::to_string(n) + ".dat")).size(), 4000u);
    EXPECT_TRUE(no_temporary_left(dir.path()));
    // An idle writer ends at once.
    FileWriter idle;
}

}  // namespace
}  // namespace vlk
