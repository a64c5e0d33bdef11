// The IDF document of the bundled example, from the state that the readers of its input
// files (measured spectrum included) and the angle set-up leave: the sample, its
// structure, its spectrum and the simulation part are there and the document parses as XML.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "datamodel/alloc_blocks.h"
#include "datamodel/batch_tables.h"
#include "datamodel/file_names.h"
#include "output/idf/idf_document.h"
#include "physics/kinematics.h"
#include "output/idf_support.h"
#include "support/bundled_example.h"
#include "support/example_reading.h"
#include "support/sample_setup.h"
#include "control/spectrum_selection.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

TEST(IdfBundledExample, DocumentCarriesSampleStructureSpectraAndSimulation) {
    for (const char* folder : {"rbs", "ebs"}) {
        SCOPED_TRACE(folder);
        testing::BundledExample ex(folder);
        Vlkcom& v = ex.v;
        const testing::ScratchFolder& here = ex.here;
        testing::read_example_inputs(v);
        NAMES(v);
        // The angles in radians, as the per-sample set-up leaves them.
        for (int g = 1; g <= v.sizing.ngeom(1); ++g) {
            select_spectrum(v, g);
            IANGLE_ONCE(v);
            // The charge times solid angle, as the sample's set-up makes it (no live time).
            v.pileup_setup.live_real(g) = 1.0f;
            v.geo_params.exp_par(exp_slot::kCharge, g) = v.batch_entry.carga(1, g) * v.detector_setup.omega(g);
        }

        WRITE_IDF(v);
        const fs::path doc_path = here.path() / "aus01.idf";
        ASSERT_TRUE(fs::exists(doc_path));
        EXPECT_TRUE(testing::well_formed(doc_path));
        const std::string doc = testing::read_text(doc_path);
        EXPECT_NE(doc.find("<description>ausio2si.str is the structure file"), std::string::npos);
        EXPECT_NE(doc.find("<nelements> 3</nelements>"), std::string::npos);
        EXPECT_NE(doc.find("<nlayers> 3</nlayers>"), std::string::npos);
        EXPECT_EQ(testing::count_of(doc, "<spectrum>"), 1);
        EXPECT_NE(doc.find("<scatteringangle units=\"degree\"> 0.1600000E+03</scatteringangle>"),
                  std::string::npos);
        EXPECT_NE(doc.find("<technique>RBS</technique>"), std::string::npos);
        EXPECT_NE(doc.find("<vlk:outputtype>fit</vlk:outputtype>"), std::string::npos);
        // The measured spectrum beside the (not yet simulated) fit, and its partial spectra.
        EXPECT_GT(v.geometry_setup.nch(1), 1000);
        EXPECT_EQ(testing::count_of(doc, "<dataentry>"), 2 * v.geometry_setup.nch(1));
        EXPECT_NE(doc.find("<vlk:filename>" + std::string(folder) + "160.geo</vlk:filename>"), std::string::npos);
        if (std::string(folder) == "ebs") {
            EXPECT_NE(doc.find("<filename>sigmacalc_16O_alpha_alpha_16O_160deg.r33</filename>"),
                      std::string::npos);
        }
        DEALLOC_VARS(v);
        DEALLOC_VARS_SPEC(v);
    }
}

}  // namespace
}  // namespace vlk
