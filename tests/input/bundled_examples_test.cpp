// The bundled example batches are read as a run reads them: run options, batch file,
// sample sizing, structure, every geometry file (header, keyword section, stopping
// options), the measured spectrum and the profile, without a message about the input
// beyond the one the measuring-time check gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/batch_file.h"
#include "control/command_line.h"
#include "control/fundamental.h"
#include "input/structure_init.h"
#include "datamodel/alloc_blocks.h"
#include "datamodel/batch_tables.h"
#include "control/sample_sizing.h"
#include "input/geometry_header.h"
#include "input/geometry_keywords.h"
#include "input/measured_spectra.h"
#include "input/profile_file.h"
#include "input/stopping_options.h"
#include "input/text_file.h"
#include "elements/element_table.h"
#include "support/bundled_example.h"
#include "support/example_reading.h"
#include "support/sample_setup.h"
#include "toolbox/format.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

struct Example {
    const char* folder;
    int ngeom;
    int nels;      // Au, Si, O
    int nelstot_final;
    int channels;  // the measured spectrum (layout 12): its lines
    float total;
    float realtime;  // the counts of its first line
};

TEST(BundledExamples, EveryInputFileIsReadWithoutAMessage) {
    const Example examples[] = {{"rbs", 1, 3, 3, 8192, 342008, 1091}, {"ebs", 1, 3, 3, 2048, 1032451, 0}};
    for (const Example& ex : examples) {
        SCOPED_TRACE(ex.folder);
        testing::BundledExample bundled(ex.folder);
        Vlkcom& v = bundled.v;
        testing::FakePlatform* console = bundled.console;
        EXPECT_EQ(v.sizing.ngeom(1), ex.ngeom);
        EXPECT_EQ(v.sizing.nels, ex.nels);
        EXPECT_EQ(v.sizing.nelstot_final, ex.nelstot_final);
        const std::size_t after_sizing = console->console_lines().size();

        // What the per-sample initialisation reads before the simulation.
        testing::read_example_inputs(v);
        EXPECT_EQ(v.sizing.nmols, 3);

        const auto lines = console->console_lines();
        const std::vector<std::string> reading(lines.begin() + static_cast<long>(after_sizing), lines.end());
        std::vector<std::string> expected;
        // The EBS spectrum's first line is channel 0 with no counts: no real time.
        if (ex.realtime == 0) {
            expected.push_back(" File " + fmt::pad(v.geometry_setup.data_file(1), 30) +
                               " has a problem with real/livetime");
        }
        expected.push_back(" Reading initial/simulated depth profile from vlk.prf");
        EXPECT_EQ(reading, expected);
        EXPECT_EQ(v.geometry_setup.nch(1), ex.channels);
        float total = 0;
        for (int j = 1; j <= ex.channels; ++j) total += v.spectrum_set.data(j, 1);
        EXPECT_FLOAT_EQ(total, ex.total);
        EXPECT_FLOAT_EQ(v.pileup_setup.realtime(1), ex.realtime);
        EXPECT_EQ(v.sample.nlay, 3);
        EXPECT_FLOAT_EQ(v.geo_params.exp_par(exp_slot::kScatteringAngle, 1), 160.0f);
        EXPECT_TRUE(v.geometry_setup.is_rbs(1));
        if (std::string(ex.folder) == "ebs") {
            EXPECT_TRUE(v.detector_setup.dead_on(1));
            EXPECT_FLOAT_EQ(v.detector_setup.thdead(1), 150.0f);
            int oxygen = 0;
            for (int i = 1; i <= v.sizing.nels; ++i)
                if (v.sample_element.z2(i) == 8) oxygen = i;
            ASSERT_GT(oxygen, 0);
            EXPECT_EQ(v.xsec_table.nonrut_file(oxygen, 1, 1), "sigmacalc_16O_alpha_alpha_16O_160deg.r33");
        }
        DEALLOC_VARS(v);
        DEALLOC_VARS_SPEC(v);
    }
}

}  // namespace
}  // namespace vlk
