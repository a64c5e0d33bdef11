/*
 * Checks how compound names are swapped for their element definitions and how blanks are taken out
 * of molecule texts. CHECK_COMPOUND rewrites the string it is handed, looking it up in the
 * compound.dat found under the state's install path, and leaves it alone when no entry matches.
 * The tests that need a list of their own write it to a scratch folder and point the install path
 * there before the first call.
 */
#include "elements/compound_data.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/sample_setup.h"

namespace vlk {
namespace {

using testing::SampleState;
using testing::ScratchFolder;
using testing::stop_message;

TEST(CHECK_COMPOUND, ReplacesAWholeCompoundNameOfTheShippedList) {
    SampleState s(1, 1);
    // A marker text: the lookup reads a file of its own and must not disturb the input line held
    // in the shared state.
    s.v.input.input_line = "the line being read";
    struct Case {
        const char* name;
        const char* result;
    } cases[] = {
        {"SiO2", " Si 1 O 2 6.60"},
        {"sio2   ", " Si 1 O 2 6.60"},
        {"SI3N4", " Si 3 N 4 9.53"},
        {"SiO", "SiO"},                // the start of a name is not the name
        {"SiO2x", "SiO2x"},            // nor is a longer name
        {"Si 1 O 2", "Si 1 O 2"},      // a definition passes through
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        CHECK_COMPOUND(s.v, name);
        EXPECT_EQ(name, c.result) << c.name;
    }
    EXPECT_EQ(s.v.input.input_line, "the line being read");
}

TEST(CHECK_COMPOUND, MatchesWholeNamesOnly) {
    ScratchFolder dir;
    // An entry is a quoted name, an element count, that many element lines and a closing value,
    // kept as text (2.33x). The count of -1 has neither element lines nor value after it, so "Ti"
    // on the next line must be read as a new name.
    dir.write("install/compound.dat",
              "'si'\n1\n'Si' 1\n2.33x\n\n\"sio2\"\n2\n\"Si\" 1 extra\n\"O\"\t2\n6.62\n"
              "\"x\"\n-1\n\"Ti\"\n1\n\"Ti\" 1\n5.67\n");
    SampleState s(1, 1);
    s.v.installation.install_path = (dir.path() / "install").string();
    struct Case {
        const char* name;
        const char* result;
    } cases[] = {
        {"sio2", " Si 1 O 2 6.62"},  // not the entry "si" listed before it
        {"Si", " Si 1 2.33x"},
        {"TI", " Ti 1 5.67"},        // after an entry with a negative count
        {"Ge", "Ge"},
    };
    for (const Case& c : cases) {
        std::string name = c.name;
        CHECK_COMPOUND(s.v, name);
        EXPECT_EQ(name, c.result) << c.name;
    }
}

TEST(CHECK_COMPOUND, MissingListLeavesNamesAndABrokenListStops) {
    ScratchFolder dir;
    SampleState s(1, 1);
    s.v.installation.install_path = dir.path().string();
    std::string name = "SiO2";
    CHECK_COMPOUND(s.v, name);
    EXPECT_EQ(name, "SiO2");

    // AlN announces two elements but the list ends after one; looking up SiO2 has to read through
    // this entry, so it stops too.
    dir.write("compound.dat", "\"AlN\"\n2\n\"Al\" 1\n");
    const std::string msg = stop_message([&] { CHECK_COMPOUND(s.v, name); });
    EXPECT_NE(msg.find("compound.dat"), std::string::npos) << msg;
    dir.write("compound.dat", "\"SiO2\"\ntwo\n\"Si\" 1\n\"O\" 2\n6.6\n");
    EXPECT_NE(stop_message([&] { CHECK_COMPOUND(s.v, name); }).find("compound.dat, line 2"),
              std::string::npos);
}

TEST(MOLBLANK, RemovesBlanksAndTabs) {
    // Text, blank-free text; the function gives what MOLBLANK leaves in the set-up.
    const std::vector<std::pair<std::string, std::string>> cases{
        {" Si 1 O 2 6.60", "Si1O26.60"},
        {"Si\t1\tO \t2", "Si1O2"},
        {"", ""},
        {"C 8 1H 8 9.71   ", "C81H89.71"},
        // Only the first 132 characters are a molecule text.
        {std::string(130, ' ') + "Au Ag", "Au"}};
    SampleState s(1, static_cast<int>(cases.size()));
    for (std::size_t m = 0; m < cases.size(); ++m) s.v.sample_molecule.molname(static_cast<int>(m + 1)) = cases[m].first;
    // In the last case 130 blanks put "Au" at characters 131 and 132, so " Ag" falls beyond the
    // limit.
    MOLBLANK(s.v);
    for (std::size_t m = 0; m < cases.size(); ++m) {
        SCOPED_TRACE(cases[m].first);
        EXPECT_EQ(s.v.sample_molecule.molname(static_cast<int>(m + 1)), cases[m].second);
        EXPECT_EQ(molecule_text_without_blanks(cases[m].first), cases[m].second);
    }
}

}  // namespace
}  // namespace vlk
