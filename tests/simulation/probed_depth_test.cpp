// The depth the spectra probe: the depth below which no particle of the elements there lands
// in a window. Cutting the sample there keeps the window counts, cutting it well above
// changes them; an element below it whose particles would reach the window is seen; spectra
// that see the whole sample leave no layer below it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "depth/depth_energies.h"
#include "depth/depth_grid.h"
#include "physics/channels.h"
#include "physics/energy_limits.h"
#include "simulation/probed_depth.h"
#include "support/objective_sample.h"

namespace vlk {
namespace {

// The bundled Au / SiO2 / Si sample (2027 keV 4He, 160 degrees, windows from about
// 350 keV) with two more layers below its 20000e15 at/cm2 of Si: 5000 of SiO2 and 8000 of
// Si. Molecules: 1 Au, 2 SiO2, 3 Si.
const std::string kDeepProfile = "5\n30 1 0 0\n6500 0 1 0\n20000 0 0 1\n5000 0 1 0\n8000 0 0 1\n";
constexpr float kAboveLayer3 = 30.0f + 6500.0f;

// The lowest energy of the spectrum as a fit has it, one channel below its first window
// (about 350 keV; the set-up's final simulation left that of the whole spectrum).
struct ProbedDepth : ::testing::Test, testing::ObjectiveSample {
    ProbedDepth() : ObjectiveSample("rbs", "ausio2si", {{"vlk.prf", kDeepProfile}}) {
        GeometrySetup& gs = v.geometry_setup;
        gs.emin_fix(1) = CHANNEL2E(v, 1, gs.window_span(1).lo) - v.geo_params.exp_par(exp_slot::kGain, 1);
        EMINEDOUT(v);
    }

