/*
 * Checks how a text file is opened and read line by line, and how its messages name the place
 * reached.
 */
#include "input/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/run_stop.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

TEST(TextFile, ReadsLinesSkipsCommentsAndNamesItsPlace) {
    const testing::ScratchDir scratch("text_file");
    const fs::path& dir = scratch.path();
    std::ofstream(dir / "rbs.geo", std::ios::binary)
        << "0\r\n\\ a comment\r\n1 100\r\n" << std::string(140, 'x') << "\n";
    auto f = TextFile::open((dir / "RBS.GEO").string());
    ASSERT_NE(f, nullptr);  // found under its lower-case name
    Vlkcom v;
    ASSERT_TRUE(f->read_line(v, true));
    EXPECT_EQ(v.input.input_line, "0");
    ASSERT_TRUE(f->read_line(v, true));
    EXPECT_EQ(v.input.input_line, "1 100");
    // The skipped comment line is counted, so messages give the line an editor shows.
    EXPECT_EQ(f->line_number(), 3);
    ASSERT_TRUE(f->read_line(v, true));
    // The 140 characters are cut to the 132 an input line holds.
    EXPECT_EQ(v.input.input_line.size(), 132u);
    EXPECT_FALSE(f->read_line(v, true));
    try {
        f->fail("Something wrong");
        FAIL();
    } catch (const RunStop& e) {
        // Trying to read past the end leaves the number at the last line read.
        EXPECT_EQ(std::string(e.what()), "Something wrong (file " + (dir / "RBS.GEO").string() + ", line 4)");
    }
    EXPECT_EQ(TextFile::open((dir / "none.geo").string()), nullptr);
    EXPECT_FALSE(fs::exists(dir / "none.geo"));
    EXPECT_EQ(TextFile::open(dir.string()), nullptr);
}

}  // namespace
}  // namespace vlk
