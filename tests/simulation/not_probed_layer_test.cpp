// A layer below the end of the depth grid changes no channel of the fitting windows: the grid
// goes down to where the particles of every element of the sample, were it there, fall
// below the windows, so whatever such a layer is made of and however thick it is, every
// window channel of every spectrum keeps its bits. The result files mark it as not probed
// (they mark layers from the shallower depth the windows see, probed_depth_test.cpp). The samples are set up as a simulation run does (the depth the windows
// see, then the final synthesis of the whole spectrum, whose window channels the fit file
// prints).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "simulation/probed_depth.h"
#include "support/objective_sample.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

struct Simulated {
    std::vector<float> windows;  // every window channel of every spectrum, in order
    int probed = 0;              // layers the windows probe
    int nlay = 0;
    float depth = 0;             // the deepest depth the windows probe
};

Simulated simulate(const char* folder, const std::string& batch, const Files& files) {
    testing::ObjectiveSample s(folder, batch, files);
    const Vlkcom& v = s.v;
    Simulated r;
    const GeometrySetup& gs = v.geometry_setup;
    for (int g = 1; g <= v.sizing.ngeom(1); ++g)
        for (int w = 1; w <= gs.nroi(g); ++w)
            for (int c = gs.roi_lo(g, w); c <= gs.roi_hi(g, w); ++c) r.windows.push_back(v.spectrum_set.totspc(c, g));
    r.probed = probed_layer_count(v);
    r.nlay = v.sample.nlay;
    r.depth = deepest_probed_depth(v);
    return r;
}

// The recoil example (2600 keV 4He on 3000e15 at/cm2 of polystyrene on Si, hydrogen recoils
// behind a Mylar foil) fitted on the surface edge of its hydrogen alone.
std::string erda_edge_geometry() {
    std::string geo = testing::read_text(std::string(VLK_SOURCE_DIR) + "/examples/erda/erda30.geo");
    const auto at = geo.find("300 460");
    if (at != std::string::npos) geo.replace(at, 7, "440 460");
    return geo;
}

struct Case {
    const char* what;
    const char* folder;
    const char* batch;
    Files files;                 // the sample as probed
    std::vector<Files> variants; // the layers below the probed ones made of something else or
                                 // of another thickness
    int probed;                  // the layers the windows probe
    std::size_t channels;        // window channels of the spectra
};

TEST(NotProbedLayer, ChangesNoWindowChannel) {
    // The RBS example's Au / SiO2 / Si (2 MeV 4He, windows from about 350 keV, whose grid
    // ends near 15190e15 at/cm2 in slabs of about 150) with its Si cut to 8808e15 at/cm2 and
    // two layers below it, 5000 of SiO2 and 8000 of Si: the first of them begins one slab
    // below the end of the grid.
    const std::string rbs = "5\n30 1 0 0\n6500 0 1 0\n8808 0 0 1\n";
    const std::string edge = erda_edge_geometry();
    const std::vector<Case> cases = {
        {"recoils of the surface hydrogen over a substrate",
         "erda",
         "erda",
         {{"erda30.geo", edge}, {"vlk.prf", "2\n3000 1 0\n100000 0 1\n"}},
         {// a substrate of the film's polymer: its hydrogen takes the recoil grid down into
          // it, but the recoils from there come out far below the window
          {{"erda30.geo", edge}, {"vlk.prf", "2\n3000 1 0\n100000 1 0\n"}},
          {{"erda30.geo", edge}, {"vlk.prf", "2\n3000 1 0\n7000 0 1\n"}}},
         1,
         21},
        {// the example's windows reach below the film: the recoil grid ends with the film,
         // the last layer holding hydrogen
         "recoils of a film's hydrogen down to its bottom",
         "erda",
         "erda",
         {{"vlk.prf", "2\n3000 1 0\n100000 0 1\n"}},
         {{{"vlk.prf", "2\n3000 1 0\n7000 0 1\n"}}, {{"vlk.prf", "3\n3000 1 0\n500 0 1\n90000 0 1\n"}}},
         1,
         161},
        {"backscattering above two buried layers",
         "rbs",
         "ausio2si",
         {{"vlk.prf", rbs + "5000 0 1 0\n8000 0 0 1\n"}},
         {{{"vlk.prf", rbs + "5000 1 0 0\n8000 0 0 1\n"}},
          {{"vlk.prf", rbs + "100 0 1 0\n8000 1 0 0\n"}}},
         3,
         250 + 251 + 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Simulated base = simulate(c.folder, c.batch, c.files);
        ASSERT_EQ(base.probed, c.probed);
        ASSERT_LT(base.probed, base.nlay);
        ASSERT_EQ(base.windows.size(), c.channels);
        for (std::size_t i = 0; i < c.variants.size(); ++i) {
            SCOPED_TRACE("variant " + std::to_string(i + 1));
            const Simulated other = simulate(c.folder, c.batch, c.variants[i]);
            EXPECT_EQ(other.probed, base.probed);
            EXPECT_EQ(other.depth, base.depth);
            EXPECT_EQ(other.windows, base.windows);  // bit for bit
        }
    }
}

}  // namespace
}  // namespace vlk
