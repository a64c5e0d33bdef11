// Yields of whole samples through the engine's entry.
#include <gtest/gtest.h>

#include <cmath>

#include "pixe/engine/attenuation.h"
#include "pixe/engine/cross_sections.h"
#include "pixe/engine/data_files.h"
#include "pixe/engine/stopping.h"
#include "pixe/engine/yield.h"
#include "platform/run_stop.h"
#include "pixe_test_support.h"

namespace vlk::zorix {
namespace {

using testing::PixeSample;

constexpr double kIonsPerMicroCoulomb = 1 / 1.60217646e-13;

// Thin Cu film: Y = N sigma_X n_t eps Omega/4pi, by hand, for the Ka line, with N the number
// of ions that carried the charge: charge / (Z1 e). A helium beam is given the charge state
// 1 that the simulation passes; it must not count the ions as singly charged.
TEST(PixeYield, ThinTargetMatchesTheHandFormula) {
    for (int Z1 : {1, 2}) {
        SCOPED_TRACE(Z1);
        PixeSample s;
        s.pure(29, 63.546f, {10});   // 1e16 atoms/cm2: energy loss below 1 keV
        s.setUp(Z1, 3000);
        s.io.experiment.ionCharge = 1;
        s.init();
        s.run();
        const auto& e = s.engine;
        LineRecord sigma{};
        xrayProductionCrossSections(e.TotAbsCoefArray[29], e.FCKCoefArray[29], Z1, 29, 63.546, 3000, sigma);
        const double eps = e.EffArray[29][1];
        EXPECT_GT(eps, 0.9);
        const double ions = kIonsPerMicroCoulomb / Z1;
        const double expected = ions * sigma[1] * 10 * eps * 1e-3;
        EXPECT_EQ(s.results[0].Z, 29);
        EXPECT_NEAR(s.results[0].yield[1] / expected, 1.0, 2e-3);
        // Kb1,3 / Ka follows xraylib's radiative rates (Cu: 0.1177 / 0.8818), with the slightly
        // different efficiencies and self-absorption at the two energies.
        const double ratio = s.results[0].yield[2] / s.results[0].yield[1];
        EXPECT_NEAR(ratio / (0.11767 / 0.88181 * e.EffArray[29][2] / eps), 1.0, 0.01);
    }
}

// A thick Cu target: the adaptive grid agrees with a plain fine-step integral of
// sigma(E) T(x) / S(E) over the energy, made with the same tables.
TEST(PixeYield, ThickTargetConvergesToAFineIntegral) {
    PixeSample s;
    s.pure(29, 63.546f, {1e6});
    s.setUp(1, 3000);
    s.io.experiment.cosExit = std::cos(45 * M_PI / 180);
    s.io.experiment.cosRatio = 1 / s.io.experiment.cosExit;
    s.init();
    s.run();
    const auto& e = s.engine;
    FoilRecord cu;
    cu.thick = 1e6;
    cu.comp.elems.push_back({"", 29, 63, 63.546, 62.93});
    cu.comp.X.push_back(1);
    finishCompound(cu.comp);
    const double mu = compoundAttenuation(e.TotAbsCoefArray, cu.comp, e.LinesEnerArray[29][1]);
    double integral = 0, x = 0;
    const int steps = 200000;
    const double E0 = 3000, E1 = 100, dE = (E0 - E1) / steps;
    LineRecord sigma{};
    for (int i = 0; i < steps; ++i) {
        const double E = E0 - (i + 0.5) * dE;
        const double S = compoundStopping(cu.comp, e.SPTArray, E);
        xrayProductionCrossSections(e.TotAbsCoefArray[29], e.FCKCoefArray[29], 1, 29, 63.546, E, sigma);
        const double xm = x + 0.5 * dE / S;
        integral += sigma[1] * std::exp(-mu * xm / s.io.experiment.cosExit) * dE / S;
        x += dE / S;
    }
    const double expected = kIonsPerMicroCoulomb * 1e-3 * e.EffArray[29][1] * integral;
    EXPECT_NEAR(s.results[0].yield[1] / expected, 1.0, 3e-3);
}

TEST(PixeYield, LayersAddUpAndLightElementsGiveNothing) {
    // Layer 1: Fe and O; layer 2: Fe, Cu; element order O, Cu, Fe.
    PixeSample s;
    s.z = {8, 29, 26};
    s.mass = {15.999f, 63.546f, 55.847f};
    s.amount = {3, 0, 2, 0, 1, 1};
    s.thick = {50, 50};
    s.setUp(1, 2000);
    s.init();
    s.run();
    EXPECT_EQ(s.results[0].Z, 8);
    for (double v : s.results[0].yield) EXPECT_EQ(v, 0);
    EXPECT_EQ(s.results[1].Z, 29);
    EXPECT_EQ(s.results[2].Z, 26);
    EXPECT_GT(s.results[2].yield[1], 0);

    // Fe alone in one layer of the same Fe content as both layers together: about the same yield.
    PixeSample t;
    t.pure(26, 55.847f, {20, 25});
    t.setUp(1, 2000);
    t.init();
    t.run();
    PixeSample u;
    u.pure(26, 55.847f, {45});
    u.setUp(1, 2000);
    u.init();
    u.run();
    EXPECT_NEAR(t.results[0].yield[1] / u.results[0].yield[1], 1.0, 1e-3);
}

TEST(PixeYield, FilterAndChargeScaleTheYield) {
    PixeSample s;
    s.pure(26, 55.847f, {100});
    s.foil_nelems = {1};
    s.foil_z = {13};
    s.foil_mass = {26.982f};
    s.foil_amount = {1};
    s.foil_thick = {60000};   // about 10 um of Al
    s.setUp(2, 3000);
    s.init();
    s.run();
    const double filtered = s.results[0].yield[1];
    s.io.experiment.charge = 2;
    s.run();
    EXPECT_NEAR(s.results[0].yield[1], 2 * filtered, 1e-9 * filtered);
    const double T = s.engine.filter.Trans[26][1];
    EXPECT_LT(T, 0.9);
    s.foil_thick[0] = 0;   // a run that brings its own, empty, filter
    s.io.filter_on = 1;
    s.run();
    EXPECT_NEAR(filtered * 2 / T, s.results[0].yield[1], 1e-9 * s.results[0].yield[1]);
}

TEST(PixeYield, EntryStatesAndRefusals) {
    PixeSample s;
    s.pure(26, 55.847f, {100});
    s.setUp(1, 2000);
    EXPECT_THROW(s.run(), RunStop);   // not initialised
    s.init();
    s.run();
    ZORIXMAIN(s.engine, s.io, -1);
    try {
        s.run();
        FAIL();
    } catch (const RunStop& e) {
        EXPECT_STREQ(e.what(), "ERROR: ZORIXMAIN: ZORIXMAIN was not initialized.");
    }
    s.setUp(6, 2000);
    try {
        s.init();
        FAIL();
    } catch (const RunStop& e) {
        EXPECT_STREQ(e.what(), "ERROR: PIXE is available for hydrogen and helium beams only (Z1=6)");
    }
    s.setUp(1, 2000);
    s.io.experiment.cosExit = 0;
    EXPECT_THROW(s.init(), RunStop);
}

}  // namespace
}  // namespace vlk::zorix
