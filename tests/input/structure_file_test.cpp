/*
 * Runs READSTR on small structure files and checks what it leaves in the sample state, on the
 * console and in its stop messages. Apart from one shipped data file, the input is written as a
 * string into a scratch folder, its path is put in entry 1 of the batch's structure files, and
 * READSTR then reads it through the shared state. Cases in a table each get a new folder and a new
 * state, so a value can only be left over where a test plants it first. For files that must be
 * refused, the call runs inside stop_message, whose text is compared with the expected one; an
 * empty text means the file was read to the end.
 */
#include "input/structure_file.h"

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

// The depth or thickness READSTR stores where a file sets no maximum. The tests compare it with
// exact equality, so it has to be the same float as the reader's own.
constexpr float kNoLimit = 1e32f;

// Copies entries 1 to n, counting from 1 as FArray does here, so a whole list can be compared in
// one check. n is the count the reader keeps beside the list; entries past it are not looked at,
// and n = 0 gives an empty vector.
std::vector<int> list_of(const FArray<int, 1>& list, int n) {
    std::vector<int> out;
    for (int k = 1; k <= n; ++k) out.push_back(list(k));
    return out;
}

// A structure file written in the scratch folder, read as the file of sample 1.
void read_structure(SampleState& s, const ScratchFolder& dir, const std::string& text) {
    // The path has to be stored before the call, since READSTR receives only the shared state and
    // finds the file name there.
    s.v.batch_entry.structure_file(1) = dir.write("sample.str", text).string();
    READSTR(s.v);
}

