// The layer records of a profile file: a layer may be wrapped over whole lines, but one that
// begins on a line short of its values and takes the first numbers of the next line (the
// next layer's thickness read as its last concentration, that layer lost) ends the run,
// naming the line where it begins, what that line holds and what a layer takes.
#include "input/profile_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sample_setup.h"

namespace vlk {
namespace {

using testing::SampleState;
using testing::ScratchFolder;
using testing::stop_message;

// The structure-file switches and run kind that decide what a layer holds.
struct Form {
    int nmols = 2;
    bool inclusions = false;
    bool roughness = false;
    bool fitting = false;
};

void set_form(Vlkcom& v, const Form& f) {
    v.sample.flag_sphere = f.inclusions;
    v.sample.rough_code(1) = f.roughness ? 1 : 0;
    v.run_options.option_number = f.fitting ? 1 : 0;
}

// A state of the form that has read `text` as "vlk.prf"; `stop` is the message the read ended
// the run with, "" when it read.
struct ProfileRead {
    ScratchFolder dir;
    SampleState s;
    std::string stop;
    ProfileRead(const Form& form, const std::string& text) : s(2, form.nmols) {
        set_form(s.v, form);
        dir.write("vlk.prf", text);
        stop = stop_message([&] { READPRF(s.v); });
    }
};

TEST(ProfileLayerRecords, ALayerShortOfItsLineIsRefusedWhereItBegins) {
    const Form three{3};
    const Form rough_fit{2, false, true, true};
    const Form inclusions{2, true};
    struct Case {
        const char* what;
        Form form;
        const char* text;
        std::string message;
    } cases[] = {
        {"one concentration short: the next layer's thickness taken", three,
         "3\n30 1 0\n6500 0 1 0\n20000 0 0 1\n",
         "Error reading vlk.prf, line 2: the line holds 3 numbers, where a layer of this sample takes 4 (the "
         "thickness and 3 concentrations); layer 1 of 3 would take \"6500\" of line 3 and leave the rest of that "
         "line unread"},
        {"a later layer", three, "3\n30 1 0 0\n6500 0 1\n20000 0 0 1\n",
         "Error reading vlk.prf, line 3: the line holds 3 numbers, where a layer of this sample takes 4"},
        {"a layer begun over two lines, short on its second", three, "2\n30 1\n0\n6500 0 1 0\n",
         "Error reading vlk.prf, line 2: the line holds 2 numbers, where a layer of this sample takes 4 (the "
         "thickness and 3 concentrations); layer 1 of 2 would take \"6500\" of line 4"},
        {"fit flags missing in a fitting run", rough_fit, "2\n100 1 1 7.5\n200 1 1 5\n",
         "Error reading vlk.prf, line 2: the line holds 4 numbers, where a layer of this sample takes 5 (the "
         "thickness and 2 concentrations, the roughness and its fit flag); layer 1 of 2 would take \"200\" of "
         "line 3"},
        // A profile written without roughness, read for a structure with it: the roughness and
        // its flag would be the next layer's thickness and first concentration, no integer.
        {"a profile without roughness read with it", rough_fit,
         "2\n0.100000E+03    30.0000    70.0000\n0.200000E+03    50.0000    50.0000\n",
         "Error reading vlk.prf, line 3: \"50.0000\" is not an integer (layer 1 of 2: the thickness and 2 "
         "concentrations, the roughness and its fit flag); the layer begins on line 2, which holds 3 numbers, "
         "where a layer of this sample takes 5 (the thickness and 2 concentrations, the roughness and its fit "
         "flag)"},
        {"inclusion fraction missing", inclusions, "2\n100 1 1\n200 1 1 0.1\n",
         "Error reading vlk.prf, line 2: the line holds 3 numbers, where a layer of this sample takes 4 (the "
         "thickness and 2 concentrations, the inclusion volume fraction)"},
        {"last layer short before the written-back lines", Form{},
         "2\n100 1 1\n200 1\n thickness(1e15at/cm2), comp_molecules...\n",
         "Error reading vlk.prf, line 4: \"thickness(1e15at\" is not a number (layer 2 of 2: the thickness "
         "and 2 concentrations); the layer begins on line 3, which holds 2 numbers, where a layer of this "
         "sample takes 3 (the thickness and 2 concentrations)"},
        {"last layer short at the end of the file", Form{}, "2\n100 1 1\n200 1\n",
         "Error reading vlk.prf, line 4: end of file while reading a value (layer 2 of 2: the thickness and 2 "
         "concentrations); the layer begins on line 3, which holds 2 numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProfileRead read(c.form, c.text);
        EXPECT_EQ(read.stop.rfind(c.message, 0), 0u) << read.stop;
        EXPECT_EQ(read.s.console().at(1), " Problem with file vlk.prf     ");
    }
}

// A layer wrapped over whole lines reads: the results writer wraps the layers of a sample of
// more than 92 molecules so, and a long layer may be written so by hand. Text after the last
// value on its line is no value of the layer.
TEST(ProfileLayerRecords, LayersWrappedOverWholeLinesRead) {
    // 95 molecules in the writer's form: the thickness and 92 values, then 3 on a line.
    std::string wrapped = "2\n";
    for (int j = 1; j <= 2; ++j) {
        wrapped += "0.100000E+03";
        for (int i = 1; i <= 95; ++i) {
            if (i == 93) wrapped += "\n";
            wrapped += i == 90 + j ? "  100.0000" : "    0.0000";
        }
        wrapped += "\n";
    }
    struct Case {
        const char* what;
        Form form;
        std::string text;
        int molecule;  // the molecule of layer 2 at 100 %
        float rough;
    } cases[] = {
        {"written wrapped", Form{95}, wrapped, 92, 0},
        {"a value a line", Form{2}, "2\n100\n0\n1 text\n100 1\n0\n", 1, 0},
        {"the fit flag on a line of its own", Form{2, false, true, true}, "2\n100 0 1 7.5\n1\n100 1 0 5\n0\n", 1,
         5},
        {"repeat counts", Form{3}, "2\n100 2*0 1\n100 1 2*0\n", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProfileRead read(c.form, c.text);
        const Vlkcom& v = read.s.v;
        EXPECT_EQ(read.stop, "");
        EXPECT_EQ(v.sample.nlay, 2);
        EXPECT_EQ(v.sample_layer.thick(2), 100.0f);
        EXPECT_EQ(v.sample_layer.atconc(c.molecule, 2), 1.0f);
        EXPECT_EQ(v.sample_layer.roughpar(1, 2), c.rough);
    }
}

}  // namespace
}  // namespace vlk
