// Cross sections, attenuation and stopping powers of the yield engine.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "pixe/engine/attenuation.h"
#include "pixe/engine/cross_sections.h"
#include "pixe/engine/data_files.h"
#include "pixe/engine/elements.h"
#include "pixe/engine/stopping.h"
#include "pixe_test_support.h"
#include "platform/run_stop.h"

namespace vlk::zorix {
namespace {

using testing::kPixeData;

struct Tables {
    std::vector<AbsRecord> abs;
    std::vector<FCKRecord> fck;
    Tables() {
        readXAbsCoefs(kPixeData + "/xabs.abs", 92, abs);
        readFCKCoefs(kPixeData + "/QV_PRA74.fck", 92, fck);
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

double naturalMass(int Z) {
    double m = 0;
    Z2mass(Z, m, 'n');
    return m;
}

// ECPSSR K-shell ionisation cross section, barn (the file's K-shell factor is 1).
double ecpssrK(int Z1, int Z, double E) {
    LineRecord out{};
    kShellECPSSR(tables().abs[static_cast<std::size_t>(Z)], tables().fck[static_cast<std::size_t>(Z)], E, Z1, Z,
                 naturalMass(Z), out);
    return out[1];
}

// The K-shell production cross sections of protons against measured magnitudes: Si K x-rays
// at 1 MeV about 450 b (wK 0.05 of about 9000 b ionisation), Cu K x-rays about 47 b at 2 MeV and
// 135 b at 3 MeV.
TEST(PixeCrossSections, ProtonKProductionHasPublishedMagnitudes) {
    struct Case {
        int Z;
        double E, barn;
    };
    for (const Case& c : {Case{14, 1000, 450}, Case{29, 2000, 47}, Case{29, 3000, 135}}) {
        LineRecord out{};
        xrayProductionCrossSections(tables().abs[static_cast<std::size_t>(c.Z)],
                                    tables().fck[static_cast<std::size_t>(c.Z)], 1, c.Z, naturalMass(c.Z), c.E, out);
        EXPECT_NEAR((out[1] + out[2] + out[3]) * 1e9 / c.barn, 1.0, 0.2) << c.Z << " " << c.E;
    }
}

// The empirical proton fit rises smoothly with energy and falls with Z.
TEST(PixeCrossSections, ProtonFitRisesWithEnergyAndFallsWithZ) {
    for (int Z = 20; Z <= 40; Z += 5) {
        double previous = 0;
        for (double E = 1000; E <= 3000; E += 100) {
            const double s = kShellProtonCrossSection(E, Z);
            EXPECT_GT(s, previous) << Z << " " << E;
            EXPECT_GT(ecpssrK(1, Z, E), ecpssrK(1, Z, E - 100)) << Z << " " << E;
            previous = s;
        }
    }
    for (double E : {1000.0, 3000.0})
        for (int Z = 20; Z < 40; ++Z) {
            EXPECT_GT(kShellProtonCrossSection(E, Z), kShellProtonCrossSection(E, Z + 1));
            EXPECT_GT(ecpssrK(1, Z, E), ecpssrK(1, Z + 1, E));
        }
}

// Helium ions at the same velocity as protons: about Z1^2 = 4 times the proton cross section,
// less at low velocity (Coulomb deflection and binding).
TEST(PixeCrossSections, HeliumEcpssrScalesWithTheSquareOfTheCharge) {
    for (int Z : {22, 26, 29})
        for (double Ep : {1500.0, 2500.0}) {
            const double ratio = ecpssrK(2, Z, Ep * 4.0015 / 1.00728) / ecpssrK(1, Z, Ep);
            EXPECT_GT(ratio, 2.5) << Z;
            EXPECT_LT(ratio, 4.2) << Z;
        }
}

// The K-line numbers of the file hold wK x line fraction and the K-shell factor is 1, so both
// ions get ionisation x fluorescence yield x line fraction (Cu: wK 0.4538, Ka 0.8818).
TEST(PixeCrossSections, BothKBranchesGiveProductionCrossSections) {
    const int Z = 29;
    const auto& abs = tables().abs[Z];
    const auto& fck = tables().fck[Z];
    const double wKa = 0.4538 * 0.8819;
    LineRecord p{}, a{};
    xrayProductionCrossSections(abs, fck, 1, Z, naturalMass(Z), 3000, p);
    EXPECT_NEAR(p[1] / (ecpssrK(1, Z, 3000) * wKa * 1e-9), 1.0, 0.002);
    xrayProductionCrossSections(abs, fck, 2, Z, naturalMass(Z), 3000, a);
    EXPECT_NEAR(a[1] / (ecpssrK(2, Z, 3000) * wKa * 1e-9), 1.0, 0.002);
    EXPECT_GT(p[2], 0);
    EXPECT_EQ(p[3], 0);   // Z 15..29: no Kb2
}

TEST(PixeCrossSections, LinesFilledByZ) {
    LineRecord out{};
    xrayProductionCrossSections(tables().abs[12], tables().fck[12], 1, 12, naturalMass(12), 2000, out);
    EXPECT_GT(out[1], 0);
    EXPECT_EQ(out[2], 0);
    xrayProductionCrossSections(tables().abs[54], tables().fck[54], 1, 54, naturalMass(54), 2000, out);
    EXPECT_EQ(out[1], 0);
    EXPECT_GT(out[9], 0);
    xrayProductionCrossSections(tables().abs[9], tables().fck[9], 1, 9, naturalMass(9), 2000, out);
    for (double v : out) EXPECT_EQ(v, 0);
    // Very low velocity for the element: the fit's correction factor is 0.
    EXPECT_LT(kShellReducedVelocity(0.001, 50), -0.86);
    EXPECT_EQ(kShellProtonCrossSection(1, 50), 0);
    EXPECT_EQ(legendreP(0.5, 2), 0);
    EXPECT_EQ(legendreP(0.5, 7), 0);
    EXPECT_DOUBLE_EQ(legendreP(0.5, 3), (5 * 0.125 - 1.5) / 2);
    EXPECT_EQ(relativisticCorrection(3, 40, 0.5999), 1);
    EXPECT_EQ(relativisticCorrection(3, 40, 2.6001), 1);
    EXPECT_NE(relativisticCorrection(3, 40, 0.6), 1);
    EXPECT_NE(relativisticCorrection(3, 40, 2.6), 1);
}

// Coster-Kronig transitions move vacancies between the L subshells without creating or losing
// any: with fluorescence yields set to 1 the vacancies that finally decay in each subshell,
// L1 (1-f12-f13), L2 (1-f23), L3, add up to the ionised ones.
TEST(PixeCrossSections, CosterKronigConservesVacancies) {
    for (int Z : {50, 70, 79}) {
        FCKRecord fck = tables().fck[static_cast<std::size_t>(Z)];
        fck[3] = fck[4] = fck[5] = 1;
        LineRecord V{}, sigma{};
        lSubshellECPSSR(tables().abs[static_cast<std::size_t>(Z)], fck, 3000, 2, Z, naturalMass(Z), V, &sigma);
        const double f12 = fck[11], f13 = fck[12], f23 = fck[13];
        ASSERT_GT(f12 + f13 + f23, 0);
        const double decayed = V[1] * (1 - f12 - f13) + V[2] * (1 - f23) + V[3];
        EXPECT_NEAR(decayed / (sigma[1] + sigma[2] + sigma[3]), 1.0, 1e-12) << Z;
    }
}

// Log-log interpolation with edges reproduces xraylib's CS_Total between grid points.
TEST(PixeAttenuation, BetweenGridPointsWithinAFewPercentOfXraylib) {
    std::ifstream in(testing::kPixeTestData + "/cs_total_reference.txt");
    ASSERT_TRUE(in);
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        int Z = 0;
        double E = 0, reference = 0;
        row >> Z >> E >> reference;
        // Within 5 % of an absorption edge the power law across the near-edge structure is
        // not meant to be that close.
        const auto& r = tables().abs[static_cast<std::size_t>(Z)];
        bool nearEdge = false;
        for (int j = 25; j <= 33; ++j) nearEdge = nearEdge || (r[j] > 0 && std::fabs(E - r[j]) < 0.05 * E);
        if (nearEdge) continue;
        CompoundRecord pure;
        pure.elems.push_back({"", Z, 0, naturalMass(Z), 0});
        pure.X.push_back(1);
        finishCompound(pure);
        const double mu = compoundAttenuation(tables().abs, pure, E) * 602214141.0 / naturalMass(Z);
        EXPECT_NEAR(mu / reference, 1.0, 0.04) << "Z=" << Z << " E=" << E;
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

FoilRecord foilOf(int Z, double thick) {
    FoilRecord f;
    f.thick = thick;
    f.comp.elems.push_back({"", Z, 0, naturalMass(Z), 0});
    f.comp.X.push_back(1);
    finishCompound(f.comp);
    f.nElem = 1;
    return f;
}

TEST(PixeAttenuation, GridEndsAndFilterTransmissions) {
    const CompoundRecord al = foilOf(13, 1).comp;
    EXPECT_GT(compoundAttenuation(tables().abs, al, 1.0), 0);
    EXPECT_NEAR(compoundAttenuation(tables().abs, al, 1.0), tables().abs[13][1], 1e-15);
    EXPECT_EQ(compoundAttenuation(tables().abs, al, 35.0), 0);
    EXPECT_EQ(compoundAttenuation(tables().abs, al, 0.99), 0);

    std::vector<LineRecord> energies(30, LineRecord{});
    energies[29][1] = 8.04;
    energies[29][2] = 8.9;
    std::vector<int> present(30, 0);
    present[29] = 1;
    // A 10 um Al foil (2.699 g/cm3) in 1e15 atoms/cm2: transmission exp(-mu rho t).
    const double thick = 10e-4 * 2.699 * 602214141.0 / naturalMass(13);
    FilterRecord one, two, none;
    one.foils = {foilOf(13, thick)};
    two.foils = {foilOf(13, thick), foilOf(13, thick)};
    createFilterTransmissions(29, energies, tables().abs, present, one);
    createFilterTransmissions(29, energies, tables().abs, present, two);
    createFilterTransmissions(29, energies, tables().abs, present, none);
    const double mu = compoundAttenuation(tables().abs, al, 8.04);
    EXPECT_NEAR(one.Trans[29][1], std::exp(-mu * thick), 1e-12);
    EXPECT_NEAR(two.Trans[29][1], one.Trans[29][1] * one.Trans[29][1], 1e-12);
    EXPECT_EQ(none.Trans[29][1], 1.0);
    EXPECT_EQ(none.Trans[29][9], 1.0);   // no L lines computed for Cu: unit value kept
    EXPECT_EQ(one.Trans[28][1], 0.0);    // absent element
    // 10 um Al at 8.04 keV: CS_Total 50.3 cm2/g, exp(-0.1358) (xraylib).
    EXPECT_NEAR(one.Trans[29][1], std::exp(-50.3 * 2.699 * 10e-4), 0.01);
}

struct Coefs {
    StoppingCoefs c = readStoppingCoefFiles(kPixeData + "/SCOEF.95A", kPixeData + "/SCOEF.95B");
};

const StoppingCoefs& coefs() {
    static const Coefs c;
    return c.c;
}

TEST(PixeStopping, ProtonAndHeliumBranches) {
    const auto& c = coefs();
    EXPECT_EQ(protonElectronicStopping(c, 14, 0), 0);
    // Continuous at 10 keV/u.
    EXPECT_NEAR(protonElectronicStopping(c, 14, 9.999999), protonElectronicStopping(c, 14, 10), 1e-4);
    // Protons in Si at 1 MeV: about 8.6 eV/(1e15 atoms/cm2) (ZBL, PSTAR within 3 %).
    EXPECT_NEAR(protonElectronicStopping(c, 14, 1000 / 1.008), 8.6, 0.4);
    // Helium below 1 keV/u: the 1 keV/u value times sqrt(t).
    std::vector<double> E{0.0, 1.0, 4.0026}, out(3);
    ionElectronicStoppingTable(c, 2, 14, 4.0026, E, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_NEAR(out[1], out[2] * std::sqrt(1.0 / 4.0026), 1e-9);
    // Helium in Si at 2 MeV: about 50 eV/(1e15 atoms/cm2) (25 eV/A at 5e22 atoms/cm3).
    std::vector<double> E2{2000}, he(1), nuc(1);
    ionElectronicStoppingTable(c, 2, 14, 4.0026, E2, he);
    EXPECT_NEAR(he[0], 50, 3);
    nuclearStoppingZBL(c, 2, 14, 4.0026, -1, E2, nuc);
    EXPECT_GT(nuc[0], 0);
    EXPECT_LT(nuc[0], 0.01 * he[0]);
}

TEST(PixeStopping, TablesAndCompoundLookUp) {
    ExperimentRecord exp;
    exp.Z1 = 1;
    exp.ionIsoMass = 1.008;
    exp.beamEnergy = 3000;
    std::vector<int> present(15, 0);
    present[14] = 1;
    std::vector<StoppingTable> table;
    createStoppingTables(coefs(), exp, 14, present, 2.0, table);
    const StoppingTable& T = table[14];
    EXPECT_EQ(T.n, static_cast<int>(std::ceil(1.1 * 3000 / 2.0)) + 1);
    EXPECT_GE(T.E.back(), 1.1 * 3000);
    EXPECT_EQ(T.S[0], 0);
    const CompoundRecord si = foilOf(14, 1).comp;
    // Between two table points the look-up is linear.
    EXPECT_NEAR(compoundStopping(si, table, 1001), (T.S[500] + T.S[501]) / 2, 1e-12);
    EXPECT_EQ(compoundStopping(CompoundRecord{}, table, 1000), 0);
    // Energies far past the table (as a fitted beam energy may be) and below it take its
    // ends, decided before any conversion to an index.
    const double last = T.S.back() + (1e30 - T.E.back()) * T.dSdE.back();
    EXPECT_NEAR(compoundStopping(si, table, 1e30), last, 1e-9 * std::fabs(last));
    EXPECT_EQ(compoundStopping(si, table, -1e30), T.S[0] + (-1e30 - T.E[0]) * T.dSdE[0]);
    // A beam energy whose table would pass a million points is refused with a message, not
    // tabulated.
    exp.beamEnergy = 1e12;
    try {
        createStoppingTables(coefs(), exp, 14, present, 2.0, table);
        ADD_FAILURE() << "a beam energy of 1e12 keV was tabulated";
    } catch (const RunStop& stop) {
        EXPECT_NE(std::string(stop.what()).find("beyond the stopping tables"), std::string::npos) << stop.what();
    }
}

}  // namespace
}  // namespace vlk::zorix
