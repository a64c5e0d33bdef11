// Element helpers and the four data files of the yield engine.
#include <gtest/gtest.h>

#include <cmath>

#include "pixe/engine/data_files.h"
#include "pixe/engine/elements.h"
#include "platform/run_stop.h"
#include "pixe_test_support.h"
#include "support/sample_setup.h"

namespace vlk::zorix {
namespace {

using testing::kPixeData;

// Symbols resolve to Z whatever their letter case, and an unknown one stops the run instead of
// returning a number a caller could use as an index. stop_message hands back the text of that
// stop, so the exact wording is part of what is checked here.
TEST(PixeElements, SymbolsIgnoreCaseAndUnknownOnesEndTheRun) {
    EXPECT_EQ(symbol2Z("he"), 2);
    EXPECT_EQ(symbol2Z("HE"), 2);
    EXPECT_EQ(symbol2Z("He"), 2);
    EXPECT_EQ(symbol2Z("H"), 1);
    EXPECT_EQ(symbol2Z("U"), 92);
    EXPECT_EQ(testing::stop_message([] { symbol2Z("Xx"); }), "ERROR: Chemical Symbol 'Xx' not known.");
    double m = 0;
    // The mass comes back through m while the return value is the whole mass number: 196.97 gives
    // 197 for gold. The option letter picks the kind of mass: for nickel 'm' yields 57.94, the
    // 58Ni isotope, and not the natural average near 58.69.
    EXPECT_EQ(Z2mass(79, m, 'n'), 197);
    EXPECT_DOUBLE_EQ(m, 196.97);
    EXPECT_EQ(Z2mass(28, m, 'm'), 58);
    EXPECT_DOUBLE_EQ(m, 57.94);
    EXPECT_EQ(testing::stop_message([&] { Z2mass(93, m, 'n'); }), "ERROR: Data for Atomic number '93' not available.");
    EXPECT_NE(testing::stop_message([&] { Z2mass(6, m, 'x'); }).find("Option argument"), std::string::npos);
}

TEST(PixeElements, SampleLayersDropZeroAmountsFiltersKeepThem) {
    const std::vector<int> z{14, 8, 29};
    const std::vector<float> mass{28.086f, 15.999f, 63.546f};
    // Amounts are stored layer by layer with one entry for each element of z, so a layer spells
    // out a 0 for an element it lacks.
    const std::vector<float> amount{1, 2, 0, 0, 0, 1};   // layer 1: SiO2; layer 2: Cu
    const std::vector<float> thick{100, 50};
    std::vector<FoilRecord> layers;
    EXPECT_EQ(createSampleFromArrays(2, 3, z, mass, amount, thick, layers), 29);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].nElem, 2);
    // Amounts need not be normalised: oxygen gets 2 / (1 + 2). The mass fraction weights each
    // amount by its atomic mass, for silicon 28.086 / 60.084, about 0.467.
    EXPECT_NEAR(layers[0].comp.atFrac[1], 2.0 / 3, 1e-12);
    EXPECT_NEAR(layers[0].comp.massFrac[0], 28.086 / (28.086 + 2 * 15.999), 1e-6);
    EXPECT_EQ(layers[1].nElem, 1);

    std::vector<FoilRecord> foils;
    const std::vector<int> n{3};
    createFilterFromArrays(1, 3, n, z, mass, amount, thick, foils);
    EXPECT_EQ(foils[0].nElem, 3);   // the zero amount of Cu is kept

    // Dropping zero amounts would leave this layer without an element, which stops the run.
    const std::vector<float> empty{0, 0, 0};
    EXPECT_EQ(testing::stop_message([&] { createSampleFromArrays(1, 3, z, mass, empty, thick, layers); }),
              "ERROR: At least 1 element in each foil needed");
    // The flags are indexed by Z and taken from the filter foils, so copper counts as present
    // although its amount there is 0.
    const auto present = createPresentElems(29, foils);
    EXPECT_EQ(present[14] + present[8] + present[29], 3);
    EXPECT_EQ(present[13], 0);
}

