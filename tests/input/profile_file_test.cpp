/*
 * Checks how READPRF takes a depth profile from a text file into the sample state, and how
 * profile_file chooses the name of that file. A typical test writes the profile into a scratch
 * folder, sets the switches of a SampleState, calls READPRF and then looks at the layers, the
 * console or the stop message. The switches have to be set before the call, because they decide
 * which values follow the concentrations on a layer. A read that fails ends in a stop message and
 * must leave the profile read earlier in place.
 */
#include "input/profile_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/sample_setup.h"

namespace vlk {
namespace {

using testing::SampleState;
using testing::ScratchFolder;
using testing::stop_message;

const std::string kReading = " Reading initial/simulated depth profile from vlk.prf";

// Molecules and layers count from 1 in the sample state, while the returned vector counts from 0:
// molecule 1 is element 0.
std::vector<float> layer_concentrations(const Vlkcom& v, int j) {
    std::vector<float> c;
    for (int i = 1; i <= v.sizing.nmols; ++i) c.push_back(v.sample_layer.atconc(i, j));
    return c;
}

// Concentrations are divided by their sum, so 30 and 70 become 0.3 and 0.7. The comma in "1,1"
// separates two values, giving 0.5 each. The raw lines are kept as written, the count line at
// index 0, and the trailing text line is not counted in nprf_start.
TEST(READPRF, ReadsLayersNormalisesThemAndKeepsTheLines) {
    ScratchFolder dir;
    SampleState s(2, 2);
    dir.write("vlk.prf",
              " 2\n1.000000E+02    30.0000    70.0000\n2.5e2 1,1\n"
              "thickness(1e15at/cm2), comp_molecules...\n");
    READPRF(s.v);
    const SampleLayer& l = s.v.sample_layer;
    EXPECT_EQ(s.v.sample.nlay, 2);
    EXPECT_EQ(l.thick(1), 100.0f);
    EXPECT_EQ(l.thick(2), 250.0f);
    EXPECT_EQ(layer_concentrations(s.v, 1), (std::vector<float>{0.3f, 0.7f}));
    EXPECT_EQ(layer_concentrations(s.v, 2), (std::vector<float>{0.5f, 0.5f}));
    EXPECT_EQ(l.nprf_start, 2);
    EXPECT_EQ(l.prf_start(0), " 2");
    EXPECT_EQ(l.prf_start(1), "1.000000E+02    30.0000    70.0000");
    EXPECT_EQ(l.prf_start(2), "2.5e2 1,1");
    EXPECT_EQ(s.console(), std::vector<std::string>{kReading});
}

// With a formula the value given for that molecule is dropped before the sum is taken: 20 and 30
// of 50 give 0.4 and 0.6. A layer of zeros has no sum to divide by and is shared out equally, a
// third for each of three molecules.
TEST(READPRF, ConcentrationCases) {
    struct Case {
        const char* name;
        const char* layer;
        bool formula;  // molecule 2 follows a formula
        std::vector<float> expected;
    } cases[] = {
        {"values over several lines", "100\n20\n 50 30 ignored text\n", false, {0.2f, 0.5f, 0.3f}},
        {"formula column replaced by 0", "100 20 50 30\n", true, {0.4f, 0, 0.6f}},
        {"all zero", "100 0 0 0\n", false, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        SampleState s(3, 3);
        s.v.sizing.flag_formula = c.formula;
        s.v.sample.formula_mol = c.formula ? 2 : -1;
        dir.write("vlk.prf", std::string("1\n") + c.layer);
        READPRF(s.v);
        const std::vector<float> got = layer_concentrations(s.v, 1);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(got[i], c.expected[i]) << i;
    }
}

// After the concentrations come the inclusion fraction, the roughness and its fit flag, each
// present only if the switches or the run kind ask for it. In a simulation the flag is not read
// even when the line holds one; in a fitting run it is read, and may stand on the next line.
TEST(READPRF, LayerLineFormsOfInclusionsAndRoughness) {
    struct Case {
        const char* name;
        bool inclusions;
        int rough_code;
        int option;
        const char* layer;
        float fvol, rough;
        int fit;
    } cases[] = {
        {"roughness, simulation", false, 1, 0, "100 1 1 7.5\n", 0, 7.5f, 3},
        {"roughness with flag, simulation", false, 1, 0, "100 1 1 7.5 1\n", 0, 7.5f, 3},
        {"roughness, fitting run", false, 1, 1, "100 1 1 7.5\n0\n", 0, 7.5f, 0},
        {"inclusions", true, 0, 0, "100 1 1 0.25\n", 0.25f, 0, 3},
        {"inclusions and roughness, fit", true, 1, 72, "100 1 1 0.25 7.5 1\n", 0.25f, 7.5f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        SampleState s(2, 2);
        s.v.sample.flag_sphere = c.inclusions;
        s.v.sample.rough_code(1) = c.rough_code;
        s.v.run_options.option_number = c.option;
        // A starting value no case writes in its file: 3 after the read means that the flag was
        // not taken from the profile.
        s.v.sample_layer.roughpar_fit(1, 1) = 3;
        dir.write("vlk.prf", std::string("1\n") + c.layer);
        READPRF(s.v);
        EXPECT_EQ(s.v.sample.nlay, 1);
        EXPECT_EQ(layer_concentrations(s.v, 1), (std::vector<float>{0.5f, 0.5f}));
        EXPECT_EQ(s.v.sample_layer.fvol_sphere(1), c.fvol);
        EXPECT_EQ(s.v.sample_layer.roughpar(1, 1), c.rough);
        EXPECT_EQ(s.v.sample_layer.roughpar_fit(1, 1), c.fit);
    }
}

// Fractions outside 0 to 1 are corrected with a message instead of stopping the run: 1.3 becomes 1
// and -0.2 becomes 0. The roughness of 60 in layer 1 is beyond half of the thickness 100, while
// the 50 of layer 2 is exactly half; the warning appears once.
TEST(READPRF, ClampsTheInclusionFractionAndWarnsOfWideGaussianRoughness) {
    ScratchFolder dir;
    SampleState s(2, 2);
    s.v.sample.flag_cylinder = true;
    s.v.sample.rough_code(1) = 1;
    s.v.sample.force_gauss_roughness = true;
    dir.write("vlk.prf", "2\n100 1 1 1.3 60\n100 1 1 -0.2 50\n");
    READPRF(s.v);
    EXPECT_EQ(s.v.sample_layer.fvol_sphere(1), 1.0f);
    EXPECT_EQ(s.v.sample_layer.fvol_sphere(2), 0.0f);
    EXPECT_EQ(s.console(),
              (std::vector<std::string>{
                  kReading,
                  " Inclusion fraction in layer            1  bigger than 1, corrected to 1",
                  " Inclusion fraction in layer            2  smaller than 0, corrected to 0",
                  "Maximum Gaussian roughness in model 1 is 50% of layer thickness   DISABLE "
                  "DISABLED"}));
}

TEST(READPRF, FirstRoughnessCodeOtherThanZeroOrOneReadsNoLayerValues) {
    ScratchFolder dir;
    SampleState s(2, 2);
    s.v.sample.rough_code(1) = 2;
    // A marker: still 42 after the read, it shows that the thickness 100 of the file was not
    // stored, although the layer count and the raw lines were.
    s.v.sample_layer.thick(1) = 42;
    dir.write("vlk.prf", "2\n100 30 70\n200 50 50\n");
    READPRF(s.v);
    EXPECT_EQ(s.v.sample.nlay, 2);
    EXPECT_EQ(s.v.sample_layer.thick(1), 42.0f);
    EXPECT_EQ(s.v.sample_layer.atconc(1, 1), 0.0f);
    EXPECT_EQ(s.v.sample_layer.prf_start(2), "200 50 50");
}

// A profile that cannot be read ends the run, so no sample is simulated from a profile that
// was not read; what had been read before stays as it was.
TEST(READPRF, AFailedReadEndsTheRunAndLeavesTheProfileAsItWas) {
    ScratchFolder dir;
    SampleState s(2, 2);
    dir.write("vlk.prf", "1\n100 30 70\n");
    // Puts a good one-layer profile in place. The failing reads below work on this same state, so
    // the checks in the loop compare against these values.
    READPRF(s.v);
    const std::string problem = " Problem with file vlk.prf     ";
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
        const char* stop;  // how the stop message starts
    } cases[] = {
        {"no file", nullptr, "Cannot open the profile file vlk.prf"},
        {"end of file in layer 3", "3\n10 1 1\n20 1 1\n30 1\n",
         "Error reading vlk.prf, line 5: end of file while reading a value (layer 3 of 3: "
         "the thickness and 2 concentrations)"},
        {"text in layer 2", "2\n10 1 1\n20 x 1\n",
         "Error reading vlk.prf, line 3: \"x\" is not a number (layer 2 of 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file of the case before, or the good profile at first, would otherwise be found by
        // the case that needs no file.
        std::filesystem::remove(dir.path() / "vlk.prf");
        if (c.text) dir.write("vlk.prf", c.text);
        s.platform->console.clear();
        const std::string stop = stop_message([&] { READPRF(s.v); });
        // rfind with position 0 tests how the text starts, so a case may leave out the end of the
        // message.
        EXPECT_EQ(stop.rfind(c.stop, 0), 0u) << stop;
        EXPECT_EQ(s.console(), (std::vector<std::string>{kReading, problem, stop}));
        EXPECT_EQ(s.v.sample.nlay, 1);
        EXPECT_EQ(s.v.sample_layer.thick(1), 100.0f);
        // Layer 2 has the thickness 20 in the first broken file; 0 here shows that the values are
        // stored only once the whole profile has been read.
        EXPECT_EQ(s.v.sample_layer.thick(2), 0.0f);
        EXPECT_EQ(s.v.sample_layer.nprf_start, 1);
        EXPECT_EQ(s.v.sample_layer.prf_start(1), "100 30 70");
    }
    // A missing profile is never created.
    std::filesystem::remove(dir.path() / "vlk.prf");
    stop_message([&] { READPRF(s.v); });
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "vlk.prf"));
}

TEST(READPRF, ALayerCountThatCannotBeUsedStopsTheRun) {
    // Text, zero, a negative count and 101 are refused alike, before any layer line is needed: the
    // files hold nothing but the count.
    for (const char* text : {"x\n", "101\n", "0\n", "-2\n"}) {
        SCOPED_TRACE(text);
        ScratchFolder dir;
        SampleState s(2, 2);
        dir.write("vlk.prf", text);
        EXPECT_EQ(stop_message([&] { READPRF(s.v); }).rfind("Error reading ", 0), 0u);
    }
}

// A negative thickness or concentration once gave negative yields, and thicknesses far
// beyond any film overflowed the counts: such a layer stops the run, naming the line where
// its values end.
TEST(READPRF, LayersNoSampleCanHaveStopTheRun) {
    struct Case {
        const char* layers;
        const char* message;
    } cases[] = {
        {"100 50 50\n-5 1\n 1\n",
         "Error reading vlk.prf, line 4: layer 2 has the thickness -5, 0 to 1e+10 (1e15 at/cm2) "
         "expected"},
        {"1e30 50 50\n",
         "Error reading vlk.prf, line 2: layer 1 has the thickness 1e+30, 0 to 1e+10 (1e15 at/cm2) "
         "expected"},
        {"100 -10 50\n",
         "Error reading vlk.prf, line 2: layer 1 has the concentration -10 of molecule 1, 0 to 1e+30 "
         "expected"},
        {"100 50 -0.1\n",
         "Error reading vlk.prf, line 2: layer 1 has the concentration -0.1 of molecule 2, 0 to 1e+30 "
         "expected"},
        {"100 3e38 3e38\n",
         "Error reading vlk.prf, line 2: layer 1 has the concentration 3e+38 of molecule 1, 0 to "
         "1e+30 expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layers);
        ScratchFolder dir;
        SampleState s(2, 2);
        dir.write("vlk.prf", std::string("2\n") + c.layers + "0 1 1\n");
        EXPECT_EQ(stop_message([&] { READPRF(s.v); }), c.message);
    }
    // The bounds themselves are layers.
    ScratchFolder dir;
    SampleState s(2, 2);
    // A thickness of 0, a concentration of 0 and the thickness 1e10 are all accepted, so the
    // ranges include their ends.
    dir.write("vlk.prf", "2\n0 0 1\n1e10 1 0\n");
    READPRF(s.v);
    EXPECT_EQ(s.v.sample_layer.thick(2), 1e10f);
}

// Roughness and void fractions no layer can have (a roughness of 1e30 or a layer all void
// gave NaN in every result, a roughness of 100 times the thickness ran for minutes) stop the
// run naming the line; the bounds themselves are read.
TEST(READPRF, RoughnessAndVoidFractionsNoLayerCanHaveStopTheRun) {
    // For model 1 the bound grows with the layer: 2.3548 * 100 = 235.48, so 235.4 is read and
    // 235.6 refused. Model 6 takes a relative spread from 0 to 1, with 1 included. A void fraction
    // has to stay below 1, whereas an inclusion of material may fill the layer.
    struct Case {
        const char* what;
        int model;        // 1, 4 or 6
        bool void_incl;
        const char* layer;
        const char* message;  // "": read
    } cases[] = {
        // A standard deviation of the thickness itself: a FWHM of 2.3548 thicknesses.
        {"model 1 at the bound", 1, false, "100 1 1 235.4\n", ""},
        {"model 1 beyond the bound", 1, false, "100 1 1 235.6\n",
         "Error reading vlk.prf, line 2: layer 1 has the roughness 235.6, 0 to 235.48"},
        {"model 1 beyond the bound, why", 1, false, "100 1 1 235.6\n",
         " (1e15 at/cm2, 2.3548 times its thickness) expected: the FWHM of the layer's thickness distribution, "
         "whose standard deviation is at most the thickness"},
        {"model 1, 100 times the thickness", 1, false, "100 1 1 1e4\n", "layer 1 has the roughness 10000, 0 to"},
        {"model 1, negative", 1, false, "100 1 1 -1\n", "layer 1 has the roughness -1, 0 to"},
        {"model 4, 1e30", 4, false, "100 1 1 1e30\n", "layer 1 has the roughness 1e+30, 0 to"},
        {"model 6 at 1", 6, false, "100 1 1 1\n", ""},
        {"model 6, 1e30", 6, false, "100 1 1 1e30\n",
         "Error reading vlk.prf, line 2: layer 1 has the relative density spread 1e+30 (roughness model 6), "
         "0 to 1 expected"},
        {"void fraction just below 1", 0, true, "100 1 1 0.999\n", ""},
        {"void fraction 1", 0, true, "100 1 1 1\n",
         "Error reading vlk.prf, line 2: layer 1 has the void fraction 1, below 1 expected: a layer all void "
         "holds none of the atoms of its thickness"},
        {"void fraction above 1", 0, true, "100 1 1 1.5\n", "layer 1 has the void fraction 1.5, below 1"},
        {"material fraction 1: a layer all inclusion", -1, false, "100 1 1 1\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder dir;
        SampleState s(2, 2);
        // A model above 0 selects roughness, with no inclusions. The other values select
        // inclusions without roughness, so the fourth number of the layer line is read as a volume
        // fraction.
        if (c.model > 0) {
            s.v.sample.rough_code(1) = 1;
            s.v.sample.rough_model(c.model) = 1;
        } else {
            s.v.sample.flag_sphere = true;
            s.v.sample.flag_void_incl = c.void_incl;
            // An inclusion of material needs a molecule, here number 2; voids have none, given as
            // 0.
            s.v.sample.incl_mol = c.void_incl ? 0 : 2;
        }
        dir.write("vlk.prf", std::string("1\n") + c.layer);
        const std::string stop = stop_message([&] { READPRF(s.v); });
        // The empty message needs its own check: find("") succeeds in any string, so the other
        // branch would pass even if the run had stopped.
        if (*c.message == 0) EXPECT_EQ(stop, "");
        else EXPECT_NE(stop.find(c.message), std::string::npos) << stop;
    }
}

// The name takes up to three characters of the batch name, cut at its first dot, then two for the
// sample number. Tens from 10 on become letters: 105 is ten tens and 5, "a5", and 359 is 35 tens
// and 9, "z9". Smaller numbers are padded, 3 to "03". The folder is kept, with a backslash turned
// into a slash.
TEST(ProfileFile, NameOfTheSamplesOwnProfile) {
    struct Case {
        const char* batch;
        int sample;
        const char* name;
    } cases[] = {
        {"ab.spc", 12, "ab12.prf"},         {"xyzw.spc", 105, "xyza5.prf"},
        {"a.b.spc", 3, "a03.prf"},          {"runs/abc.spc", 359, "runs/abcz9.prf"},
        {"runs\\sio.spc", 7, "runs/sio07.prf"},
    };
    for (const Case& c : cases) {
        SampleState s(1, 1);
        s.v.run_options.batch_file = c.batch;
        s.v.isample = c.sample;
        // Without prf_from_batch the batch name and sample number have no effect on the name.
        EXPECT_EQ(profile_file(s.v), std::filesystem::path("vlk.prf"));
        s.v.run_options.prf_from_batch = true;
        EXPECT_EQ(profile_file(s.v), std::filesystem::path(c.name)) << c.batch;
    }
}

TEST(READPRF, ReadsTheSamplesOwnProfileInLowerCase) {
    ScratchFolder dir;
    SampleState s(2, 2);
    s.v.run_options.prf_from_batch = true;
    s.v.run_options.batch_file = "AB.spc";
    // Written in lower case while the batch name gives AB01.prf. The console still reports the
    // upper-case name, and the values 1 and 3 arrive as 0.25 and 0.75.
    dir.write("ab01.prf", "1\n100 1 3\n");
    READPRF(s.v);
    EXPECT_EQ(s.console(),
              std::vector<std::string>{" Reading initial/simulated depth profile from AB01.prf"});
    EXPECT_EQ(layer_concentrations(s.v, 1), (std::vector<float>{0.25f, 0.75f}));
}

}  // namespace
}  // namespace vlk
