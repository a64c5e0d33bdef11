// The beam energies of the depth grid follow the slab look-up SE step by step, to the last
// bit, on two spectra whose stopping grids differ, built in turn (each keeps the rounding
// of its own grid).
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "depth/depth_energies.h"
#include "depth/depth_grid.h"
#include "depth/stopping_lookup.h"
#include "simulation/sample_fixture.h"
#include "control/spectrum_selection.h"

namespace vlk {
namespace {

using namespace testing;

TEST(BeamEnergies, FollowTheSlabLookUpOnEachSpectrumsGrid) {
    SimSample s({kGoldDef, kSiliconDef}, {{100.0f, {1.0f, 0.0f}}, {30000.0f, {0.0f, 1.0f}}},
                {.step = 10.0f, .ngeom = 2});
    Vlkcom& v = s.v;
    v.geometry_setup.xnnstop(2) = 3.7f;
    for (int g : {1, 2, 1, 2}) {
        select_spectrum(v, g);
        LAYERM(v, v.iong);
        EDOUT(v, v.iong);
        const DepthSlab& ds = v.depth_slab;
        ASSERT_GT(ds.nslab, 100) << g;
        const float f1 = v.derived_tables.factg1(g);
        for (int i = 2; i < ds.nslab; ++i) {
            const float want = ds.EIN(i) - f1 * ds.slab_thick(i) * SE(v, v.iong, ds.EIN(i), i, 1);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(ds.EIN(i + 1)), std::bit_cast<std::uint32_t>(want)) << g << " " << i;
        }
    }
}

}  // namespace
}  // namespace vlk