TEST(PixeDataFiles, ShippedTablesHoldXraylibValues) {
    std::vector<AbsRecord> abs;
    readXAbsCoefs(kPixeData + "/xabs.abs", 92, abs);
    // Records are indexed by Z directly, hence 93 entries for elements up to 92.
    ASSERT_EQ(abs.size(), 93u);
    // Cu: CS_Total 52.55 cm2/g at 8 keV (grid slot 16), K edge 8.9789 keV; per 1e15 atoms.
    EXPECT_NEAR(abs[29][16] * 602214141.0 / 63.546, 52.55, 0.01);
    // Slot 25 holds the K edge energy in keV; slots 34 and 35 hold the coefficients just below and
    // just above that edge.
    EXPECT_DOUBLE_EQ(abs[29][25], 8.9789);
    EXPECT_GT(abs[29][35], 5 * abs[29][34]);   // jump at the K edge

    std::vector<FCKRecord> fck;
    readFCKCoefs(kPixeData + "/QV_PRA74.fck", 92, fck);
    EXPECT_EQ(fck[29][0], 29);
    EXPECT_EQ(fck[29][2], 1.0);
    // The K-line slots already contain fluorescence yield times line fraction, so their sum is
    // near wK and not near 1. The gold L-line slots 23 to 25 below add up to about 1, so they are
    // fractions without the yield.
    EXPECT_NEAR(fck[29][15] + fck[29][16], 0.4538, 0.01);   // wK of Cu, nearly all in Ka + Kb1,3
    EXPECT_NEAR(fck[79][23] + fck[79][24] + fck[79][25], 1.0, 0.1);

    std::vector<int> present(30, 0);
    present[29] = 1;
    std::vector<LineRecord> energies;
    EXPECT_EQ(readLinesEnergies(kPixeData + "/xener.dat", present, 29, energies), 1);
    EXPECT_NEAR(energies[29][1], 8.04, 0.01);
    EXPECT_NEAR(energies[29][2], 8.905, 0.01);
    EXPECT_EQ(energies[28][1], 0);   // not present: dropped
}

TEST(PixeDataFiles, ReaderErrorsNameTheFile) {
    testing::ScratchDir dir("pixe");
    std::vector<AbsRecord> abs;
    const std::string noMaxz = dir.write("nomaxz.abs", "text only\n").string();
    EXPECT_EQ(testing::stop_message([&] { readXAbsCoefs(noMaxz, 92, abs); }),
              "ERROR: 'MAXZ' not found in '" + noMaxz + "'");
    // The header alone decides this: a file announcing fewer elements than requested is refused
    // though no data row follows.
    const std::string small = dir.write("small.abs", "MAXZ 50 DATA\n").string();
    EXPECT_EQ(testing::stop_message([&] { readXAbsCoefs(small, 92, abs); }),
              "ERROR: X-Absorption file '" + small + "' maxZ=50<92");
    std::vector<FCKRecord> fck;
    // The row numbered 1 carries the symbol of element 2, and the message names the Z at which
    // reading failed.
    const std::string mismatch = dir.write("bad.fck", "MAXZ 92 DATA\n 1 He 1 2 3\n").string();
    EXPECT_EQ(testing::stop_message([&] { readFCKCoefs(mismatch, 92, fck); }),
              "ERROR: Bad format in FCKCoef file '" + mismatch + "' (Z=1)");
    EXPECT_EQ(testing::stop_message([&] { readFCKCoefs("/nonexistent/x.fck", 92, fck); }),
              "ERROR: Could not open file '/nonexistent/x.fck' for read.");

    // Rows stop before the sample's maxZ: the missing elements have no lines, without an error.
    std::vector<int> present(27, 1);
    std::vector<LineRecord> energies;
    const std::string shortFile = dir.write("short.dat", "MAXZ 92 DATA\n 1 H 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n").string();
    EXPECT_EQ(readLinesEnergies(shortFile, present, 26, energies), 1);
    EXPECT_EQ(energies[26][1], 0);
}

