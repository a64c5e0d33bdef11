// The structure pre-scan counts exactly the elements that the molecule builder later
// lists, picks the names of sub-molecule groups, and stops on the files it cannot size.
#include "input/structure_prescan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "toolbox/words.h"
#include "input/structure_file.h"
#include "elements/element_names.h"
#include "input/molecules.h"
#include "support/fake_platform.h"
#include "support/sample_setup.h"

namespace vlk::testing {
namespace {

// A state with nothing per-sample allocated, the structure file of sample 1 named.
std::unique_ptr<Vlkcom> prescan_state(const std::string& file) {
    // The state holds the platform and the four inputs set below and no arrays sized for a sample,
    // because the pre-scan runs before those sizes are known.
    auto v = std::make_unique<Vlkcom>(std::make_unique<FakePlatform>());
    v->isample = 1;
    // The list is indexed from 1 and has to be allocated before the name can be stored at sample
    // 1.
    v->batch_entry.structure_file.allocate("structure_file", 1);
    v->batch_entry.structure_file(1) = file;
    // Formulas written as one word, such as Si3N4, are looked up in compound.dat, so the state
    // needs the folder of the program's data.
    v->installation.install_path = std::string(VLK_SOURCE_DIR) + "/data";
    // The batch file is only named, not written: the name appears in the stop message for a
    // missing structure file.
    v->run_options.batch_file = "b.spc";
    return v;
}

// A molecule entry: its text, depth line and concentration line.
std::string mol(const std::string& text, const std::string& depth = "0 0",
                const std::string& conc = "0 0") {
    return text + "\n" + depth + "\n" + conc + "\n";
}

std::string structure(int nmols, const std::string& molecules) {
    return "10 5000\n" + std::to_string(nmols) + "\n" + molecules;
}

// The names are expected in the order in which the file first calls for an entry. formula_mol is
// the 1-based number of the molecule whose depth line starts with F, or -1 if there is none.
struct CountCase {
    const char* what;
    std::string text;
    int nmols;  // as written
    std::vector<std::string> names;
    int formula_mol;
    bool sphere;
};

// The pre-scan and the molecule builder, run on the same files: the builder, on arrays
// sized by the pre-scan, lists the same element names.
TEST(StructurePrescan, CountsTheElementsTheMoleculeBuilderLists) {
    // An inclusion takes five lines where a molecule takes three: the shape word, a line with one
    // number, the sizes, then the depth and concentration lines.
    const std::string sphere = "sphere\n1\n5 0.5\n0 0\n0 0\n";
    // An element shared by ordinary molecules gets one entry, whatever its letter case. The
    // molecule with a depth formula shares none: Si, then Si and O with F, then O and N give Si,
    // Si, O, O, N, five entries for three elements. Deuterium alone is listed as D but in a pair
    // as 2H, so "d" followed by "C 1 d 2" needs D, C and 2H.
    const std::vector<CountCase> cases = {
        {"plain molecules, letter case",
         structure(3, mol("Si 1 O 2") + mol("AL 2 o 3 3.9") + mol("Au 19.3")),
         3, {"Si", "O", "Al", "Au"}, -1, false},
        {"sub-molecule groups with and without densities",
         structure(2, mol("( Si 1 O 2 ) 0.7 ( Al 2 O 3 ) 0.3") +
                          mol("( Ti 1 N 1 4.2 ) 0.5 ( C ) 0.3 ( Zr 6.4 ) 0.2")),
         2, {"Si", "O", "Al", "Ti", "N", "C", "Zr"}, -1, false},
        {"compounds of compound.dat", structure(2, mol("Si3N4") + mol("TiO2")),
         2, {"Si", "N", "Ti", "O"}, -1, false},
        {"the formula molecule gets entries of its own",
         structure(3, mol("Si") + mol("Si 1 O 2", "F", "profile.frm") + mol("O 1 N 1")),
         3, {"Si", "Si", "O", "O", "N"}, 2, false},
        {"a formula line with a comment after the F",
         structure(2, mol("Si 1 O 2", "f  concentration from a formula", "p.frm") + mol("Si")),
         2, {"Si", "O", "Si"}, 1, false},
        {"an inclusion last names no element",
         structure(3, mol("Si 1 O 2") + mol("Au") + sphere),
         3, {"Si", "O", "Au"}, -1, true},
        {"text before the first group is not part of the molecule",
         structure(1, mol("SiO2 ( Si 1 O 2 ) 0.7 ( Al 2 O 3 ) 0.3")),
         1, {"Si", "O", "Al"}, -1, false},
        {"deuterium alone and in pairs",
         structure(3, mol("d") + mol("C 1 d 2") + mol("( D 2.0 ) 0.5 ( t 1 O 1 ) 0.5")),
         3, {"D", "C", "2H", "3H", "O"}, -1, false},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The scratch folder is the current folder while it lives, so the bare name s.str resolves
        // there. It must be made before the pre-scan and outlive the builder, which reads the same
        // file again.
        ScratchFolder dir;
        dir.write("s.str", c.text);
        auto scan = prescan_state("s.str");
        MAKEMOLS_ALLOC(*scan);
        const int nels = scan->sizing.nels;
        EXPECT_EQ(scan->sizing.nmols, c.nmols);
        EXPECT_EQ(scan->sample.formula_mol, c.formula_mol);
        // The flag has to agree with the molecule number: set for 1 or more, clear for -1.
        EXPECT_EQ(scan->sizing.flag_formula, c.formula_mol > 0);
        EXPECT_EQ(scan->sample.flag_sphere, c.sphere);
        std::vector<std::string> names;
        for (int i = 1; i <= nels; ++i) names.push_back(scan->sample_element.el_name(i));
        EXPECT_EQ(names, c.names);
        // The slot after the last name must be blank, which shows that no further name was stored
        // than nels counts.
        EXPECT_EQ(scan->sample_element.el_name(nels + 1), "");

        // The builder gets a second state whose arrays have exactly the counted sizes, so a count
        // that is too small or too large shows up against what it lists.
        SampleState built(nels, scan->sizing.nmols);
        built.v.batch_entry.structure_file(1) = "s.str";
        // READSTR loads the text of the structure file into the state, and MAKEMOLS works on what
        // it loaded, so the order of the two calls is fixed.
        READSTR(built.v);
        MAKEMOLS(built.v);
        // This one is an assertion because the loop below indexes both name lists up to nels.
        ASSERT_EQ(built.v.sizing.nels, nels);
        for (int i = 1; i <= nels; ++i)
            EXPECT_EQ(built.v.sample_element.el_name(i), scan->sample_element.el_name(i)) << i;
    }
}

// The words come back as written and with repeats, one for each place where a name stands: SiO2
// and Al2O3 groups give O twice. Merging repeats into single entries belongs to the sizing, not to
// this step.
TEST(StructurePrescan, PicksTheElementWordsOfAMoleculeText) {
    struct Case {
        const char* text;
        std::vector<std::string> names;
    };
    // Names and amounts alternate, and an odd number left at the end is a density, so "Si 1 O 2
    // 6.6" gives Si and O. In "( X ( Si 1 O 2 ) 1" the group runs to the first closing bracket and
    // holds X, (, Si, 1, O, 2. The first word of each pair counts as a name, which gives X, Si and
    // O, with the inner bracket in the place of an amount.
    const std::vector<Case> cases = {
        {"Si", {"Si"}},
        {"Si 2.33", {"Si"}},
        {"Si 1 O 2", {"Si", "O"}},
        {"Si 1 O 2 6.6", {"Si", "O"}},
        {"( Si 1 O 2 ) 0.7 ( Al 2 O 3 ) 0.3", {"Si", "O", "Al", "O"}},
        {"( Si 1 O 2 2.2 ) 0.5", {"Si", "O"}},
        {"( Si ) 0.5 ( O 1 N 1 ) 0.5", {"Si", "O", "N"}},
        {"( Si 2.3 ) 0.5 ( Al 1 N 1 O 1 ) 0.5", {"Si", "Al", "N", "O"}},
        // An opening bracket inside an unclosed group belongs to that group; the walk
        // goes on after the group's closing word.
        {"( X ( Si 1 O 2 ) 1", {"X", "Si", "O"}},
        {"( X ( Si 1 O 2 ) 1 ( N ) 1", {"X", "Si", "O", "N"}},
        {"( ( ( ) ) 1", {"("}},
        // Text before the first group is not part of the molecule: the builder ignores it,
        // and the sizing must not count it (it once counted ")", "(" and "2" here).
        {"Si 1 O 2 ) .7 ( Al 2 O 3 ) 0.3", {"Al", "O"}},
        {"junk ( Si ) 0.5 ( O 1 N 1 ) 0.5", {"Si", "O", "N"}},
    };
    // One state serves all texts, so the words found for one text must not depend on the texts
    // before it.
    Vlkcom v(std::make_unique<FakePlatform>());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> names;
        for (const MoleculeName& w : molecule_element_words(v, c.text)) names.push_back(w.word);
        EXPECT_EQ(names, c.names);
    }
}

// Every message is compared as a whole, including the blanks that pad the file name and the line
// number. A change to the wording or to the way lines are counted fails here.
TEST(StructurePrescan, StopsOnFilesItCannotSize) {
    struct Case {
        const char* what;
        std::string text;  // empty: no file
        std::string message;
    };
    const std::string problem =
        " Problem with structure file s.str                in sample alloc  1";
    // Placed ahead of an ordinary molecule, this entry breaks the rule that an inclusion comes
    // last.
    const std::string sphere = "sphere\n1\n5 0.5\n0 0\n0 0\n";
    const std::vector<Case> cases = {
        {"no file", "", problem + "\n The structure file s.str does not exist (named in the batch file b.spc, line 1, "
                                  "word 4 with \".str\" added)"},
        {"no count", "10 5000\n",
         problem + "\n The structure file s.str ends before line 2, which should hold the number of molecules"},
        {"unreadable count", "10\nmany\n", problem + "\nError reading s.str, line 2: \"many\" is not an integer"},
        {"a count with a decimal comma", "10\n2,5\n",
         problem + "\nError reading s.str, line 2: \"2,5\": a decimal comma? The comma splits it into two values "
                   "here; write the decimal sign as a point (2.5)"},
        {"fewer molecules than counted", structure(2, mol("Si")),
         problem + "\n The structure file s.str ends before line 6, which should hold the line of molecule 2 of 2 "
                   "(its elements or compound)"},
        {"a molecule without its last line", structure(1, "Si\n0 0\n"),
         problem + "\n The structure file s.str ends before line 5, which should hold the concentration line of "
                   "molecule 1 of 1 (its limits, D or S; after F the formula file)"},
        {"an inclusion without its sizes", structure(2, mol("Si") + "sphere\n1\n"),
         problem + "\n The structure file s.str ends before line 8, which should hold the inclusion sizes of "
                   "molecule 2 of 2"},
        {"a sphere before the last molecule", structure(2, sphere + mol("Si")),
         " Structure file s.str                has a \"sphere\" not given as last molecule alloc"},
        {"a cylinder before the last molecule",
         structure(2, "cylinder\n0\n5 10 0.5\n0 0\n0 0\n" + mol("Si")),
         " Structure file s.str                has a \"cylinder\" not given as last molecule "
         "alloc"},
        {"an element name of six letters", structure(1, mol("Silica 1 O 2")),
         "Element name in a structure file with more than 5 characters alloc (s.str, line 3)"},
        {"three words in a group", structure(1, mol("( Si 1 O ) 0.5")),
         "Sub-mol in a structure file is wrong alloc (s.str, line 3)"},
        {"an opening bracket without a closing one", structure(1, mol("( Si 1 O 2 0.5")),
         "Sub-mol in a structure file is wrong has ( no ) alloc (s.str, line 3)"},
        {"two molecules with a formula of depth",
         structure(3, mol("Si") + mol("Si 1 O 2", "F", "p.frm") + mol("Al 1 O 1", "F", "q.frm")),
         "More than one molecule with a formula of depth (F) in structure file s.str, line 10"},
        {"a formula that is no compound of compound.dat", structure(2, mol("Au") + mol("HfO3")),
         "Element HfO3 is not an element or isotope (s.str, line 6)"},
        {"a formula inside a group", structure(1, mol("( Hf 1 O 2 ) 0.5 ( SiO2 ) 0.5")),
         "Element SiO2 is not an element or isotope (s.str, line 3)"},
        {"a group without its fraction", structure(2, mol("Si") + mol("( Si 1 O 2 )")),
         "Sub-mol in a structure file is wrong has ( no ) alloc (s.str, line 6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder dir;
        // An empty text leaves the file unwritten, which is a different case from a file that
        // exists but ends too early.
        if (!c.text.empty()) dir.write("s.str", c.text);
        auto v = prescan_state("s.str");
        EXPECT_EQ(stop_message([&] { MAKEMOLS_ALLOC(*v); }), c.message);
    }
}

// A group opened inside a group that is not closed before it: the pre-scan once went on at
// the inner "(" and wrote past the end of its word list. It now sizes the line as one group,
// and the molecule builder, on arrays of that size, says what is wrong with the text.
TEST(StructurePrescan, AGroupInsideAnUnclosedGroupIsAClearMessage) {
    ScratchFolder dir;
    // Between the first "(" and the only ")" stand C, (, Si, 1, O, 2. Taken in pairs, they give
    // the names C, Si and O, hence the three elements expected below.
    dir.write("s.str", "0\n1\n( C ( Si 1 O 2 ) 1\n0 0\n0 0\n");
    auto scan = prescan_state("s.str");
    MAKEMOLS_ALLOC(*scan);
    // The arrays of the second state take their size from this count, so the test ends here if it
    // is wrong.
    ASSERT_EQ(scan->sizing.nels, 3);
    SampleState built(scan->sizing.nels, scan->sizing.nmols);
    built.v.batch_entry.structure_file(1) = "s.str";
    READSTR(built.v);
    // Reading the file succeeds; the stop comes from the builder, which names the molecule by its
    // number and quotes its text.
    EXPECT_EQ(stop_message([&] { MAKEMOLS(built.v); }),
              "Molecule composition wrong in a structure file (s.str, molecule 1: "
              "( C ( Si 1 O 2 ) 1)");
}

// Every element and one isotope: 93 names, one more than el_name holds.
TEST(StructurePrescan, MoreElementsThanTheNameTableHoldsStopTheRun) {
    // Each element is a molecule of its own, so every entry adds one new name.
    std::string molecules;
    for (int z = 1; z <= kElementCount; ++z) molecules += mol(element_entry(z).symbol);
    // The isotope 13C counts as a name separate from C, which makes it the one that no longer
    // fits.
    molecules += mol("13C");
    ScratchFolder dir;
    dir.write("all.str", structure(kElementCount + 1, molecules));
    auto v = prescan_state("all.str");
    EXPECT_EQ(stop_message([&] { MAKEMOLS_ALLOC(*v); }),
              "More than 92 elements in structure file all.str");
}

}  // namespace
}  // namespace vlk::testing
