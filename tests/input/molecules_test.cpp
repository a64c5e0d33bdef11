/*
 * These tests give molecule texts to MAKEMOLS and check what it leaves in the shared state s.v:
 * sub-molecules, stoichiometry fractions, densities, the element list and the lists of fitted
 * quantities. Each test makes a SampleState, sets any options first, then calls build, which
 * stores the texts and runs MAKEMOLS, and only then reads the results. Malformed texts are checked
 * through the stop message they cause. The state's tables count from 1, while the vectors of
 * expected values count from 0, hence the index shifts.
 */
#include "input/molecules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolbox/format.h"
#include "support/sample_setup.h"

namespace vlk {
namespace {

using testing::SampleState;
using testing::stop_message;

// Builds the molecules of the given texts for a sample sized for nels elements.
void build(SampleState& s, const std::vector<std::string>& texts) {
    // The stop messages quote this name, so the expected strings in the malformed-text test depend
    // on it.
    s.v.batch_entry.structure_file(1) = "film.str";
    s.v.sizing.nmols = static_cast<int>(texts.size());
    // Molecule numbers start at 1, so texts[0] becomes molecule 1.
    for (std::size_t i = 0; i < texts.size(); ++i)
        s.v.sample_molecule.molname(static_cast<int>(i) + 1) = texts[i];
    MAKEMOLS(s.v);
}

struct Sub {
    std::vector<std::string> names;
    // Amounts divided by their sum within the sub-molecule: "Si 1 O 2" gives 1/3 and 2/3.
    std::vector<float> fractions;  // molcomp
    // Normalised over the molecule's sub-molecules: shares written as 1 and 3 become 0.25 and
    // 0.75. A molecule without brackets has the single share 1.
    float share;                   // molsubcomp
    float density;                 // moldens; 0 with calc: computed later
    bool calc;                     // flag_moldens_calc
};

// The table covers the accepted spellings. Names are matched whatever their case, and D and T
// become 2H and 3H. A number after "?x" is a starting value, so "O ?x2" counts as 2, while a bare
// "?" counts as 1. One number after a lone element is its density, not an amount, as in "Si 2.33".
TEST(MAKEMOLS, SplitsMoleculeTextsIntoSubMoleculesAndStoichiometries) {
    struct Case {
        const char* text;
        std::vector<Sub> subs;
    } cases[] = {
        {"Si 1 O 2", {{{"Si", "O"}, {1 / 3.0f, 2 / 3.0f}, 1, 0, true}}},
        {"Si 1 O ?x2 6.6", {{{"Si", "O"}, {1 / 3.0f, 2 / 3.0f}, 1, 6.6f, false}}},
        {"Si 1 O ?", {{{"Si", "O"}, {0.5f, 0.5f}, 1, 0, true}}},
        {"SI\t3  n 4", {{{"Si", "N"}, {3 / 7.0f, 4 / 7.0f}, 1, 0, true}}},
        {"D 2 O 1", {{{"2H", "O"}, {2 / 3.0f, 1 / 3.0f}, 1, 0, true}}},
        {"t 1 Ti 1", {{{"3H", "Ti"}, {0.5f, 0.5f}, 1, 0, true}}},
        {"D", {{{"D"}, {1}, 1, 0, true}}},
        {"Si 2.33", {{{"Si"}, {1}, 1, 2.33f, false}}},
        {"Au ?x5.9", {{{"Au"}, {1}, 1, 5.9f, false}}},
        {"Si 1.5e0 C 0.5 9.6", {{{"Si", "C"}, {0.75f, 0.25f}, 1, 9.6f, false}}},
        {"( Si 1 O 2 ) 0.3 ( Al 2 O 3 ) ?x0.7",
         {{{"Si", "O"}, {1 / 3.0f, 2 / 3.0f}, 0.3f, 0, true},
          {{"Al", "O"}, {0.4f, 0.6f}, 0.7f, 0, true}}},
        {"oxide ( Si 1 O 2 ) 1 ( Au 5.9 ) 3 comment",
         {{{"Si", "O"}, {1 / 3.0f, 2 / 3.0f}, 0.25f, 0, true}, {{"Au"}, {1}, 0.75f, 5.9f, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Three elements are enough for the largest case, which mixes Si, O and Al.
        SampleState s(3, 1);
        build(s, {c.text});
        const SampleMolecule& m = s.v.sample_molecule;
        const SampleSubmolecule& sub = s.v.sample_submolecule;
        // ASSERT rather than EXPECT, because the loop below indexes c.subs by the count found; a
        // surplus sub-molecule would read past its end.
        ASSERT_EQ(m.nsubmol(1), static_cast<int>(c.subs.size()));
        EXPECT_EQ(m.flag_submol(1), c.subs.size() > 1);
        for (int j = 1; j <= m.nsubmol(1); ++j) {
            const Sub& e = c.subs[static_cast<std::size_t>(j - 1)];
            // Stops here on a mismatch for the same reason: names and fractions are indexed by
            // this count.
            ASSERT_EQ(sub.nelsubmol(1, j), static_cast<int>(e.names.size()));
            for (int k = 1; k <= sub.nelsubmol(1, j); ++k) {
                const auto p = static_cast<std::size_t>(k - 1);
                EXPECT_EQ(sub.molcomp_name(1, j, k), e.names[p]);
                EXPECT_FLOAT_EQ(sub.molcomp(1, j, k), e.fractions[p]);
                // molcomp_el holds a number in the sample's element list, so looking the name up
                // there must lead back to the same element.
                EXPECT_EQ(s.v.sample_element.el_name(sub.molcomp_el(1, j, k)), e.names[p]);
            }
            EXPECT_FLOAT_EQ(sub.molsubcomp(1, j), e.share);
            EXPECT_FLOAT_EQ(sub.moldens(1, j), e.density);
            EXPECT_EQ(sub.flag_moldens_calc(1, j), e.calc);
        }
    }
}

TEST(MAKEMOLS, StopsOnMalformedMoleculeTexts) {
    const std::string wrong = "Molecule composition wrong in a structure file";
    const std::string density = "Molecule density wrong in a structure file";
    const std::string zero = "Molecule with stoichiometry 0 in a structure file";
    std::string eleven;
    // Eleven bracketed groups, one more than the limit of 10.
    for (int k = 0; k < 11; ++k) eleven += "( Si ) 1 ";
    struct Case {
        std::string text;
        // The message without the file and molecule suffix, which the loop adds where it applies.
        std::string message;
    } cases[] = {
        {"(Si 1 O 2) 0.5", density},  // the brackets take the first and last character inside
        {"Si 1 O 2 abc", density},
        {"Si abc", density},
        {"Si ?x", density},           // a fitted density needs its starting value
        {"Si x O 2", wrong},
        {"Si 1 O ?x", wrong},
        {"( Si 1 O 2 ) 0.5 ( Al 2 O 3 ) ?xab", wrong},
        {"( Si 1 O 2 ) ( Al 2 O 3 ) 0.5", wrong},
        {"( Si 1 O 2 )", wrong},      // no fraction after ")"
        {"( Si ) 0 ( O ) 0", wrong},  // fractions that cannot be normalised
        {"( Si 1 O 2 ) 0.5 ( Al 2 O 3", wrong},
        {"Si 0 O 0", zero},
        {"Si -1 O 2", wrong},  // no amount, density or share is negative
        {"Si 1 O ?x-2", wrong},
        {"Si 1 O 2 -2.2", density},
        {"Au -19.3", density},
        {"( Si 1 O 2 ) -0.5 ( Au ) 1.5", wrong},
        {"( ) 1", zero},
        {"", zero},
        {"Silicon 1 O 2", "Element name in structure file with more than 5 characters"},
        {eleven, " The maximum number of sub-molecules in a given molecule is 10"},
        {"Xx 1 O 2", "Element Xx of structure file film.str is not an element or isotope name"},
        {"HfO3", "Element Hfo3 of structure file film.str is not an element or isotope name"},
        {"Hf 1 O2 2", "Element O2 of structure file film.str is not an element or isotope name"},
        {"Si 1 O 1 Si 1", "Sub-molecule \"Si 1 O 1 Si 1\" of a structure file has 3 element "
                          "places, more than the sample's 2 elements: write each element once"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The size of 2 matters: "Si 1 O 1 Si 1" has 3 element places and its expected message
        // quotes the sample's 2 elements.
        SampleState s(2, 1);
        // A malformed text is named with its file and molecule number.
        const bool names_text = c.message.rfind(" The maximum", 0) != 0 &&
                                c.message.find(" is not an element") == std::string::npos;
        const std::string where = " (film.str, molecule 1: " + fmt::trim(c.text) + ")";
        EXPECT_EQ(stop_message([&] { build(s, {c.text}); }), c.message + (names_text ? where : ""));
    }
}

TEST(MAKEMOLS, ElementListKeepsTheFormulaMoleculesElementsApart) {
    SampleState s(5, 3);
    // Both formula settings must be in place before build, since MAKEMOLS numbers the elements
    // during that call.
    s.v.sizing.flag_formula = true;
    s.v.sample.formula_mol = 3;
    build(s, {"si 1 O 2", "Al 2 O 3", "Si 1 O 1"});
    const Sample& smp = s.v.sample;
    const SampleSubmolecule& sub = s.v.sample_submolecule;
    EXPECT_EQ(s.v.sizing.nels, 5);
    // Molecules 1 and 2 share one O, giving Si, O, Al; the formula molecule 3 adds its own Si and
    // O as 4 and 5, so 3 + 2 = 5 elements.
    const std::vector<std::string> names = {"Si", "O", "Al", "Si", "O"};
    for (int e = 1; e <= 5; ++e) {
        EXPECT_EQ(s.v.sample_element.el_name(e), names[static_cast<std::size_t>(e - 1)]);
        EXPECT_EQ(smp.el_formula(e), e >= 4);
    }
    EXPECT_EQ(sub.molcomp_el(1, 1, 2), 2);  // O of the first molecule
    EXPECT_EQ(sub.molcomp_el(2, 1, 2), 2);  // shared by the second
    EXPECT_EQ(sub.molcomp_el(3, 1, 1), 4);  // the formula molecule's own Si and O
    EXPECT_EQ(sub.molcomp_el(3, 1, 2), 5);
}

TEST(MAKEMOLS, ListsTheFittedQuantities) {
    SampleState s(6, 3, /*flag_newbag=*/true);
    s.v.batch_entry.sample_option(1) = 2;  // the Markov-chain tables are used for the sample
    // Fitted here are three amounts in molecule 1, its first share and its second density, and one
    // amount in molecule 3. Molecule 2 has only fixed numbers and must appear in no list.
    build(s, {"( Si ?x1 O ?x2 ) ?x0.5 ( Al 2 O ?x3 ?x3.9 ) 0.5", "Au 19.3", "Ti 1 N ?"});
    const MoleculeFitList& f = s.v.molecule_fit_list;
    ASSERT_EQ(f.nfitcomp, 2);
    EXPECT_EQ(f.fitcomp_mol(1), 1);
    EXPECT_EQ(f.fitcomp_n(1, 1), 2);
    EXPECT_EQ(f.fitcomp_el(1, 1, 1), 1);
    EXPECT_EQ(f.fitcomp_el(1, 1, 2), 2);
    EXPECT_EQ(f.fitcomp_n(1, 2), 1);
    EXPECT_EQ(f.fitcomp_el(1, 2, 1), 2);
    // The first index of the fit lists counts entries, not molecules: entry 2 is molecule 3
    // because molecule 2 is skipped.
    EXPECT_EQ(f.fitcomp_mol(2), 3);
    EXPECT_EQ(f.fitcomp_n(2, 1), 1);
    // The value is the place within the sub-molecule, not the number in the element list: N is
    // second in "Ti 1 N ?", although other elements precede it in the sample.
    EXPECT_EQ(f.fitcomp_el(2, 1, 1), 2);
    ASSERT_EQ(f.nfitsub, 1);
    EXPECT_EQ(f.fitsub_mol(1), 1);
    EXPECT_EQ(f.fitsub_n(1), 1);
    EXPECT_EQ(f.fitsub_sub(1, 1), 1);
    ASSERT_EQ(f.nfitdens, 1);
    EXPECT_EQ(f.fitdens_mol(1), 1);
    EXPECT_EQ(f.fitdens_n(1), 1);
    EXPECT_EQ(f.fitdens_sub(1, 1), 2);
    EXPECT_FLOAT_EQ(s.v.sample_submolecule.moldens(1, 2), 3.9f);
    // Fitted amounts enter the fractions with their starting values: Al is 2 / (2 + 3) = 0.4.
    EXPECT_FLOAT_EQ(s.v.sample_submolecule.molcomp(1, 2, 1), 0.4f);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(s.v.sample_layer.mol_order(k), k);
}

TEST(MAKEMOLS, IsotopeNamesAreElements) {
    SampleState s(3, 1);
    // Two isotopes of one element stay separate entries, so the three names fill three places.
    build(s, {"28Si 1 29Si 1 nn 1"});
    EXPECT_EQ(s.v.sizing.nels, 3);
    EXPECT_EQ(s.v.sample_element.el_name(2), "29Si");
}

}  // namespace
}  // namespace vlk
