// The result files of the tables that the final simulation hands back to the run driver:
// depth profiles in their three layouts and the verbose dumps, written from numbers filled
// by hand on the two-layer sample.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "output/final_tables.h"
#include "output/two_layer_sample.h"
#include "output/verbose_dump.h"
#include "support/file_lines.h"
#include "toolbox/format.h"

namespace vlk {
namespace {

using testing::read_lines;
using testing::ScratchFolder;
using testing::TwoLayerSample;

// Every table gets spectrum 1 and element 2, so tests tell tables apart by name, layout and
// values. The values are one flat list, row after row: six numbers with 3 columns are two rows.
// Nothing here checks that the list divides evenly by the columns.
ProfileTable table(ProfileTable::Layout layout, std::string name, int columns, std::vector<float> values) {
    ProfileTable t;
    t.layout = layout;
    t.name = std::move(name);
    t.spectrum = 1;
    t.element = 2;
    t.columns = columns;
    t.values = std::move(values);
    return t;
}

TEST(FinalTables, EachLayoutIsWrittenWithItsHeadersAndColumns) {
    ScratchFolder dir;
    TwoLayerSample s;
    SimulationNotes& n = s.v.simulation.notes;
    // The rows are (0, 100, 0) and (12.5, 66.25, 2.5), in the order depth, element, depth in nm.
    n.tables.profile(table(ProfileTable::Layout::element, "abpr0102.dat", 3, {0.0f, 100.0f, 0.0f, 12.5f, 66.25f, 2.5f}));
    n.tables.profile(table(ProfileTable::Layout::derived, "absims.dat", 2, {1.0f, 0.25f}));
    n.tables.profile(table(ProfileTable::Layout::point_by_point, "pbp0101.dat", 2, {1500.0f, 1.25f, 1600.0f, 0.5f}));
    n.line("a console line of the same evaluation");
    // One call writes the three table files and the console line, and leaves the notes empty.
    write_simulation_notes(s.v, n);
    EXPECT_TRUE(n.empty());

    // Five identification lines, the element, the column titles, one line per row.
    const auto e = read_lines("abpr0102.dat");
    // With two rows the data are e[7] and e[8], after the element line e[5] and the titles e[6].
    ASSERT_EQ(e.size(), 5u + 2u + 2u);
    EXPECT_NE(e[0].find(" Filename: abpr0102.dat"), std::string::npos) << e[0];
    EXPECT_EQ(e[1].substr(0, 12), "batch ab.spc");
    EXPECT_EQ(e[3].substr(0, 11), "file ab.dat");
    EXPECT_EQ(e[5], "element O    ");
    EXPECT_EQ(e[6], " depth(at/cm2) element depth(nm)");
    // A blank follows each number, the last one too, so the line ends in a blank that the
    // comparison needs.
    EXPECT_EQ(e[8], fmt::E(12.5, 13, 6) + " " + fmt::E(66.25, 13, 6) + " " + fmt::E(2.5, 13, 6) + " ");

    const auto d = read_lines("absims.dat");
    ASSERT_EQ(d.size(), 5u + 2u + 1u);
    EXPECT_EQ(d[6], " depth(nm) concentration");
    EXPECT_EQ(d[7], fmt::E(1.0, 13, 6) + " " + fmt::E(0.25, 13, 6) + " ");

    // The point-by-point file has no headers: list-directed pairs.
    const auto p = read_lines("pbp0101.dat");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], fmt::list(1500.0f, 1.25f));
    EXPECT_EQ(p[1], fmt::list(1600.0f, 0.5f));

    // The text line travels in the same notes as the tables, and is the last thing on the console.
    EXPECT_EQ(s.console().back(), "a console line of the same evaluation");
}

