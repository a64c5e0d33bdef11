// The profile the results writer saves for a sample reads back unchanged, in every layer
// form (with inclusions, with a layer roughness and its fit flag, in a simulation-only run
// and in a fit), so that a later run starts from the profile this one ended with.
#include <gtest/gtest.h>

#include "input/profile_file.h"
#include "output/result_lines.h"
#include "output/sample_files.h"
#include "output/two_layer_sample.h"

namespace vlk {
namespace {

using testing::ScratchFolder;
using testing::TwoLayerSample;

TEST(ProfileReadBack, EveryLayerFormReadsBackAsWritten) {
    struct Case {
        const char* what;
        bool inclusions;
        bool roughness;
        int option;  // 0: a simulation-only run
    } cases[] = {
        {"layers alone, fit", false, false, 1},
        {"inclusions, simulation", true, false, 0},
        {"roughness, simulation", false, true, 0},
        {"roughness and inclusions, fit", true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder dir;
        TwoLayerSample s;
        Vlkcom& v = s.v;
        v.sample.flag_sphere = c.inclusions;
        v.sample.rough_code(1) = c.roughness ? 1 : 0;
        v.run_options.option_number = c.option;
        SampleLayer& l = v.sample_layer;
        l.thick(1) = 1234.567f;
        l.atconc(1, 2) = 0.123456f;
        l.atconc(2, 2) = 1 - 0.123456f;
        l.fvol_sphere(1) = 0.25f;
        l.fvol_sphere(2) = 0.0625f;
        l.roughpar(1, 1) = 12.5f;
        l.roughpar(1, 2) = 7.25f;
        l.roughpar_fit(1, 1) = 1;
        l.roughpar_fit(1, 2) = 0;
        const SampleLayer written = l;
        write_result_file(v, "vlk.prf", profile_file_lines(v, "vlk.prf"));
        for (int j = 1; j <= 2; ++j) {
            l.thick(j) = l.fvol_sphere(j) = l.roughpar(1, j) = 0;
            l.atconc(1, j) = l.atconc(2, j) = 0;
            l.roughpar_fit(1, j) = 3;
        }
        v.sample.nlay = 0;
        READPRF(v);
        ASSERT_EQ(v.sample.nlay, 2);
        for (int j = 1; j <= 2; ++j) {
            SCOPED_TRACE(j);
            // Six significant digits in the file (0.123457E+04).
            EXPECT_NEAR(l.thick(j), written.thick(j), 5e-6 * written.thick(j));
            for (int i = 1; i <= 2; ++i) EXPECT_NEAR(l.atconc(i, j), written.atconc(i, j), 2e-6);
            EXPECT_EQ(l.fvol_sphere(j), c.inclusions ? written.fvol_sphere(j) : 0.0f);
            EXPECT_EQ(l.roughpar(1, j), c.roughness ? written.roughpar(1, j) : 0.0f);
            EXPECT_EQ(l.roughpar_fit(1, j), c.roughness && c.option != 0 ? written.roughpar_fit(1, j) : 3);
        }
    }
}

}  // namespace
}  // namespace vlk
