// The objective function is a function of the set-up and the model: it leaves the model and
// the set-up as it found them, also right after a fit moved the model, prints nothing and
// writes no file (what it has to say waits in its notes), and evaluated twice on one model
// it gives the same spectra and figure of merit bit for bit. Checked on every
// bundled example and on two variants of the RBS one whose model the simulation is most
// tempted to write into: a layer of gamma-distributed thickness (the thickness points of the
// recursion) and gold spheres in silicon (the inclusion share of the concentrations);
// rough variants, whose roughness goes into the work record, not the tables; the
// resonance scan on a grid refined at the cross-section table's energies; and the
// low-energy correction, whose rebuilt spread tables go into the work too.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/sample_arrays.h"
#include "depth/spread_rows.h"
#include "fit/snapshots.h"
#include "simulation/objective.h"
#include "support/objective_sample.h"

namespace vlk {
namespace {

struct Case {
    const char* name;
    const char* folder;
    const char* batch;
    std::vector<std::pair<std::string, std::string>> files;
};

const std::string kAuRoughStructure =
    "1 100000\n3\nAu\n0 0\n0 0\nSiO2\n0 0\n0 0\nSi\n0 0\nS\nrough\n1 0 0\n0 0\n0 0\n0 0\n";
const std::string kAuRoughProfile = "3\n30 1 0 0 12\n6500 0 1 0 0\n20000 0 0 1 0\n";
const std::string kAuSpheresStructure = "1 100000\n3\nAu\n0 0\n0 0\nSi\n0 0\nS\nsphere\n1\n5 1\n0 0\n0 0\n";
const std::string kAuSpheresProfile = "2\n500 0 1 0.2\n20000 0 1 0\n";
// Interfacial roughness, roughness by angle, interdiffusion and gold cylinders together.
const std::string kRoughCylindersStructure =
    "1 100000\n3\nAu\n0 0\n0 0\nSi\n0 0\nS\ncylinder\n1\n5 20 1\n0 0\n0 0\nrough\n4 1 5\n5 0\n10 0\n200 0\n";
const std::string kRoughCylindersProfile = "2\n500 0 1 0.2 20\n20000 0 1 0 50\n";
// Layer roughness where the oxygen's cross section is averaged over the beam energy.
const std::string kRoughEbsStructure =
    "1 100000\n3\nAu\n0 0\n0 0\nSiO2\n0 0\n0 0\nSi\n0 0\nS\nrough\n1 0 0\n0 0\n0 0\n0 0\n";
const std::string kRoughEbsProfile = "3\n40 1 0 0 5\n6000 0 1 0 300\n20000 0 0 1 0\n";
// The resonance scan with a grid point at every energy of the cross-section table (the
// refined grid is rebuilt at every beam energy).
const std::string kNrpRefinedGeometry =
    "32\n1 61\n1H Al\n1000\n1.0 0.1\nIBM\n0 135\n100\n1 0\nAl al27pg_model.r33\nautol\n";

std::vector<Case> cases() {
    return {{"rbs", "rbs", "ausio2si", {}},
            {"ebs", "ebs", "ausio2si", {}},
            {"nra", "nra", "lif", {}},
            {"nrp", "nrp", "al27pg", {}},
            {"nrp-refined-grid", "nrp", "al27pg", {{"nrp.geo", kNrpRefinedGeometry}}},
            {"pixe", "pixe", "steel", {}},
            {"erda", "erda", "erda", {}},
            {"gamma-thickness", "rbs", "ausio2si", {{"ausio2si.str", kAuRoughStructure}, {"vlk.prf", kAuRoughProfile}}},
            {"inclusions", "rbs", "ausio2si", {{"ausio2si.str", kAuSpheresStructure}, {"vlk.prf", kAuSpheresProfile}}},
            {"rough-cylinders", "rbs", "ausio2si",
             {{"ausio2si.str", kRoughCylindersStructure}, {"vlk.prf", kRoughCylindersProfile}}},
            {"rough-ebs", "ebs", "ausio2si", {{"ausio2si.str", kRoughEbsStructure}, {"vlk.prf", kRoughEbsProfile}}},
            {"low-energy", "rbs", "ausio2si", {{"rbs160.geo", testing::kLowEnergyRbsGeometry}}}};
}

std::vector<std::string> folder_listing() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::current_path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using testing::evaluate;
using testing::joined;

TEST(Objective, LeavesModelAndSetUpAloneAndRepeatsBitForBit) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        testing::ObjectiveSample sample(c.folder, c.batch, c.files);
        Vlkcom& v = sample.v;
        // The EBS variant averages the oxygen's cross section over the beam energy, whose
        // spread then takes the roughness.
        if (std::string(c.name) == "rough-ebs") {
            EXPECT_TRUE(v.geometry_setup.rough_geo_on(1));
        }
        if (std::string(c.name) == "nrp-refined-grid") {
            EXPECT_TRUE(v.geometry_setup.auto_sublayers(1));
        }
        // What the first evaluation after the set-up settles (the first fitted channel of
        // each window), and what a move that widens the spread at a window's start moves,
        // is the synthesis's memory, not the set-up.
        const Vlkcom set_up = v;
        evaluate(v);
        // The low-energy variant rebuilt the spread tables, in the work.
        if (std::string(c.name) == "low-energy") {
            EXPECT_TRUE(v.spread_setup.flag_lowe(1));
            EXPECT_TRUE(low_energy_spread_held(v.depth_slab, 1, 1));
        }
        EXPECT_TRUE(v.model() == set_up.model()) << joined(changed_sample_arrays(set_up, v));
        EXPECT_TRUE(v.setup() == set_up.setup()) << joined(changed_sample_arrays(set_up, v));
        EXPECT_TRUE(v.renewed() == set_up.renewed()) << joined(changed_sample_arrays(set_up, v));
        // A fit's move: the first layer 10 % thicker.
        v.sample_layer.thick(1) *= 1.1f;
        const Vlkcom moved = v;
        const std::string console = sample.console->console;
        const std::vector<std::string> files = folder_listing();
        const float first = evaluate(v);
        EXPECT_EQ(sample.console->console, console);
        EXPECT_EQ(folder_listing(), files);
        EXPECT_TRUE(v.model() == moved.model()) << joined(changed_sample_arrays(moved, v));
        EXPECT_TRUE(v.setup() == moved.setup()) << joined(changed_sample_arrays(moved, v));
        EXPECT_TRUE(v.renewed() == moved.renewed()) << joined(changed_sample_arrays(moved, v));
        const Vlkcom once = v;
        const float second = evaluate(v);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(first), std::bit_cast<std::uint32_t>(second));
        EXPECT_TRUE(v.spectrum_set.totspc == once.spectrum_set.totspc);
        EXPECT_TRUE(v.setup() == once.setup()) << joined(changed_sample_arrays(once, v));
        EXPECT_TRUE(v.renewed() == once.renewed()) << joined(changed_sample_arrays(once, v));
        EXPECT_TRUE(v.spectrum_set.PIXEFIT == once.spectrum_set.PIXEFIT);
        EXPECT_GT(first, 0.0f);
        // A move of the first layer's composition: the element fractions the evaluation
        // makes from the concentrations are its own work, never written into the model.
        for (int m = 1; m <= v.sizing.nmols; ++m) v.sample_layer.atconc(m, 1) *= 0.9f;
        const Vlkcom recomposed = v;
        evaluate(v);
        EXPECT_TRUE(v.model() == recomposed.model()) << joined(changed_sample_arrays(recomposed, v));
    }
}

