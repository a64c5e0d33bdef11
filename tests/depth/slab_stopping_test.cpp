// The slab stopping tables give what the slab look-up SE gives, on every grid entry, both
// legs and energies over the whole grid: materials shared between runs of entries, a
// layer of the same composition as the one above it, a composition that changes within a
// layer (as a depth formula makes it), and a grid that changes between two builds. An
// index followed across the index floors from any starting index is the grid's own
// rounding of the energy.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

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
                if (std::bit_cast<std::uint32_t>(slab_se(s, e, j, leg)) != std::bit_cast<std::uint32_t>(SE(v, v.iong, e, j, leg)))
                    ++bad;
    return bad;
}

TEST(SlabStopping, TablesGiveTheSlabLookUp) {
    // Au; AuSi; AuSi again as its own layer; Si.
    SimSample s({kGoldDef, kSiliconDef},
                {{60.0f, {1.0f, 0.0f}}, {150.0f, {0.5f, 0.5f}}, {150.0f, {0.5f, 0.5f}}, {20000.0f, {0.0f, 1.0f}}},
                {.step = 17.0f});
    Vlkcom& v = s.v;
    LAYERM(v, v.iong);
    DepthSlab& ds = v.depth_slab;
    ASSERT_GT(ds.nslab, 40);
    ASSERT_EQ(ds.slab_layer(30), 4);
    // Gold in two runs of the silicon's entries, one of them a single entry.
    for (int j : {30, 31, 32, 36}) {
        ds.slab_conc(j, 1) = 0.1f;
        ds.slab_conc(j, 2) = 0.9f;
    }
    build_slab_stopping(v, v.iong);
    // Runs of entries share their tables: the surface entry, the four layers, the two
    // runs of gold-bearing silicon and the silicon after each, the closing entry.
    EXPECT_EQ(v.simulation.slab_stopping.classes, 10);
    EXPECT_EQ(mismatches(v), 0);

    // A finer stopping grid.
    v.geometry_setup.xnnstop(1) = 3.0f;
    build_slab_stopping(v, v.iong);
    EXPECT_EQ(mismatches(v), 0);
}

// More elements than the tables sum at a time (gold and silicon taken five times each as
// elements of their own), every one in both layers at its own concentration: the sums
// carried from one group of elements to the next are SE's, bit for bit.
TEST(SlabStopping, SumsOverManyElementsGiveTheSlabLookUp) {
    std::vector<ElementDef> elements;
    std::vector<float> top, bottom;
    for (int i = 0; i < 10; ++i) {
        elements.push_back(i % 2 == 0 ? kGoldDef : kSiliconDef);
        top.push_back(0.01f * static_cast<float>(i + 1));
        bottom.push_back(0.13f - 0.011f * static_cast<float>(i));
    }
    SimSample s(elements, {{300.0f, top}, {5000.0f, bottom}}, {.step = 50.0f});
    Vlkcom& v = s.v;
    LAYERM(v, v.iong);
    build_slab_stopping(v, v.iong);
    EXPECT_EQ(mismatches(v), 0);
}

// Grids: the backscattering grid from 0; a reaction grid from an odd origin; a step so
// small beside the origin that neighbouring grid energies round alike and indices skip;
// a grid of a few points.
TEST(SlabStopping, IndexFollowedAcrossFloorsIsTheGridRounding) {
    struct Grid {
        float origin, step;
        int points;
    };
    const float inf = std::numeric_limits<float>::infinity();
    for (const Grid& gr : {Grid{0.0f, 2.1f, 1001}, Grid{503.3f, 2.7f, 1001}, Grid{4000.0f, 1e-4f, 300}, Grid{-7.0f, 3.0f, 4}}) {
        GridIndexing s;
        s.points = gr.points;
        s.origin[0] = s.origin[1] = gr.origin;
        s.step[0] = s.step[1] = gr.step;
        index_grid(s);
        ASSERT_TRUE(s.floors_valid[0] && s.floors_valid[1]);
        const int last = gr.points - 1;
        const StoppingGrid grid{gr.origin, gr.step};
        std::vector<float> energies{-inf, inf, -0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f};
        const float span = gr.step * static_cast<float>(last);
        for (float f = -0.05f; f <= 1.05f; f += 0.0007f) {
            const float e = gr.origin + f * span;
            energies.insert(energies.end(), {e, std::nextafter(e, inf), std::nextafter(e, -inf)});
        }
        // Energies on both sides of every grid point's rounding boundary.
        for (int k = 1; k <= last; ++k) {
            const float b = grid.energy(k) - 0.5f * gr.step;
            energies.insert(energies.end(), {b, std::nextafter(b, inf), std::nextafter(b, -inf)});
        }
        for (int leg = 1; leg <= 2; ++leg)
            for (float e : energies)
                for (int from : {0, last / 3, last}) {
                    const int want = grid.index(e, last);
                    ASSERT_EQ(slab_index_from(s, e, from, leg), want) << gr.origin << " " << gr.step << " " << e << " " << from;
                }
    }
}

}  // namespace
}  // namespace vlk