TEST(PixeDataFiles, EfficiencyCurveAndOverrides) {
    testing::ScratchDir dir("pixe");
    const std::vector<double> e{1, 2, 4}, eff{0.5, 0.7, 0.9};
    EXPECT_DOUBLE_EQ(interpolateEfficiency(3, e, eff, 2), 0.7);
    // 3 keV lies midway between 2 and 4, giving (0.7 + 0.9) / 2 = 0.8. The last point still
    // belongs to the curve; outside it the efficiency is 0, with no extrapolation.
    EXPECT_DOUBLE_EQ(interpolateEfficiency(3, e, eff, 3), 0.8);
    EXPECT_DOUBLE_EQ(interpolateEfficiency(3, e, eff, 4), 0.9);
    EXPECT_EQ(interpolateEfficiency(3, e, eff, 4.01), 0);
    EXPECT_EQ(interpolateEfficiency(3, e, eff, 0), 0);

    std::vector<int> present(30, 0);
    present[29] = 1;
    std::vector<LineRecord> energies(30, LineRecord{});
    // The first line energy falls on a curve point, the second lies above the curve's last energy
    // of 4 keV.
    energies[29][1] = 2;
    energies[29][2] = 5;
    std::vector<LineRecord> table;
    const std::string curve = dir.write("eff.dat", "free text EFFIFILEVERSION 3 DETECTORCURVE 1 0.5 2 0.7 4 0.9\n").string();
    EXPECT_EQ(readEfficiencyFile(curve, present, 29, energies, table), 1);
    EXPECT_DOUBLE_EQ(table[29][1], 0.7);
    EXPECT_EQ(table[29][2], 0);   // above the curve
    // The first row has Z = 0 and still sets copper's Ka12, so the symbol identifies the element.
    // The iron row is accepted although iron is not present, and "kb1" shows that line names
    // ignore case. This curve ends at 2 keV, so the 5 keV line gets its 0.125 from the override
    // alone.
    const std::string over = dir.write("eff2.dat", "EFFIFILEVERSION 3 DETECTORCURVE 1 0.5 2 0.7 LINEEFFICIENCIES\n"
                                 " 0 Cu Ka12 0.25\n 26 Fe Kb1 0.3\n 29 Cu kb1 0.125\n").string();
    readEfficiencyFile(over, present, 29, energies, table);
    EXPECT_DOUBLE_EQ(table[29][1], 0.25);
    EXPECT_DOUBLE_EQ(table[29][2], 0.125);
    const std::string badLine = dir.write("eff3.dat", "EFFIFILEVERSION 3 DETECTORCURVE 1 0.5 LINEEFFICIENCIES 29 Cu Kx 0.1\n").string();
    EXPECT_NE(testing::stop_message([&] { readEfficiencyFile(badLine, present, 29, energies, table); })
                  .find("Unrecognized line name 'Kx'"),
              std::string::npos);
    // Interpolation relies on ascending energies, so a descending pair is refused at reading.
    const std::string unsorted = dir.write("eff4.dat", "EFFIFILEVERSION 3 DETECTORCURVE 2 0.5 1 0.4\n").string();
    EXPECT_NE(testing::stop_message([&] { readEfficiencyFile(unsorted, present, 29, energies, table); })
                  .find("energies must be sorted"),
              std::string::npos);
    const std::string v2 = dir.write("eff5.dat", "EFFIFILEVERSION 2 DETECTORCURVE 1 1\n").string();
    EXPECT_EQ(testing::stop_message([&] { readEfficiencyFile(v2, present, 29, energies, table); }),
              "ERROR: Calib. file '" + v2 + "' version=2!=3");
}

}  // namespace
}  // namespace vlk::zorix