// The depth a synthesis notes as probed is that of its model alone, whatever the work
// simulated before. The windows see from the lowest fitted channel, which the low-energy
// shift of the synthesis sets, and the depth grid is built before the synthesis settles its
// shift: here a model with a detector resolution four times as wide (a larger shift) is
// evaluated between two evaluations of the same model, which note the same depth bit for
// bit as an evaluation right after another of that model.
TEST(Objective, ProbedDepthIsThatOfTheModelAloneNotOfTheOneBefore) {
    for (const Case& c : cases()) {
        const std::string name = c.name;
        if (name != "rbs" && name != "erda" && name != "low-energy") continue;
        SCOPED_TRACE(name);
        testing::ObjectiveSample sample(c.folder, c.batch, c.files);
        Vlkcom& v = sample.v;
        const int ngeom = v.sizing.ngeom(1);
        FittedModel wide = v.model();
        for (int g = 1; g <= ngeom; ++g) {
            const float x = v.geo_params.exp_par(exp_slot::kFwhm, g);
            v.geo_params.fit_par(exp_slot::kFwhm, g) = true;
            v.geo_params.xparx(g, exp_slot::kFwhm, 1) = x;
            v.geo_params.xparx(g, exp_slot::kFwhm, 2) = 4 * x;
            v.geo_params.xparx(g, exp_slot::kFwhm, 3) = x;
            wide.geo_params.exp_par(exp_slot::kFwhm, g) = 4 * x;
        }
        const FittedModel model = v.model();
        const auto noted = [&] {
            std::vector<std::uint32_t> n;
            for (int g = 1; g <= ngeom; ++g) {
                n.push_back(std::bit_cast<std::uint32_t>(v.synthesis_memory(g).probed_depth));
                n.push_back(std::bit_cast<std::uint32_t>(v.synthesis_memory(g).single_probed_depth));
            }
            return n;
        };
        evaluate(v);
        evaluate(v);
        const std::vector<std::uint32_t> after_itself = noted();
        const int shift = v.synthesis_memory(1).low_shift;
        restore_model(v, wide, true);
        evaluate(v);
        EXPECT_GT(v.synthesis_memory(1).low_shift, shift) << "the wider resolution must move the shift";
        restore_model(v, model, true);
        evaluate(v);
        EXPECT_EQ(v.synthesis_memory(1).low_shift, shift);
        EXPECT_EQ(noted(), after_itself);
    }
}

