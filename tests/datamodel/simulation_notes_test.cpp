// The notes a simulation keeps for its caller: console texts come out in the order they were
// noted, each kind the way the platform writes it, a diagnostic file holds only its last
// note, and nothing is left to write twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "datamodel/simulation_notes.h"
#include "support/fake_platform.h"
#include "support/sample_setup.h"

namespace vlk {
namespace {


TEST(SimulationNotes, WrittenInOrderOnceWithTheLastTextOfEachFile) {
    testing::ScratchFolder here;
    testing::FakePlatform console;
    SimulationNotes notes;
    notes.prompt(" Done: ");
    notes.prompt(" 50.00%... ");
    notes.line(" ");
    notes.message("auxk 0: 1 2");
    notes.file("e.dat", "first\n");
    notes.file("elt0", "1 1 -3 2 1\n");
    notes.file("e.dat", "second\n");
    EXPECT_EQ(console.console, "");
    write_notes(console, notes);
    EXPECT_EQ(console.console, " Done:  50.00%...  \nauxk 0: 1 2\n");
    EXPECT_EQ(testing::read_text(here.path() / "e.dat"), "second\n");
    EXPECT_EQ(testing::read_text(here.path() / "elt0"), "1 1 -3 2 1\n");
    EXPECT_TRUE(notes.empty());
    write_notes(console, notes);
    EXPECT_EQ(console.console, " Done:  50.00%...  \nauxk 0: 1 2\n");
}

}  // namespace
}  // namespace vlk