TEST(FinalTables, ALaterTableOfTheSameFileReplacesTheEarlierInItsPlace) {
    FinalTables t;
    t.profile(table(ProfileTable::Layout::element, "a.dat", 3, {1, 2, 3}));
    t.profile(table(ProfileTable::Layout::derived, "b.dat", 2, {1, 2}));
    // The name alone decides: "a.dat" comes back with another layout and column count, yet takes
    // slot 0 over, while "b.dat" keeps slot 1.
    t.profile(table(ProfileTable::Layout::derived, "a.dat", 2, {4, 5}));
    ASSERT_EQ(t.profiles.size(), 2u);
    EXPECT_EQ(t.profiles[0].name, "a.dat");
    EXPECT_EQ(t.profiles[0].values, (std::vector<float>{4, 5}));
    EXPECT_EQ(t.profiles[1].name, "b.dat");

    // Verbose tables are one file per spectrum, element and isotope; taking another
    // thread's tables keeps the same rule.
    VerboseTable a;
    // b differs from a in the isotope and so is another file; c differs only in the mass, which is
    // not part of the key, and so replaces a.
    a.spectrum = 1, a.element = 1, a.isotope = 1, a.mass = 1;
    VerboseTable b = a;
    b.isotope = 2;
    VerboseTable c = a;
    c.mass = 3;
    t.verbose_table(a);
    FinalTables other;
    other.verbose_table(b);
    other.verbose_table(c);
    // Taking moves the tables out of the source. From b and c, c lands in slot 0 over a, and b,
    // new here, is appended as slot 1.
    t.take(other);
    EXPECT_TRUE(other.empty());
    ASSERT_EQ(t.verbose.size(), 2u);
    EXPECT_EQ(t.verbose[0].mass, 3.0f);
    EXPECT_EQ(t.verbose[1].isotope, 2);
}

TEST(FinalTables, ANumberThatIsNotFiniteIsRefusedNamingTheFileAndItsColumns) {
    ScratchFolder dir;
    TwoLayerSample s;
    SimulationNotes& n = s.v.simulation.notes;
    // The NaN is the second value of the only row, the concentration column.
    n.tables.profile(table(ProfileTable::Layout::element, "abpr0101.dat", 3,
                           {0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f}));
    try {
        write_final_tables(s.v, n);
        ADD_FAILURE() << "a NaN was written";
    } catch (const fmt::NonFiniteNumber& e) {
        EXPECT_NE(std::string(e.what()).find("abpr0101.dat (depth, concentration, depth in nm)"), std::string::npos)
            << e.what();
    }
    // A refused table must not leave a partly written file behind.
    EXPECT_FALSE(std::filesystem::exists("abpr0101.dat"));
}

TEST(FinalTables, VerboseDumpIsWrittenUnderItsSampleSpectrumElementAndIsotopeCode) {
    ScratchFolder dir;
    TwoLayerSample s;
    VerboseTable t;
    t.spectrum = 1, t.element = 2, t.isotope = 3;
    t.element_name = "O";
    t.mass = 16.0f, t.abundance = 0.5f, t.kinematic_factor = 0.25f;
    // Members not named here keep their default values.
    t.rows.push_back({.layer = 2, .layer_thick = 500, .concentration = 0.5f, .point = 7});
    s.v.simulation.notes.tables.verbose_table(t);
    write_simulation_notes(s.v, s.v.simulation.notes);
    const auto l = read_lines(verbose_dump_name(s.v, 1, 2, 3));
    // One row gives five lines, so four header lines stand before l[4].
    ASSERT_EQ(l.size(), 5u);
    // The digit pairs after "abc" are 01 for the sample, taken from the state, then the arguments:
    // spectrum 01, element 02, isotope 03.
    EXPECT_EQ(verbose_dump_name(s.v, 1, 2, 3), "abc01010203.dat");
    EXPECT_EQ(l[1], "Element: O     isotope mass: 0.16000E+02 isotope abundance: 0.50000E+00 K: 0.25000");
    // The first 32 characters are the layer in 3, a blank, two numbers of 11 with a blank between
    // them, and the point in 5.
    EXPECT_EQ(l[4].substr(0, 32), "  2 " + fmt::E(500, 11, 4) + " " + fmt::E(0.5, 11, 4) + "    7");
}

}  // namespace
}  // namespace vlk
