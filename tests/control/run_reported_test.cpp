// How a run ends: every stop reaches the sample's log and the console once; a bug is told
// apart from bad input by its message and its exit status.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "control/main_program.h"
#include "control/run_options_support.h"

namespace vlk {
namespace {

using testing::RunFolder;

// The log is closed before it is read, so that buffered text is in the file. Call it after the run
// has ended, as nothing more can be logged afterwards.
std::string log_text(RunFolder& f) {
    f.v.platform->close_log();
    std::ifstream in(f.dir / "sample.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(RunReported, EveryStopReachesTheLogAndTheConsoleOnce) {
    struct Case {
        const char* what;
        // A plain function pointer: the bodies cannot capture and get the state as their argument.
        void (*body)(Vlkcom&);
        int status;
        std::string text;  // written to the log and the console
    };
    const Case cases[] = {
        {"stop thrown without the platform", [](Vlkcom&) { fatal(" Bad line"); }, 1, " Bad line\n"},
        {"stop reported where it was thrown",
         [](Vlkcom& v) {
             // Goes to the log alone. The console must start with the stop text, so an echo of
             // this line would fail the check at position 0, while the log is searched at any
             // position.
             v.platform->log_write(" before");
             fatal(*v.platform, " Bad file");
         },
         1, " Bad file\n"},
        {"normal end", [](Vlkcom&) { normal_stop(" Done"); }, 0, " Done\n"},
        {"stop without a message", [](Vlkcom&) { fatal(""); }, 1, ""},
        {"index out of bounds (a bug)", [](Vlkcom&) { throw std::out_of_range("array a: index 3"); }, 2,
         "vlk: internal error: array a: index 3\n"},
        {"invalid argument (a bug)", [](Vlkcom&) { throw std::invalid_argument("edit descriptor"); }, 2,
         "vlk: internal error: edit descriptor\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunFolder f("run_reported");
        f.v.platform->open_log(f.dir / "sample.log");
        EXPECT_EQ(run_reported(f.v, [&] { c.body(f.v); }), c.status);
        const std::string log = log_text(f);
        const std::string console = f.platform->console;
        EXPECT_EQ(console.find(c.text), 0u) << console;
        EXPECT_NE(log.find(c.text), std::string::npos) << log;
        // An empty text is found at 0 by find and at the end by rfind, so comparing the two would
        // fail on any nonempty output.
        if (!c.text.empty()) {
            EXPECT_EQ(log.find(c.text), log.rfind(c.text)) << log;  // once
            EXPECT_EQ(console.find(c.text), console.rfind(c.text)) << console;
        }
    }
}

TEST(RunReported, WithoutALogTheStopGoesToTheConsole) {
    RunFolder f("run_reported");
    // No log was opened, and the whole console text is compared, so a second copy would fail.
    EXPECT_EQ(run_reported(f.v, [] { fatal(" No log yet"); }), 1);
    EXPECT_EQ(f.platform->console, " No log yet\n");
}

}  // namespace
}  // namespace vlk