bool same_bits(const FArray<float, 2>& a, const FArray<float, 2>& b) {
    return a.flat().size() == b.flat().size() &&
           std::equal(a.flat().begin(), a.flat().end(), b.flat().begin(),
                      [](float x, float y) { return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y); });
}

TEST(Objective, KeepsTheBeamEnergyAndConcentrationsAFitSets) {
    // A fit sets the beam energy of the resonance scan's spectrum (the scan's own energies
    // are tabulated) and the concentrations of a layer with inclusions (their share is the
    // simulation's business): after an evaluation the model holds them bit for bit.
    for (const Case& c : cases()) {
        if (std::string(c.name) != "nrp" && std::string(c.name) != "inclusions") continue;
        SCOPED_TRACE(c.name);
        testing::ObjectiveSample sample(c.folder, c.batch, c.files);
        Vlkcom& v = sample.v;
        for (int g = 1; g <= v.sizing.ngeom(1); ++g) v.geo_params.exp_par(exp_slot::kBeamEnergy, g) += 1.0f;
        for (int m = 1; m <= v.sizing.nmols; ++m) v.sample_layer.atconc(m, 1) *= 0.9f;
        const FittedModel set = v.model();
        evaluate(v);
        EXPECT_TRUE(same_bits(v.geo_params.exp_par, set.geo_params.exp_par));
        EXPECT_TRUE(same_bits(v.sample_layer.atconc, set.sample_layer.atconc));
    }
}

// A recoil or reaction spectrum's depth grid ends after the deepest layer that holds the
// detected element. A model with that element in no layer gives no counts in the simulated
// channels, whatever the work evaluated before: here a model with the element in a third layer, then the model a
// fit leaves when it drops that layer (its thickness and composition stay in the arrays
// beyond the layer count) and takes the element out of the others.
TEST(Objective, AModelWithoutTheDetectedElementCountsNothingAfterADeeperOne) {
    struct DeepCase {
        const char* name;
        const char* folder;
        const char* batch;
        const char* deep_profile;   // the element in layer 3 only
        std::vector<float> without;  // layers 1 and 2 of the model without it: molecule fractions
    };
    const std::vector<DeepCase> deep_cases = {
        {"nra", "nra", "lif", "3\n100 0 0 1\n100 0 0 1\n200 0.5 0.5 0\n", {0, 1, 0, 0, 0, 1}},
        {"erda", "erda", "erda", "3\n100 0 1\n100 0 1\n3000 1 0\n", {0, 1, 0, 1}},
    };
    for (const DeepCase& c : deep_cases) {
        SCOPED_TRACE(c.name);
        testing::ObjectiveSample sample(c.folder, c.batch, {{"vlk.prf", c.deep_profile}});
        Vlkcom& v = sample.v;
        ASSERT_EQ(v.sample.nlay, 3);
        evaluate(v);
        EXPECT_GT(std::count_if(v.spectrum_set.totspc.flat().begin(), v.spectrum_set.totspc.flat().end(),
                                [](float x) { return x > 0.0f; }),
                  0);
        v.sample.nlay = 2;
        follow_layer_count(v.sample);
        const int nmols = v.sizing.nmols;
        ASSERT_EQ(static_cast<int>(c.without.size()), 2 * nmols);
        for (int l = 1; l <= 2; ++l)
            for (int m = 1; m <= nmols; ++m) v.sample_layer.atconc(m, l) = c.without[static_cast<std::size_t>((l - 1) * nmols + m - 1)];
        evaluate(v);
        const ChannelSpan w = v.geometry_setup.window_span(1);
        int counted = 0;
        for (int ch = w.lo; ch <= w.hi; ++ch) counted += v.spectrum_set.totspc(ch, 1) != 0.0f;
        EXPECT_EQ(counted, 0);
    }
}

}  // namespace
}  // namespace vlk
