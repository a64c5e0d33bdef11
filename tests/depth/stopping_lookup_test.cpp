// The inclusion stopping lookups outside their table: they read the evaluation's records as
// const and answer the surface value, and the index goes into the notes the caller hands
// in, one diagnostic file for each side of the table.
#include "depth/stopping_lookup.h"

#include <gtest/gtest.h>

#include "datamodel/simulation_notes.h"
#include "support/fake_platform.h"
#include "support/sample_setup.h"

namespace vlk {
namespace {

TEST(InclusionStopping, IndexOutsideTheTableAnswersTheSurfaceValueAndIsNoted) {
    testing::ScratchFolder here;
    testing::FakePlatform console;
    Vlkcom state;
    state.isample = 2;
    const Vlkcom& v = state;
    SimulationNotes notes;
    EXPECT_EQ(SE_SPHERE(v, notes, 1, -3, 4, 1), 1e-6f);
    EXPECT_EQ(SE_NONSPHERE(v, notes, 3, 1001, 5, 2), 1e-6f);
    write_notes(console, notes);
    EXPECT_EQ(console.console, "");
    // Sample, spectrum, index, depth point and leg, list-directed (twelve columns each).
    EXPECT_EQ(testing::read_text(here.path() / "elt0"),
              "           2           1          -3           4           1\n");
    EXPECT_EQ(testing::read_text(here.path() / "egt1000"),
              "           2           3        1001           5           2\n");
}

}  // namespace
}  // namespace vlk