TEST(READSTR, ReadsEveryKindOfMoleculeBlockAndTheRoughnessSection) {
    SampleState s(5, 4);
    s.v.batch_entry.structure_file(1) = std::string(VLK_TEST_DATA) + "/layers.str";
    READSTR(s.v);
    const Sample& smp = s.v.sample;
    const SampleMolecule& m = s.v.sample_molecule;

    EXPECT_EQ(smp.thick_min, 10.0f);
    EXPECT_EQ(smp.thick_max, 5000.0f);
    EXPECT_EQ(s.v.sizing.nmols, 4);
    // A compound name: the definition from the shipped compound list, the name as written.
    EXPECT_EQ(m.molname(1), " Si 1 O 2 6.60");
    EXPECT_EQ(m.molname_in(1), "SiO2");
    EXPECT_EQ(m.molname(3), "( Si 1 O 2 ) 0.3 ( Al 2 O 3 ) ?x0.7");

    // These plain arrays count from 0 while the molecules count from 1, hence the i - 1 in the
    // loop below.
    const float mindepth[] = {0, 0, 100, 50};
    const float maxdepth[] = {kNoLimit, 200, kNoLimit, kNoLimit};  // S forces no maximum
    const float maxconc[] = {1, 0, 1, 1};
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.mindepth(i), mindepth[i - 1]);
        EXPECT_EQ(m.maxdepth(i), maxdepth[i - 1]);
        EXPECT_EQ(m.maxconc(i), maxconc[i - 1]);
    }
    EXPECT_EQ(m.minconc(2), 0.2f);
    // Molecule 3 is in the D list and therefore not among the free ones, while molecule 4, marked
    // S, stays in the free list as well.
    EXPECT_EQ(list_of(m.mol_free_list, smp.n_mol_free), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(list_of(m.mol_d_list, smp.n_mol_d), (std::vector<int>{3}));
    // A limit at either end is enough to enter the depth list: molecule 2 has the maximum 200,
    // molecules 3 and 4 have only the minimums 100 and 50. Molecule 1, with neither, stays out.
    EXPECT_EQ(list_of(m.mol_depth_list, smp.n_mol_depth), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(list_of(m.mol_conc_list, smp.n_mol_conc), (std::vector<int>{2}));
    EXPECT_TRUE(smp.flag_mol_s);
    EXPECT_EQ(smp.mol_s, 4);
    EXPECT_EQ(smp.depth_window_max, kNoLimit);  // molecule 1 has no maximum depth
    EXPECT_FALSE(s.v.sizing.flag_formula);
    // -1 means that no molecule follows a formula; molecule numbers start at 1.
    EXPECT_EQ(smp.formula_mol, -1);

    // "ROUGH GAUSS", codes 1 0 0: layer roughness model 1 with the Gaussian override.
    EXPECT_TRUE(smp.roughness_on);
    EXPECT_TRUE(smp.force_gauss_roughness);
    EXPECT_EQ(smp.rough_code(1), 1);
    EXPECT_EQ(smp.rough_model(1), 1);
    // One sum stands for three checks, which holds as long as none of these flags is negative.
    EXPECT_EQ(smp.rough_model(4) + smp.rough_model(5) + smp.rough_model(6), 0);
    EXPECT_EQ(smp.rough_slots(1), 50);
    EXPECT_EQ(smp.rough_slots(3), 2);
    EXPECT_EQ(s.console(), (std::vector<std::string>{
                               "User imposed Gaussian roughness",
                               "Layer roughness model (1) on. Layer structure will not change"}));
}

TEST(READSTR, ClampsTheThicknessLimitsOfLineOne) {
    // A missing, zero or negative maximum becomes kNoLimit, and a negative minimum becomes 0. A
    // maximum below the minimum is raised to it, so "10 5" gives 10 and 10.
    struct Case {
        const char* line;
        float min, max;
    } cases[] = {
        {"5", 5, kNoLimit}, {"5 0", 5, kNoLimit}, {"10 5", 10, 10},
        {"-3 20", 0, 20},   {"7 -1", 7, kNoLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScratchFolder dir;
        SampleState s(1, 1);
        // The smallest complete file: the thickness line, the number of molecules, then for the
        // one molecule its name, its depth limits and its concentration limits. The roughness
        // section may be left out.
        read_structure(s, dir, std::string(c.line) + "\n1\nSi\n0 0\n0 0\n");
        EXPECT_EQ(s.v.sample.thick_min, c.min);
        EXPECT_EQ(s.v.sample.thick_max, c.max);
    }
}

TEST(READSTR, DepthWindowsAndConcentrationLimits) {
    // window_max is the deepest maximum over both molecules, so "0 300" beside the 0..500 of
    // molecule 1 gives 500, and a molecule without a maximum gives kNoLimit. An "s" molecule is
    // the exception: its 80 is dropped and its own maximum becomes kNoLimit, yet the window stays
    // at 500. For concentrations, "0 0" means no limits and is stored as 0 and 1, while in "0.2 0"
    // the maximum stays 0.
    struct Case {
        const char* depth;
        const char* conc;
        bool in_depth_list, in_conc_list;
        float maxdepth, minconc, maxconc, window_max;
    } cases[] = {
        {"0 0", "0 0", false, false, kNoLimit, 0, 1, kNoLimit},
        {"100 0", "0 0", true, false, kNoLimit, 0, 1, kNoLimit},
        {"0 300", "0.2 0", true, true, 300, 0.2f, 0, 500},
        {"0,300", "0.1, 0.6", true, true, 300, 0.1f, 0.6f, 500},
        {"50 80", "s", true, false, kNoLimit, 0, 1, 500},
        {"0 0", "d", false, false, kNoLimit, 0, 1, kNoLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.depth) + " / " + c.conc);
        ScratchFolder dir;
        SampleState s(2, 2);
        // Molecule 1 has the window 0..500; molecule 2 the case.
        read_structure(s, dir, std::string("0\n2\nSi\n0 500\n0 0\nAu\n") + c.depth + "\n" +
                                   c.conc + "\n");
        const SampleMolecule& m = s.v.sample_molecule;
        const Sample& smp = s.v.sample;
        // Molecule 1 is in the depth list in every case because of its 0..500 window, so a count
        // of 2 means that molecule 2 joined it.
        EXPECT_EQ(smp.n_mol_depth == 2, c.in_depth_list);
        // Molecule 1 has no concentration limits, so a count of 1 can only come from molecule 2.
        EXPECT_EQ(smp.n_mol_conc == 1, c.in_conc_list);
        EXPECT_EQ(m.maxdepth(2), c.maxdepth);
        EXPECT_EQ(m.minconc(2), c.minconc);
        EXPECT_EQ(m.maxconc(2), c.maxconc);
        EXPECT_EQ(smp.depth_window_max, c.window_max);
    }
}

TEST(READSTR, InclusionsAsTheLastEntry) {
    // Material 0 makes the inclusion a void; another number is the molecule it consists of. A
    // sphere line gives radius and organisation factor and leaves the height 0; a cylinder gives
    // radius, height and factor, which may run on to the next line, as in "4 20" followed by
    // "0.7".
    struct Case {
        const char* keyword;
        const char* material;
        const char* sizes;
        bool sphere, is_void;
        int incl_mol;
        float radius, height, k;
    } cases[] = {
        {"SPHERE", "0", "10.5 0.8", true, true, 0, 10.5f, 0, 0.8f},
        {"Spheres of gold", "2", "3, 0.5", true, false, 2, 3, 0, 0.5f},
        {"cylinder", "1", "4 20\n0.7", false, false, 1, 4, 20, 0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        ScratchFolder dir;
        SampleState s(2, 3);
        // Reading a new sample must clear this, otherwise the sphere volumes of the previous one
        // would leak into it.
        s.v.sample_layer.fvol_sphere(7) = 0.4f;  // left from an earlier sample
        read_structure(s, dir, std::string("0\n3\nSi\n0 0\n0 0\nAu\n0 0\n0 0\n") + c.keyword +
                                   "\n" + c.material + "\n" + c.sizes + "\n0 0\n0 0\n");
        const Sample& smp = s.v.sample;
        EXPECT_EQ(smp.flag_sphere, c.sphere);
        EXPECT_EQ(smp.flag_cylinder, !c.sphere);
        EXPECT_EQ(smp.flag_void_incl, c.is_void);
        EXPECT_EQ(smp.incl_mol, c.incl_mol);
        EXPECT_EQ(smp.incl_radius, c.radius);
        EXPECT_EQ(smp.incl_height, c.height);
        EXPECT_EQ(smp.incl_k, c.k);
        // The file announces three entries, but the inclusion is not a molecule and is taken off
        // the count, which leaves 2.
        EXPECT_EQ(s.v.sizing.nmols, 2);
        // These files have no roughness section; the inclusion alone switches roughness on.
        EXPECT_TRUE(smp.roughness_on);
        EXPECT_EQ(s.v.sample_layer.fvol_sphere(7), 0.0f);
        EXPECT_EQ(s.console(), (std::vector<std::string>{
                                   "sphere/cylinder in str only work in simulation or local "
                                   "search from PRF"}));
    }
}

// "sphere", "Sphere" and "SPHERE" are keywords, other mixtures of case are not. The name is put
// first on purpose: a real sphere entry there would stop the run for not being last, so reading
// two molecules shows that it was taken as a plain name.
TEST(READSTR, MixedCaseSphereIsAnOrdinaryMolecule) {
    ScratchFolder dir;
    SampleState s(2, 2);
    read_structure(s, dir, "0\n2\nsPhere\n0 0\n0 0\nAu\n0 0\n0 0\n");
    EXPECT_FALSE(s.v.sample.flag_sphere);
    EXPECT_EQ(s.v.sizing.nmols, 2);
}

TEST(READSTR, FormulaMolecule) {
    ScratchFolder dir;
    SampleState s(2, 2);
    // An "F" takes the place of the depth line and is followed by the formula file's name; no
    // concentration line comes after it. The formula file is not written here, since READSTR only
    // stores its name, backslash included, and does not need to open it.
    read_structure(s, dir, "0\n2\nSi\n0 0\n0 0\nGe\nF\nprofiles\\ge.frm\n");
    const Sample& smp = s.v.sample;
    const SampleMolecule& m = s.v.sample_molecule;
    EXPECT_TRUE(s.v.sizing.flag_formula);
    EXPECT_EQ(smp.formula_mol, 2);
    EXPECT_EQ(smp.formula_file, "profiles\\ge.frm");
    EXPECT_EQ(m.mindepth(2), 0.0f);
    EXPECT_EQ(m.maxdepth(2), kNoLimit);
    EXPECT_EQ(m.minconc(2), 0.0f);
    EXPECT_EQ(m.maxconc(2), 1.0f);
    // The formula molecule gets the limits of an unrestricted one and is counted among the free
    // molecules.
    EXPECT_EQ(list_of(m.mol_free_list, smp.n_mol_free), (std::vector<int>{1, 2}));
    EXPECT_EQ(smp.n_mol_conc, 0);
}

TEST(READSTR, RoughnessSections) {
    // The codes in the file are model numbers, while rough_code holds 1 for each position in use.
    // In "4 1 5" the first position selects model 4 and the third model 5, so all three codes
    // become 1 and rough_model(4) and rough_model(5) are set. With "0 0 0" no parameter lines have
    // to follow, and roughness is off.
    struct Case {
        const char* section;
        bool on, gauss, gamma;
        int code1, code2, code3, model1, model4, model5, model6;
        std::vector<std::string> console;
    } cases[] = {
        {"roughness\n0 0 0\n", false, false, false, 0, 0, 0, 0, 0, 0, 0, {}},
        {"rough gaussian\n1 0 0\n0 0\n0 0\n0 0\n", true, false, false, 1, 0, 0, 1, 0, 0, 0,
         {"Layer roughness model (1) on. Layer structure will not change"}},
        {"Rough\n4 1 5\n30 1\n2.5 0\n40 1\n", true, false, false, 1, 1, 1, 0, 1, 1, 0,
         {"Interfacial roughness model (4) on. Layer structure will not change",
          "Roughness model (2) on", "Interdiffusion model (5) on"}},
        {"rough gamma\n6 0 1\n0 0\n0 0\n0 0\n", true, false, true, 1, 0, 1, 0, 0, 0, 1,
         {"User imposed gamma roughness",
          "Density variation model (6) on. Layer structure will not change",
          "Roughness model (3) on"}},
        {"ROUGH\n0 1 0\n5 1\n0 0\n0 0\n", true, false, false, 0, 1, 0, 0, 0, 0, 0,
         {"Roughness model (2) on"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        ScratchFolder dir;
        SampleState s(1, 1);
        // Makes the "0 0 0" case meaningful: the flag can only end up false if READSTR resets it.
        s.v.sample.roughness_on = true;  // left from an earlier sample
        read_structure(s, dir, std::string("0\n1\nSi\n0 0\n0 0\n") + c.section);
        const Sample& smp = s.v.sample;
        EXPECT_EQ(smp.roughness_on, c.on);
        EXPECT_EQ(smp.force_gauss_roughness, c.gauss);
        EXPECT_EQ(smp.force_gamma_roughness, c.gamma);
        EXPECT_EQ(smp.rough_code(1), c.code1);
        EXPECT_EQ(smp.rough_code(2), c.code2);
        EXPECT_EQ(smp.rough_code(3), c.code3);
        EXPECT_EQ(smp.rough_model(1), c.model1);
        EXPECT_EQ(smp.rough_model(4), c.model4);
        EXPECT_EQ(smp.rough_model(5), c.model5);
        EXPECT_EQ(smp.rough_model(6), c.model6);
        EXPECT_EQ(s.console(), c.console);
    }
}

// Of the three lines after the codes, the first holds the angle of model 2 and goes to slot (2,
// 1), the other two go to (3, 1) and (3, 2). The second number on each line is its fit flag.
TEST(READSTR, RoughnessParametersGoToTheirSlots) {
    ScratchFolder dir;
    SampleState s(1, 1);
    read_structure(s, dir, "0\n1\nSi\n0 0\n0 0\nrough\n0 1 1\n30 1\n2.5 0\n40,1\n");
    const SampleLayer& l = s.v.sample_layer;
    // The angle is given in degrees and stored in radians: 30 becomes about 0.5236. The other
    // parameters are stored as written.
    EXPECT_FLOAT_EQ(l.roughpar(2, 1), 30 * 3.14159265f / 180);
    EXPECT_EQ(l.roughpar_fit(2, 1), 1);
    EXPECT_EQ(l.roughpar(3, 1), 2.5f);
    EXPECT_EQ(l.roughpar_fit(3, 1), 0);
    EXPECT_EQ(l.roughpar(3, 2), 40.0f);
    EXPECT_EQ(l.roughpar_fit(3, 2), 1);
}

TEST(READSTR, StopsOnMalformedFiles) {
    // The texts break one rule each: a sphere that is not last, a formula with a single molecule,
    // unreadable or missing numbers, fewer molecules than announced, an inclusion made of molecule
    // 3 when the file has no such molecule, and a second formula.
    struct Case {
        const char* text;
        std::string message;  // "" : only the start of the message is checked
        const char* starts_with;
    } cases[] = {
        {"0\n2\nsphere\n1\n1 1\n0 0\n0 0\nSi\n0 0\n0 0\n", "", " Structure file "},
        {"0\n1\nSi\nF\nx.frm\n", "", "Formula only allowed with more than one element! Check "},
        {"0\n1\nSi\n0 0\n0 0\nrough\n1 x 0\n", "", "Something wrong with roughness in str file"},
        {"0\n1\nSi\n0 0\n0 0\nrough\n0 1 0\n5 1\n", "", "Something wrong with roughness in str file"},
        {"0\n1\nSi\nabc 0\n0 0\n", "", "Error reading "},
        {"0\n1\nSi\n0\n0 0\n", "", "Error reading "},
        {"0\n2\nSi\n0 0\n0 0\n", "", "Error reading "},
        {"0\n2\nSi\n0 0\n0 0\nsphere\n3\n1 1\n0 0\n0 0\n", "", "Structure file "},
        // One formula file drives one molecule: a second "F" would take it away silently.
        {"0\n2\nSi 1 O 2\nF\np.frm\nAl 1 O 1\nF\nq.frm\n", "",
         "More than one molecule with a formula of depth (F) in structure file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScratchFolder dir;
        SampleState s(2, 2);
        const std::string msg = stop_message([&] { read_structure(s, dir, c.text); });
        // Searching backwards from position 0 can only match at the very start, so a result of 0
        // means that the message begins with the expected words.
        if (!c.message.empty()) EXPECT_EQ(msg, c.message);
        else EXPECT_EQ(msg.rfind(c.starts_with, 0), 0u) << msg;
    }
}

// A roughness line that cannot be read keeps its own words and names the file, the line
// and what the line should hold.
TEST(READSTR, RoughnessRefusalsNameFileLineAndWhatIsExpected) {
    struct Case {
        const char* text;
        const char* after;  // what follows "(file <name>, line "
    } cases[] = {
        {"0\n1\nSi\n0 0\n0 0\nrough\n1 x 0\n",
         "7: the three roughness codes (integers) after the roughness line expected; \"x\" is not an integer)"},
        {"0\n1\nSi\n0 0\n0 0\nrough\n", "7: the three roughness codes (integers) after the roughness line "
                                        "expected; end of file while reading a value)"},
        {"0\n1\nSi\n0 0\n0 0\nrough\n0 1 0\n5 1\n",
         "9: the first parameter of roughness models 3 and 5 and its fit flag (integer) expected; end of file "
         "while reading a value)"},
        {"0\n1\nSi\n0 0\n0 0\nrough\n0 1 0\n5 0.5\n",
         "8: the model-2 angle (degrees) and its fit flag (integer, 1 = fitted) expected; \"0.5\" is not an "
         "integer)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScratchFolder dir;
        SampleState s(2, 2);
        const std::string msg = stop_message([&] { read_structure(s, dir, c.text); });
        EXPECT_EQ(msg, "Something wrong with roughness in str file (file " + (dir.path() / "sample.str").string() +
                           ", line " + c.after);
    }
}

// A decimal comma is refused where the line would give more numbers than the field takes
// ("0,2 0,5" read as the limits 0 and 2); commas between whole values stay separators.
TEST(READSTR, DecimalCommaRefusedWhereTheLineWouldGiveMoreNumbers) {
    struct Case {
        const char* text;
        const char* refused;  // the message's end, or nullptr when the file reads
        float min_conc, max_conc, thick_min;
    } cases[] = {
        {"0\n1\nSi\n0 0\n0,2 0,5\n", ", line 5: \"0,2\": a decimal comma?", 0, 0, 0},
        {"0\n1\nSi\n0 0\n0.2 0,5\n", ", line 5: \"0,5\": a decimal comma?", 0, 0, 0},
        {"2,5\n1\nSi\n0 0\n0 0\n", ", line 1: \"2,5\": a decimal comma?", 0, 0, 0},
        {"2,5 100\n1\nSi\n0 0\n0 0\n", ", line 1: \"2,5\": a decimal comma?", 0, 0, 0},
        {"0\n1\nSi\n0 1000,5\n0 0\n", ", line 4: \"1000,5\": a decimal comma?", 0, 0, 0},
        {"0\n1\nSi\n0 0\n0.2,0.5\n", nullptr, 0.2f, 0.5f, 0},
        {"0\n1\nSi\n0 0\n0, 1\n", nullptr, 0, 1, 0},
        {"0\n1\nSi\n0 0\n0,1\n", nullptr, 0, 1, 0},  // two limits in one word: a list
        {"2.5, 100\n1\nSi\n0 0\n0 0\n", nullptr, 0, 1, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScratchFolder dir;
        SampleState s(2, 2);
        const std::string msg = stop_message([&] { read_structure(s, dir, c.text); });
        if (c.refused) {
            EXPECT_EQ(msg.rfind("Error reading " + (dir.path() / "sample.str").string() + c.refused, 0), 0u) << msg;
        } else {
            // An empty message shows that the file was read to its end, so the limits below come
            // from this file.
            EXPECT_EQ(msg, "");
            EXPECT_FLOAT_EQ(s.v.sample_molecule.minconc(1), c.min_conc);
            EXPECT_FLOAT_EQ(s.v.sample_molecule.maxconc(1), c.max_conc);
            EXPECT_FLOAT_EQ(s.v.sample.thick_min, c.thick_min);
        }
    }
}

// No molecule has a negative concentration: a limit below 0 stops the run with the line.
TEST(READSTR, NegativeConcentrationLimitsStopTheRun) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"0\n2\nSi\n0 0\nS\nAu\n0 100\n-0.2 0.5\n",
         ", line 8: the concentration limit -0.2 of molecule 2 is negative, 0 or more expected"},
        {"0\n1\nSi\n0 100\n0 -1\n",
         ", line 5: the concentration limit -1 of molecule 1 is negative, 0 or more expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScratchFolder dir;
        SampleState s(2, 2);
        const std::string msg = stop_message([&] { read_structure(s, dir, c.text); });
        EXPECT_EQ(msg, "Error reading " + (dir.path() / "sample.str").string() + c.message);
    }
}

// Inclusion sizes and roughness angles that no sample can have (they gave NaN in every
// result) stop the run naming the line; the largest accepted values are read.
TEST(READSTR, InclusionSizesAndRoughnessAnglesBeyondReasonStopTheRun) {
    const std::string molecules = "0\n2\nSi\n0 0\n0 0\n";
    // The upper bounds of the sizes belong to the accepted range, so radius 1e6 with factor 100 is
    // read. Those of the angle do not: -90 is refused and 89.9 is read.
    struct Case {
        std::string text;
        const char* message;  // "": read
    } cases[] = {
        {molecules + "sphere\n0\n0 1\n0 0\n0 0\n",
         ", line 8: the inclusion radius 0 nm is not above 0 and at most 1e+06 nm (1 mm)"},
        {molecules + "sphere\n0\n1e30 1\n0 0\n0 0\n", ", line 8: the inclusion radius 1e+30 nm is not above 0"},
        {molecules + "sphere\n0\n1e6 100\n0 0\n0 0\n", ""},
        {molecules + "cylinder\n1\n5 -2 1\n0 0\n0 0\n", ", line 8: the inclusion height -2 nm is not above 0"},
        {molecules + "cylinder\n1\n5 2\n1e38\n0 0\n0 0\n",
         ", line 9: the organisation factor 1e+38 of the inclusions is not between 0 and 100"},
        {"0\n1\nSi\n0 0\n0 0\nrough\n0 1 0\n1e30 1\n0 0\n0 0\n",
         ", line 8: the roughness angle 1e+30 (model 2) is not between -90 and 90 degrees"},
        {"0\n1\nSi\n0 0\n0 0\nrough\n0 1 0\n-90 1\n0 0\n0 0\n", ", line 8: the roughness angle -90 (model 2)"},
        {"0\n1\nSi\n0 0\n0 0\nrough\n0 1 0\n89.9 1\n0 0\n0 0\n", ""},
        // Without model 2 the angle is not used.
        {"0\n1\nSi\n0 0\n0 0\nrough\n1 0 0\n1e30 1\n0 0\n0 0\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScratchFolder dir;
        SampleState s(2, 2);
        const std::string msg = stop_message([&] { read_structure(s, dir, c.text); });
        if (*c.message == 0) EXPECT_EQ(msg, "");
        else EXPECT_EQ(msg.rfind("Error reading " + (dir.path() / "sample.str").string() + c.message, 0), 0u) << msg;
    }
}

TEST(READSTR, NamesTheFileInItsMessages) {
    ScratchFolder dir;
    SampleState s(2, 2);
    const std::string file = dir.write("s.str", "0\n2\nSphere\n0\n1 1\n0 0\n0 0\nSi\n0 0\n0 0\n");
    s.v.batch_entry.structure_file(1) = file;
    const std::string msg = stop_message([&] { READSTR(s.v); });
    // This message shows only the first 20 characters of the path, so the expected text has to be
    // cut the same way.
    EXPECT_EQ(msg, " Structure file " + file.substr(0, 20) +
                       " has a \"sphere\" not given as last molecule");

    // A missing file is reported, with the batch line that names it, and never created.
    s.v.batch_entry.structure_file(1) = "missing.str";
    // The report on a missing file also quotes the batch file, so its name has to be set before
    // the call.
    s.v.run_options.batch_file = "b.spc";
    EXPECT_EQ(stop_message([&] { READSTR(s.v); }),
              " Problem with structure file missing.str          in sample  1\n The structure file missing.str does "
              "not exist (named in the batch file b.spc, line 1, word 4 with \".str\" added)");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing.str"));
}

}  // namespace
}  // namespace vlk
