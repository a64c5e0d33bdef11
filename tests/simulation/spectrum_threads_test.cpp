// The spectra of one sample simulated in several threads give what the serial run gives, bit
// for bit: spectra, partial spectra, window shifts and figure of merit, over a run of
// evaluations in which a fit moves the model and flags only some spectra, and with a serial
// evaluation in between. Run under ThreadSanitizer in CI, which also reports any memory the
// threads share and write.
#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <string>

#include "spread/straggling.h"
#include "support/build_paths.h"
#include "support/scratch_dir.h"
#include "support/spectrum_threads_steps.h"

namespace vlk {
namespace {

using testing::expect_threads_match_serial;
using testing::ThreadStep;

// The straggling tables of every spectrum made again, as a fit does for its best state
// between temperatures.
void renew_straggling(Vlkcom& v) {
    for (int g = 1; g <= v.sizing.ngeom(1); ++g)
        if (v.spread_setup.stragg_state(g) == StragglingState::kStraggling) STRAGGLING(v, g);
}

// The set-up's spread tables of every spectrum made wider by `f` and renewed, as a fit's
// renewal of the tables for its best state does (the state's own derived tables are left
// as they were: the evaluation must see the new generation).
void widen_spread_tables(Vlkcom& v, float f) {
    DepthTables& t = v.depth_tables;
    for (int g = 1; g <= v.sizing.ngeom(1); ++g)
        for (int e = 1; e <= v.sizing.nels; ++e)
            for (int p = 1; p <= t.depth_npts(g, e); ++p) t.depth(g, e, 2, p) *= f;
    t.generation.renew();
}

// Moves of the model, each followed by an evaluation of the flagged spectra.
std::vector<ThreadStep> model_moves() {
    return {
        {"every spectrum", [](Vlkcom&) {}, {1, 2, 3}},
        {"first layer thicker", [](Vlkcom& v) { v.sample_layer.thick(1) *= 1.1f; }, {1, 2, 3}},
        {"resolution wider, two spectra", [](Vlkcom& v) {
             for (int g = 1; g <= 3; ++g) v.geo_params.exp_par(exp_slot::kFwhm, g) *= 1.3f;
         }, {2, 3}},
        {"one spectrum, serially", [](Vlkcom& v) { v.sample_layer.thick(2) *= 0.9f; }, {2}},
        // The compositions each thread makes of the model it takes.
        {"silicon into the oxide", [](Vlkcom& v) {
             v.sample_layer.atconc(2, 2) = 0.7f;
             v.sample_layer.atconc(3, 2) = 0.3f;
         }, {1, 2, 3}},
    };
}

TEST(SpectrumThreads, SeveralThreadsGiveTheSerialResultsBitForBit) {
    std::vector<ThreadStep> steps = model_moves();
    steps.push_back({"gain moved", [](Vlkcom& v) {
                         for (int g = 1; g <= 3; ++g) v.geo_params.exp_par(exp_slot::kGain, g) *= 1.01f;
                     }, {1, 2, 3}});
    expect_threads_match_serial(steps);
}

// With the low-energy correction every synthesis rebuilds the spread tables of the elements
// it follows: each thread in its own work, from the same set-up.
TEST(SpectrumThreads, LowEnergyPassGivesTheSerialResultsBitForBit) {
    expect_threads_match_serial(model_moves(), {{"rbs160.geo", testing::kLowEnergyRbsGeometry}});
}

// Roughness and a PIXE spectrum beside backscattering spectra: each thread runs the
// roughness pass, and the shared X-ray engine, in its own work.
TEST(SpectrumThreads, RoughSampleGivesTheSerialResultsBitForBit) {
    expect_threads_match_serial(model_moves(), {{"ausio2si.str", "1 100000\n3\nAu\n0 0\n0 0\nSiO2\n0 0\n0 0\nSi\n0 0\nS\n"
                                                                  "rough\n1 0 0\n0 0\n0 0\n0 0\n"},
                                                {"vlk.prf", "3\n30 1 0 0 5\n6500 0 1 0 300\n20000 0 0 1 1000\n"}});
}

TEST(SpectrumThreads, PixeSpectrumBesideBackscatteringGivesTheSerialResultsBitForBit) {
    const std::filesystem::path pixe = std::filesystem::path(VLK_SOURCE_DIR) / "examples" / "pixe";
    expect_threads_match_serial(model_moves(), {{"ausio2si.spc", "rbs_2027keV_He_AuSiO2Si.dat 3.2 rbs160 ausio2si\n"
                                                                  "steel.gup 1.0 pixe45\n"
                                                                  "rbs_2027keV_He_AuSiO2Si.dat 2.0 rbs160\n"},
                                                {"pixe45.geo", testing::read_text(pixe / "pixe45.geo")},
                                                {"steel.gup", testing::read_text(pixe / "steel.gup")}});
}

// Tables the fit renews between evaluations and set-up steps of the run driver reach the
// threads, which must simulate from the new tables, not from those they derived before.
TEST(SpectrumThreads, RenewedTablesAndSetUpStepsReachTheThreads) {
    expect_threads_match_serial({
        {"every spectrum", [](Vlkcom&) {}, {1, 2, 3}},
        {"first layer thicker", [](Vlkcom& v) { v.sample_layer.thick(1) *= 1.3f; }, {1, 2, 3}},
        {"straggling renewed for the thicker layer", renew_straggling, {1, 2, 3}},
        {"second layer thinner", [](Vlkcom& v) { v.sample_layer.thick(2) *= 0.9f; }, {1, 2, 3}},
        {"lowest energy raised, set-up done", [](Vlkcom& v) {
             for (int g = 1; g <= 3; ++g) v.geometry_setup.emin_geo(g) += 400.0f;
             setup_done(v);
         }, {1, 2, 3}},
        {"first layer thinner", [](Vlkcom& v) { v.sample_layer.thick(1) *= 0.8f; }, {1, 2, 3}},
    });
}

// A table the fit renews in the set-up is read by the threads where it stands, and the
// spread tables each thread derives from it follow its generation: no thread simulates from
// the tables of an earlier generation, and none copies the caller's work or state again.
TEST(SpectrumThreads, RenewedSpreadTablesReachTheThreadsWithoutCopies) {
    const std::uint64_t copies = expect_threads_match_serial({
        {"every spectrum", [](Vlkcom&) {}, {1, 2, 3}},
        {"spread tables wider", [](Vlkcom& v) { widen_spread_tables(v, 1.5f); }, {1, 2, 3}},
        {"first layer thicker", [](Vlkcom& v) { v.sample_layer.thick(1) *= 1.2f; }, {1, 2, 3}},
        {"spread tables narrower, two spectra", [](Vlkcom& v) { widen_spread_tables(v, 0.6f); }, {2, 3}},
        {"straggling renewed", renew_straggling, {1, 2, 3}},
        {"resolution wider", [](Vlkcom& v) {
             for (int g = 1; g <= 3; ++g) v.geo_params.exp_par(exp_slot::kFwhm, g) *= 1.2f;
         }, {1, 2, 3}},
    });
    EXPECT_EQ(copies, 2u);  // one per extra thread, at the first evaluation
}

// Evaluations that flag more spectra than any before them use a thread that was idle so
// far: it must start with the next evaluation, not at once beside the caller.
TEST(SpectrumThreads, MoreSpectraFlaggedThanBeforeUseTheIdleThreadInStep) {
    expect_threads_match_serial({
        {"two spectra", [](Vlkcom&) {}, {2, 3}},
        {"two spectra, first layer thicker", [](Vlkcom& v) { v.sample_layer.thick(1) *= 1.1f; }, {2, 3}},
        {"every spectrum", [](Vlkcom& v) { v.sample_layer.thick(2) *= 0.9f; }, {1, 2, 3}},
        {"every spectrum again", [](Vlkcom& v) { v.sample_layer.thick(1) *= 0.95f; }, {1, 2, 3}},
    });
}

// The caller and the threads take the flagged spectra as each comes free, so which thread
// simulates a spectrum changes from one evaluation to the next. Here the threads start on
// the one core the caller holds for the first evaluations, so they come late and the caller
// simulates most spectra in its own work; then the caller moves to every core and the threads
// take their part. A spectrum must come out the same whichever thread's work and derived
// tables simulated it before.
TEST(SpectrumThreads, SpectraTakenByWhicheverThreadIsFreeGiveTheSerialResults) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    auto pin = [&](Vlkcom&) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    };
    auto unpin = [&](Vlkcom&) { ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0); };
    std::vector<ThreadStep> steps = {{"caller and threads on one core", pin, {1, 2, 3}}};
    auto moves = [&] {
        for (const ThreadStep& m : model_moves()) steps.push_back(m);
        steps.push_back({"gain moved", [](Vlkcom& v) {
                             for (int g = 1; g <= 3; ++g) v.geo_params.exp_par(exp_slot::kGain, g) *= 1.01f;
                         }, {1, 2, 3}});
        steps.push_back({"first layer back", [](Vlkcom& v) { v.sample_layer.thick(1) /= 1.1f; }, {1, 2, 3}});
    };
    moves();
    steps.push_back({"caller on every core", unpin, {1, 2, 3}});
    moves();
    moves();
    expect_threads_match_serial(steps);
    cpu_set_t now;
    CPU_ZERO(&now);
    ASSERT_EQ(sched_getaffinity(0, sizeof now, &now), 0);
    EXPECT_TRUE(CPU_EQUAL(&now, &all));
}

}  // namespace
}  // namespace vlk
