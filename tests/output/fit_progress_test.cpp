// The progress lines of a fit: fixed widths of E8.3 and E9.4 without the mantissa's leading
// zero, on the console and in the sample's log.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "output/fit_progress.h"
#include "support/fake_platform.h"
#include "support/sample_setup.h"

namespace vlk {
namespace {

TEST(FitProgress, LinesKeepTheirFieldWidths) {
    struct Case {
        float t, x2, best;
        const char* line;
    };
    // T has 8 characters and three digits, X2 and Best 9 and four: 1234.6 gives .123E+04 and
    // .1235E+04. A minus sign does not fit, so the whole field turns into asterisks.
    for (const Case& c : {
             Case{2.5f, 13.0f, 12.0f, " T=.250E+01  X2=.1300E+02  Best=.1200E+02"},
             Case{1234.6f, 1234.6f, 0.0f, " T=.123E+04  X2=.1235E+04  Best=.0000E+00"},
             Case{1e-5f, 0.5f, 9.87654e12f, " T=.100E-04  X2=.5000E+00  Best=.9877E+13"},
             Case{-1.0f, -2.0f, 3.0f, " T=********  X2=*********  Best=.3000E+01"},
         }) {
        EXPECT_EQ(fit_progress_line(c.t, c.x2, c.best), c.line);
    }
    EXPECT_EQ(sweep_progress_line(1234.6f), " X2 = .1235E+04");
    EXPECT_EQ(sweep_progress_line(0.0f), " X2 = .0000E+00");
}

TEST(FitProgress, LinesGoToTheConsoleAndTheLog) {
    testing::ScratchFolder dir;
    auto fake = std::make_shared<testing::FakePlatform>();
    Vlkcom v(fake);
    // PRINTFIT gets T and X2 as arguments but reads the best value from the state, so it is set
    // before the call.
    v.fit_run.x2best = 12.0f;
    // The log is opened before the lines are printed and closed before it is read back, so that
    // the text is in the file by then.
    v.platform->open_log("ab01.log");
    PRINTFIT(v, 2.5f, 13.0f);
    PRINTOLD(v, 1234.6f);
    v.platform->close_log();
    const std::string a = " T=.250E+01  X2=.1300E+02  Best=.1200E+02";
    const std::string b = " X2 = .1235E+04";
    EXPECT_EQ(fake->console, a + "\n" + b + "\n");
    std::ifstream in("ab01.log");
    std::string l1, l2;
    std::getline(in, l1);
    std::getline(in, l2);
    EXPECT_EQ(l1, a);
    EXPECT_EQ(l2, b);
}

}  // namespace
}  // namespace vlk
