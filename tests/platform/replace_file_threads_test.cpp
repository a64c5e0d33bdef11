// Files written whole from several threads at once. Run under ThreadSanitizer in CI (the
// file's name puts it there).
#include "platform/replace_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_dir.h"

namespace vlk {
namespace {

// Four threads write one file over and over, each its own text (long enough that a write
// takes a while): every write succeeds, the file always holds one writer's whole text, and
// no temporary is left. Two writers sharing the temporary would truncate each other's text
// or rename it away under the other, whose rename then fails and ends the run.
TEST(ReplaceFileThreads, WritersOfOneFileTakeTurns) {
    constexpr int kWriters = 4, kWrites = 150;
    testing::ScratchDir dir("replace_threads");
    const std::filesystem::path file = dir.path() / "e.dat";
    const auto text_of = [](int k) { return std::string(20000, static_cast<char>('a' + k)); };
    std::atomic<int> failures = 0, torn = 0;
    std::vector<std::thread> writers;
    for (int k = 0; k < kWriters; ++k) {
        writers.emplace_back([&, k] {
            const std::string text = text_of(k);
            for (int n = 0; n < kWrites; ++n) {
                try {
                    replace_file(file, "Could not write the diagnostic file ", [&](std::ostream& out) {
                        for (std::size_t i = 0; i < text.size(); i += 1000) out.write(text.data() + i, 1000).flush();
                    });
                } catch (const RunStop&) {
                    ++failures;
                }
                const std::string now = testing::read_text(file);
                bool whole = false;
                for (int w = 0; w < kWriters; ++w) whole = whole || now == text_of(w);
                if (!whole) ++torn;
            }
        });
    }
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
}

}  // namespace
}  // namespace vlk
