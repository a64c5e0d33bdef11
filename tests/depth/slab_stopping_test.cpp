// The slab stopping tables give what the slab look-up SE gives, on every grid entry, both
// legs and energies over the whole grid: materials shared between runs of entries, a
// layer of the same composition as the one above it, a composition that changes within a
// layer (as a depth formula makes it), and a grid that changes between two builds.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "depth/depth_grid.h"
#include "depth/slab_stopping.h"
#include "depth/stopping_lookup.h"
#include "simulation/sample_fixture.h"

namespace vlk {
namespace {

using namespace testing;

// Number of (entry, leg, energy) points where the table and SE differ in any bit.
int mismatches(const Vlkcom& v) {
    const SlabStopping& s = v.simulation.slab_stopping;
    const float top = 1.1f * v.geometry_setup.xnnstop(1) * static_cast<float>(v.sizing.innstop);
    int bad = 0;
    for (int j = 1; j <= v.depth_slab.nslab; ++j)
        for (int leg = 1; leg <= 2; ++leg)
            for (float e = -3.0f; e <= top; e += 13.7f)
                if (std::bit_cast<std::uint32_t>(slab_se(s, e, j, leg)) != std::bit_cast<std::uint32_t>(SE(v, e, j, leg)))
                    ++bad;
    return bad;
}

TEST(SlabStopping, TablesGiveTheSlabLookUp) {
    // Au; AuSi; AuSi again as its own layer; Si.
    SimSample s({kGoldDef, kSiliconDef},
                {{60.0f, {1.0f, 0.0f}}, {150.0f, {0.5f, 0.5f}}, {150.0f, {0.5f, 0.5f}}, {20000.0f, {0.0f, 1.0f}}},
                {.step = 17.0f});
    Vlkcom& v = s.v;
    LAYERM(v);
    DepthSlab& ds = v.depth_slab;
    ASSERT_GT(ds.nslab, 40);
    ASSERT_EQ(ds.slab_layer(30), 4);
    // Gold in two runs of the silicon's entries, one of them a single entry.
    for (int j : {30, 31, 32, 36}) {
        ds.slab_conc(j, 1) = 0.1f;
        ds.slab_conc(j, 2) = 0.9f;
    }
    build_slab_stopping(v);
    // Runs of entries share their tables: the surface entry, the four layers, the two
    // runs of gold-bearing silicon and the silicon after each, the closing entry.
    EXPECT_EQ(v.simulation.slab_stopping.classes, 10);
    EXPECT_EQ(mismatches(v), 0);

    // A finer stopping grid.
    v.geometry_setup.xnnstop(1) = 3.0f;
    build_slab_stopping(v);
    EXPECT_EQ(mismatches(v), 0);
}

}  // namespace
}  // namespace vlk
