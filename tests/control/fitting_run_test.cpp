// The fitting run's echo of a sample's batch entries with their links.
#include <gtest/gtest.h>

#include <string>

#include "control/fitting_run.h"

namespace vlk {
namespace {

TEST(FittingRun, EntryEchoShowsTheLinkInTheBatchNotation) {
    Vlkcom v;
    BatchEntry& b = v.batch_entry;
    b.entry_name.allocate("entry_name", 1, 6);
    b.link1.allocate("link1", 1, 6);
    b.link2.allocate("link2", 1, 6);
    b.link3.allocate("link3", 1, 6);
    struct Case {
        int l1, l2, l3;
        const char* tail;
    };
    // The bracket shape tells which links are set: link1 with link2 gives ( ), all three < >,
    // link2 alone [ ], link3 alone { }, and none leaves no tail; the number is right-aligned in
    // three columns.
    const Case cases[] = {
        {2, 2, 0, " (  2)"}, {4, 4, 4, " <  4>"}, {0, 3, 0, " [  3]"},
        {0, 0, 2, " {  2}"}, {0, 0, 0, ""},
    };
    // The five cases take entries 2 to 6, the last being the upper bound allocated above, so a
    // further case needs larger arrays.
    int e = 2;
    for (const Case& c : cases) {
        b.entry_name(1, e) = "b.dat";
        b.link1(1, e) = c.l1;
        b.link2(1, e) = c.l2;
        b.link3(1, e) = c.l3;
        EXPECT_EQ(entry_echo_line(v, 1, e), std::string(35, ' ') + "b.dat" + std::string(35, ' ') + c.tail);
        ++e;
    }
}

}  // namespace
}  // namespace vlk