    std::vector<float> spectrum() {
        testing::evaluate(v);
        std::vector<float> s;
        for (int c = 1; c <= v.geometry_setup.nch(1); ++c) s.push_back(v.spectrum_set.totspc(c, 1));
        return s;
    }
    // Layer 4 made of molecule m alone.
    void layer_4_of(int m) {
        for (int k = 1; k <= v.sizing.nmols; ++k) v.sample_layer.atconc(k, 4) = k == m ? 1.0f : 0.0f;
    }
};

TEST_F(ProbedDepth, AHeavierElementBelowTheDepthIsSeenAndALighterOneIsNot) {
    testing::evaluate(v);
    const float d = deepest_probed_depth(v);
    // 2 MeV 4He sees some micrometres: the depth ends inside the thick Si of layer 3.
    ASSERT_GT(d, kAboveLayer3 + 2000.0f);
    ASSERT_LT(d, kAboveLayer3 + 20000.0f - 2000.0f);
    EXPECT_EQ(probed_layer_count(v), 3);
    // Layer 4 with its top some slabs (about 150e15 at/cm2 each) below that depth: of SiO2,
    // whose Si and O send their particles below the window from there as the Si above does,
    // it is not probed; of gold, whose kinematic factor is 1.6 times that of Si, it
    // is seen, and the depth moves into it.
    const float top4 = d + 1000.0f;
    v.sample_layer.thick(3) = top4 - kAboveLayer3;
    layer_4_of(2);
    testing::evaluate(v);
    EXPECT_EQ(probed_layer_count(v), 3);
    EXPECT_NEAR(deepest_probed_depth(v), d, 50.0f);
    layer_4_of(1);
    testing::evaluate(v);
    EXPECT_GT(deepest_probed_depth(v), top4);
    EXPECT_GE(probed_layer_count(v), 4);
}

// The final simulation (run at the set-up) opens the windows to the whole spectrum, whose
// lowest channels see deeper; the result files get the depth the windows see.
TEST_F(ProbedDepth, FinalSimulationKeepsTheDepthOfTheWindows) {
    const float kept = deepest_probed_depth(v);
    testing::evaluate(v);
    EXPECT_EQ(kept, deepest_probed_depth(v));
    // The first window opened down to channel 1 (about 10 keV): every particle that leaves
    // the sample lands in it.
    GeometrySetup& gs = v.geometry_setup;
    gs.roi_lo(1, 1) = 1;
    gs.emin_fix(1) = 0.0f;
    EMINEDOUT(v);
    testing::evaluate(v);
    EXPECT_GT(deepest_probed_depth(v), kept + 1000.0f);
}

// Particles that leave through the back cross every layer, doubly scattered ones take other
// paths: such a spectrum sees the whole sample.
TEST_F(ProbedDepth, TransmissionAndDoubleScatteringSeeTheWholeSample) {
    struct Case {
        const char* what;
        bool trans_geo;
        bool ds_on;
        int probed;
    };
    for (const Case& c : {Case{"reflection", false, false, 3}, Case{"transmission", true, false, 5},
                          Case{"double scattering", false, true, 5}}) {
        SCOPED_TRACE(c.what);
        v.derived_tables.trans_geo(1) = c.trans_geo;
        v.ds_setup.ds_on(1) = c.ds_on;
        LAYERM(v, 1);
        EDOUT(v, 1);
        EXPECT_EQ(probed_layer_count(v), c.probed);
    }
}

// The counts of every fitted channel of spectrum 1 of the model as it stands: the windows
// from the first channels its evaluation fits (window 1 moved up by the low-energy shift).
// The first fitted channel is that of the first state counted, so that every state is
// compared on the same channels.
double window_counts(Vlkcom& v, bool first_state = false) {
    static int first = 0;
    testing::evaluate(v);
    const GeometrySetup& gs = v.geometry_setup;
    if (first_state) first = v.synthesis_memory(1).fit_lo(1);
    double sum = 0.0;
    for (int w = 1; w <= gs.nroi(1); ++w)
        for (int c = std::max(first, gs.roi_lo(1, w)); c <= gs.roi_hi(1, w); ++c) sum += v.spectrum_set.totspc(c, 1);
    return sum;
}

// The layer across `depth` (1e15 at/cm2): its index, and its top.
std::pair<int, float> layer_across(const Vlkcom& v, float depth) {
    float top = 0.0f;
    for (int l = 1; l <= v.sample.nlay; ++l) {
        if (top + v.sample_layer.thick(l) > depth) return {l, top};
        top += v.sample_layer.thick(l);
    }
    return {v.sample.nlay, top - v.sample_layer.thick(v.sample.nlay)};
}

// The layer across `depth` made to end there; the layers below it follow. The recoil and
// reaction samples below have a substrate without the detected element, the backscattering
// one none: so cut, none of them has anything below the depth that sends particles out.
void cut_sample_at(Vlkcom& v, float depth) {
    const auto [l, top] = layer_across(v, depth);
    v.sample_layer.thick(l) = depth - top;
}

// The sample as it is, its layer across `depth` split in two there (thickness and
// composition; the examples' layers have no roughness or inclusions): the slabs above the
// depth are those of the sample that ends there.
void split_sample_at(Vlkcom& v, float depth) {
    const auto [l, top] = layer_across(v, depth);
    SampleLayer& sl = v.sample_layer;
    for (int k = v.sample.nlay; k >= l; --k) {
        sl.thick(k + 1) = sl.thick(k);
        for (int m = 1; m <= v.sizing.nmols; ++m) sl.atconc(m, k + 1) = sl.atconc(m, k);
    }
    ++v.sample.nlay;
    sl.thick(l) = depth - top;
    sl.thick(l + 1) -= depth - top;
}

// A bundled example's geometry file with its fitting window replaced.
std::string with_window(const char* folder, const char* geo, const std::string& window, const std::string& by) {
    std::string text = testing::read_text(std::string(VLK_SOURCE_DIR) + "/examples/" + folder + "/" + geo);
    const auto at = text.find(window);
    if (at != std::string::npos) text.replace(at, window.size(), by);
    return text;
}

// A bundled example with some of its files replaced, for the cut tests below.
struct CutCase {
    const char* what;
    const char* folder;
    const char* batch;
    std::vector<std::pair<std::string, std::string>> files;
    bool slow = false;  // a set-up of some 14 s under the sanitizers: optimised builds only
    double keeps = 1e-4;  // the fitted channels of the sample cut at the depth keep their counts to it
};

// The depth the windows see against the depth at which cutting the sample changes them.
// Cut at the depth, the sample gives its windows the counts it gives them whole; cut a tenth
// of the depth shallower, the windows lose the particles from there. The whole sample is
// compared with its layer across the cut split there, so that both divide the material
// above the cut into the same slabs: the layer across the cut, divided anew, moves the
// window counts by up to 2e-4 here. The grid of each spectrum goes deeper than its windows see (by 1.1 to 13
// times here): the depth reported before was the grid's.
TEST(ProbedDepthCut, CuttingTheSampleAtTheDepthKeepsTheWindowsAndWellAboveItChangesThem) {
    const std::vector<CutCase> cases = {
        // 2027 keV 4He at 160 degrees on 30 Au / 6500 SiO2 / 20000 Si, windows from 354
        // keV: the Si of the substrate sees to some 9,960 (the grid ends near 15,300).
        {"backscattering", "rbs", "ausio2si", {}},
        // 2600 keV 4He on 50,000e15 at/cm2 of polystyrene, hydrogen recoils behind Mylar,
        // window from 600 keV.
        {"recoils", "erda", "erda", {{"vlk.prf", "2\n50000 1 0\n100000 0 1\n"}}, true},
        // 2 MeV protons on 200,000e15 at/cm2 of LiF, 7Li(p,alpha) alphas from 7.4 MeV up
        // (the alphas of the whole film come out above 4.2 MeV).
        {"reaction products",
         "nra",
         "lif",
         {{"nra160.geo", with_window("nra", "nra160.geo", "1 2048", "1480 2048")},
          {"vlk.prf", "2\n200000 0.5 0.5 0\n50000 0 0 1\n"}}},
    };
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    constexpr bool kOptimised = false;
#else
    constexpr bool kOptimised = true;
#endif
    for (const CutCase& c : cases) {
        if (c.slow && !kOptimised) continue;
        SCOPED_TRACE(c.what);
        testing::ObjectiveSample s(c.folder, c.batch, c.files);
        Vlkcom& v = s.v;
        const FittedModel whole = v.model();
        const double counts = window_counts(v, true);
        const float depth = deepest_probed_depth(v);
        const float grid = v.depth_slab.grid_total_depth(1);
        ASSERT_GT(counts, 1000.0);
        ASSERT_GT(depth, 1000.0f);
        ASSERT_LT(depth, grid - 500.0f);
        for (const float f : {1.0f, 0.9f}) {
            SCOPED_TRACE(f);
            v.model() = whole;
            split_sample_at(v, f * depth);
            const double split = window_counts(v);
            EXPECT_NEAR(split / counts, 1.0, 1e-3);
            v.model() = whole;
            cut_sample_at(v, f * depth);
            const double cut = window_counts(v);
            if (f == 1.0f) EXPECT_NEAR(cut / split, 1.0, 1e-4);
            else EXPECT_LT(cut / split, 1.0 - 1e-3);
        }
    }
}

// The layer across `depth` made to end there, and the layers below it taken away.
void end_sample_at(Vlkcom& v, float depth) {
    const auto [l, top] = layer_across(v, depth);
    v.sample_layer.thick(l) = depth - top;
    v.sample.nlay = l;
}

// Cutting the sample at the depth its windows see keeps their counts to 1e-4 where the
// simulation once read the material below it: the spread of an interface above the
// substrate faded across the substrate's whole thickness (roughness model 4), a layer's own
// spread grew across it (model 1), and behind a foil that stops part of the particles the
// detected energies, stretched by the foil, fell on the channels as the slab boundaries
// did (those move with the thickness of a layer across the depth, and the first layer's
// slabs with the number of layers). Each sample is cut at its depth with the layers below
// kept and with them taken away.
TEST(ProbedDepthCut, RoughInterfacesAndThickFoilsLeaveTheWindowsAsTheyAre) {
    // 100e15 at/cm2 of Au on 2000 of Si whose bottom is rough (300), on 100,000 of Si: 2 MeV
    // 4He at 165 degrees, window from 800 keV.
    const std::string rbs_geo = "12\n400 1024\n4He 4He\n2000\n10\nCornell\n0 165\n5\n2.0 0.0\n";
    auto rough = [](int model) {
        return "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\nrough\n" + std::to_string(model) + " 0 0\n0 0\n0 0\n0 0\n";
    };
    const std::string rough_profile = "3\n100 1 0 0\n2000 0 1 300\n100000 0 1 0\n";
    const std::vector<CutCase> cases = {
        {"interfacial roughness above the substrate",
         "rbs",
         "ausio2si",
         {{"rbs160.geo", rbs_geo}, {"ausio2si.str", rough(4)}, {"vlk.prf", rough_profile}},
         false,
         // The spread of the interface has a longer tail than a Gaussian of its width: from
         // below the depth 1.2e-4 of the fitted counts.
         1.5e-4},
        {"layer roughness above the substrate",
         "rbs",
         "ausio2si",
         {{"rbs160.geo", rbs_geo}, {"ausio2si.str", rough(1)}, {"vlk.prf", rough_profile}}},
        // Hydrogen recoils of 2 MeV 4He behind 150,000e15 at/cm2 of Mylar, which stops those
        // from below some 670: 20,000 of Si with 10 % H on Si, window from 40 keV.
        {"recoils behind a foil that stops the deeper ones",
         "erda",
         "erda",
         {{"erda30.geo",
           "12\n20 1024\n4He 1H\n2000\n18\nG\n75 30 75\n5\n2.0 0.0\nfoil 150000\nC 10 H 8 O 4\n"},
          {"ps_on_si.str", "1 100000\n2\n1H\n0 0\n0 0\nSi\n0 0\nS\n"},
          {"vlk.prf", "2\n20000 0.1 0.9\n100000 0 1\n"}}},
        // The bundled EBS spectrum behind a Si dead layer of 20,000e15 at/cm2.
        {"backscattering behind a thick dead layer",
         "ebs",
         "ausio2si",
         {{"ebs160.geo", with_window("ebs", "ebs160.geo", "dead 150", "dead 20000")}}},
        // 7Li(p,alpha) alphas of 5000e15 at/cm2 of LiCoO2 on Si behind 500,000 of Mylar,
        // which stops the alphas of the deeper part of the film.
        {"reaction products behind a foil that stops the deeper ones",
         "nra",
         "lif",
         {{"nra160.geo",
           "12\n20 2048\n7Li 1H 4He 4He 17346.82 4He\n2000\n20\nCornell\n30 160\n10\n5 0\n7Li li7pa0n.r33\n"
           "foil 500000\nC 10 H 8 O 4\n"},
          {"lif.str", "1 100000\n4\n7Li\n0 0\n0 0\nCo\n0 0\n0 0\nO\n0 0\n0 0\nSi\n0 0\nS\n"},
          {"vlk.prf", "2\n5000 1 1 2 0\n50000 0 0 0 1\n"}}},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ObjectiveSample s(c.folder, c.batch, c.files);
        Vlkcom& v = s.v;
        const FittedModel whole = v.model();
        const double counts = window_counts(v, true);
        const float depth = deepest_probed_depth(v);
        ASSERT_GT(counts, 300.0);
        ASSERT_GT(depth, 100.0f);
        ASSERT_LT(depth, layer_bottom(spectrum_evaluation(v, 1), v.sample.nlay));
        cut_sample_at(v, depth);
        EXPECT_NEAR(window_counts(v) / counts, 1.0, c.keeps) << "cut at " << depth;
        v.model() = whole;
        end_sample_at(v, depth);
        EXPECT_NEAR(window_counts(v) / counts, 1.0, c.keeps) << "ended at " << depth;
        v.model() = whole;
    }
}
}  // namespace
}  // namespace vlk
