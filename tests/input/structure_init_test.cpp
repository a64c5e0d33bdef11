#include "input/structure_init.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolbox/interpreter.h"
#include "support/sample_setup.h"

namespace vlk {
namespace {

using testing::SampleState;
using testing::ScratchFolder;
using testing::stop_message;

// Si and Ge, the concentration of Ge following the formula of the file "ge.frm".
const char* kFormulaStructure = "0\n2\nSi\n0 0\n0 0\n Ge \nF\nge.frm\n";

struct Formula {
    ScratchFolder dir;
    SampleState s{2, 2};
    explicit Formula(const std::string& formula_file) {
        s.v.run_options.xdminx = 100;
        s.v.run_options.maxthick = 20000;
        s.v.batch_entry.structure_file(1) = dir.write("film.str", kFormulaStructure).string();
        dir.write("ge.frm", formula_file);
        s.v.sample.mcmc_running = true;
        INITSTRUCTURE(s.v);
    }
};

TEST(INITSTRUCTURE, ReadsTheFormulaFileAndItsParameters) {
    Formula f("A0 + A1 * T\n0.1 0 1 1\n2e-5, 0, 1e-4, 0\n0.5 0.4 0.6\n1\nnot a record\n");
    const Sample& smp = f.s.v.sample;
    EXPECT_FALSE(smp.mcmc_running);
    EXPECT_EQ(f.s.v.sizing.nels, 2);
    EXPECT_EQ(smp.n_formula_vars, 4);  // t, a0, a1, a2
    EXPECT_EQ(smp.formula_text, "a0+a1*t");
    EXPECT_EQ(smp.formula_par(1, 1), 0.1f);
    EXPECT_EQ(smp.formula_par(2, 3), 1e-4f);
    EXPECT_EQ(smp.formula_par(3, 2), 0.4f);
    EXPECT_EQ(smp.formula_fit(1), 1);
    EXPECT_EQ(smp.formula_fit(3), 1);
    EXPECT_EQ(f.s.console(), std::vector<std::string>{" Equation for molecule Ge in file ge.frm"});
    // Largest value: a0 + a1 t at t = 2000 dt = 19990.005 (dt = 20000 / 2001).
    EXPECT_FLOAT_EQ(smp.formula_max, 0.1f + 2e-5f * (2000 * (20000.0f / 2001)));
}

TEST(INITSTRUCTURE, FormulaFilesWithoutParametersOrWithAWrongFormula) {
    Formula only("t / 40000\n");
    EXPECT_EQ(only.s.v.sample.n_formula_vars, 1);
    EXPECT_FLOAT_EQ(only.s.v.sample.formula_max, 2000 * (20000.0f / 2001) / 40000);

    Formula zero("0 * t\n");
    EXPECT_EQ(zero.s.v.sample.formula_max, 1e20f);

    Formula clamped("2 - t\n");
    EXPECT_EQ(clamped.s.v.sample.formula_max, 1.0f);

    Formula wrong("a0 +* t\n1 0 2 0\n");
    EXPECT_EQ(wrong.s.console(),
              (std::vector<std::string>{
                  " Something wrong with the formula in file ge.frm" + std::string(44, ' '),
                  " Equation for molecule Ge in file ge.frm"}));
}

TEST(INITSTRUCTURE, AMissingFormulaFileStopsTheRun) {
    ScratchFolder dir;
    SampleState s(2, 2);
    s.v.batch_entry.structure_file(1) = dir.write("film.str", kFormulaStructure).string();
    EXPECT_EQ(stop_message([&] { INITSTRUCTURE(s.v); }), " Problem with formula file ge.frm");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "ge.frm"));
}

TEST(VAR_FORMULA, SpreadAcrossASlab) {
    Formula f("t / 10000\n");
    Vlkcom& v = f.s.v;
    v.sample.formula_max = 0.5f;
    struct Case {
        float slab, min_layer, t0;
        int m;  // depths sampled
    } cases[] = {
        {55, 5, 0, 11},       // m = int(55 / 5 + 0.5)
        {20, 5, 100, 10},     // fewer than 10 become 10
        {1000, 5, 0, 100},    // more than 100 become 100
        {300, 0, 50, 10},     // min_layer_thick 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slab);
        v.depth_slab.slab_thick(2) = c.slab;
        v.sample.min_layer_thick = c.min_layer;
        // A linear formula: the first and last depths, t0 + dt/2 and t0 + (m - 1/2) dt,
        // are (m - 1) dt apart, dt = slab / (m + 1).
        const float dt = c.slab / static_cast<float>(c.m + 1);
        const Sample before = v.sample;
        EXPECT_NEAR(VAR_FORMULA(v, c.t0, 2), (c.m - 1) * dt / 10000 / 0.5f, 1e-6f);
        // The depths go to the interpreter, not into the model's formula parameters.
        EXPECT_TRUE(v.sample == before);
    }
}

TEST(VAR_FORMULA, ValuesOutsideZeroToOneCountAsTheLimits) {
    Formula f("t / 40 - 1\n");
    Vlkcom& v = f.s.v;
    v.sample.formula_max = 1;
    v.sample.min_layer_thick = 10;
    v.depth_slab.slab_thick(1) = 110;  // m = 11, dt = 110 / 12: depths 4.58 .. 96.25
    EXPECT_FLOAT_EQ(VAR_FORMULA(v, 0, 1), 1.0f);  // from -0.89 (clamped to 0) to 1.41 (to 1)
}

}  // namespace
}  // namespace vlk
