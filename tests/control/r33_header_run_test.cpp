// Whole runs of the resonance-profiling example with its R33 table's header missing a line
// that an R33 table of the cross section against energy needs: the run ends saying which
// line is missing and naming the geometry line that gave the file, instead of reading the
// file as a two-column table and stopping at its first header line, or calling the file R33
// before saying it cannot be.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/example_run.h"
#include "support/file_edit.h"

namespace vlk {
namespace {

TEST(R33HeaderRuns, AMissingHeaderLineIsNamedWithTheGeometryLine) {
    struct Row {
        const char* from;
        const char* to;
        std::string said;
        std::string unsaid = "is not a number";
    };
    const std::string file = "The cross-section file al27pg_model.r33 has the header of an R33 file but no ";
    const std::vector<Row> rows = {
        {"Theta:      0.00\n", "",
         file + "\"Theta:\" line: vlk reads R33 tables of the cross section against energy at one detector angle; "
                "add the line \"Theta: <angle in degrees>\" of the measurement before \"Data:\" (file nrp.geo, "
                "line 10 names it for Al)"},
        {"Data:", "Points:", file + "\"Data:\" (or \"Nvalues:\") line"},
        // Without one of the eight lines every R33 file has, the file is no R33 file, and its
        // header is no table: one message, which does not first call it R33.
        {"Comment: ", "",
         " keyword comment:      not found in file al27pg_model.r33" + std::string(24, ' ') +
             " so it cant be R33 (file nrp.geo, line 10 names it for Al): its other header lines are those of an "
             "R33 file",
         "File seems to be R33"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.from);
        const testing::ExampleFolder example("nrp");
        testing::replace_in(example.path() / "al27pg_model.r33", row.from, row.to);
        const auto r = example.run({"al27pg", "0", "0", "1", "0", "0", "0"});
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.output.find(row.said), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("is not a number"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find(row.unsaid), std::string::npos) << r.output;
    }
}

}  // namespace
}  // namespace vlk
