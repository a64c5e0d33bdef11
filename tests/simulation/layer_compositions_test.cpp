// The layers' compositions with inclusions: the fit calls MOLLAYERM before the double
// scattering and the depth programs and after moves on molecules, the simulation before
// every synthesis. One rule serves both, and it writes nothing into the fitted model: a
// call between two evaluations leaves the model as the profile gave it and the spectra bit
// for bit as they were.
#include <gtest/gtest.h>

#include <string>

#include "datamodel/sample_arrays.h"
#include "elements/molecule_density.h"
#include "support/objective_sample.h"

namespace vlk {
namespace {

using testing::evaluate;
using testing::joined;

// Gold spheres (radius 5 nm) taking 20 % of the volume of a 500e15 at/cm2 Si layer.
const std::string kSpheresStructure = "1 100000\n3\nAu\n0 0\n0 0\nSi\n0 0\nS\nsphere\n1\n5 1\n0 0\n0 0\n";
const std::string kSpheresProfile = "2\n500 0 1 0.2\n20000 0 1 0\n";

TEST(MOLLAYERM, LeavesTheModelAndTheSpectraOfAnInclusionSampleAsTheyWere) {
    testing::ObjectiveSample sample("rbs", "ausio2si",
                                    {{"ausio2si.str", kSpheresStructure}, {"vlk.prf", kSpheresProfile}});
    Vlkcom& v = sample.v;
    const float x2 = evaluate(v);
    ASSERT_TRUE(v.depth_slab.inclusion_shares_on);
    const Vlkcom before = v;
    for (int call = 1; call <= 2; ++call) {
        MOLLAYERM(v);
        EXPECT_TRUE(v.model() == before.model()) << call << ": " << joined(changed_sample_arrays(before, v));
    }
    // The gold of the spheres is in layer 1's element fractions, the profile's gold is not.
    EXPECT_EQ(v.sample_layer.atconc(1, 1), 0.0f);
    EXPECT_GT(v.depth_slab.amnt(1, 1), 0.1f);
    EXPECT_EQ(evaluate(v), x2);
    EXPECT_TRUE(v.spectrum_set.totspc == before.spectrum_set.totspc);
}

}  // namespace
}  // namespace vlk
