// The simulation's link to the X-ray yield engine: set-up, simulation call, release.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "pixe/pixe_link.h"
#include "platform/run_stop.h"
#include "simulation/objective.h"
#include "simulation/simulation_driver.h"
#include "support/sample_setup.h"
#include "control/spectrum_selection.h"

namespace vlk {
namespace {

constexpr float kPi = 3.1415927f;

// Two spectra of one sample of Fe and Cu; spectrum 1 a PIXE spectrum (3 MeV protons, 5 msr,
// 50 uC msr, detector at 45 degrees), spectrum 2 as given.
std::unique_ptr<Vlkcom> pixeSample(bool secondIsPixe) {
    testing::SampleCounts c;
    c.ngeom = 2;
    c.nels = 2;
    c.nelstot_final = 2;
    c.nmols = 2;
    auto v = testing::make_sample(c);
    auto& g = v->geometry_setup;
    for (int iong = 1; iong <= 2; ++iong) {
        g.is_pixe(iong) = iong == 1 || secondIsPixe;
        g.ion_name(iong, 1) = "H  ";
        g.z1(iong, 1) = 1;
        g.m1(iong, 1) = 1.008f;
        v->geo_params.exp_par(exp_slot::kCharge, iong) = 50;
        v->geo_params.exp_par(exp_slot::kBeamEnergy, iong) = 3000;
        v->geo_params.exp_par(exp_slot::kIncidenceAngle, iong) = 0;
        v->geo_params.exp_par(exp_slot::kExitAngle, iong) = 45 * kPi / 180;
        v->detector_setup.omega(iong) = 5;
        v->detector_setup.calib_file(iong) = "sili_eff.dat";
        v->detector_setup.foil_on(iong) = false;
    }
    v->sample_element.z2(1) = 26;
    v->sample_element.z2(2) = 29;
    v->sample_element.m(1) = 55.847f;
    v->sample_element.m(2) = 63.546f;
    return v;
}

// A profile of one thin layer of Fe and Cu.
void thinProfile(Vlkcom& v) {
    v.sample.nlay = 1;
    v.sample_layer.thick(1) = 100;
    v.depth_slab.amnt(1, 1) = 0.5f;
    v.depth_slab.amnt(2, 1) = 0.5f;
}

double simulate(Vlkcom& v, int iong, int slot = 1, int element = 1) {
    select_spectrum(v, iong);
    CALL_ZORIXMAIN(v, v.iong);
    return v.spectrum_set.PIXEFIT(iong, element)[static_cast<std::size_t>(slot)];
}

TEST(PixeLink, ReferenceSpectrumAndSetUp) {
    auto v = pixeSample(true);
    v->geo_params.exp_par(exp_slot::kBeamEnergy, 2) = 2500;
    v->geo_params.chpar(exp_slot::kBeamEnergy, 2) = 600;   // 3100 > 3000: the second is the reference
    INITPIXE(*v);
    const PixeLink& link = *v->pixe_records.pixe_link;
    EXPECT_EQ(link.reference, 2);
    EXPECT_TRUE(link.multi_pixe);
    EXPECT_EQ(v->pixe_records.pixe_mode, 1);
    EXPECT_EQ(v->sample.nlay, 1);   // the provisional one-layer sample
    PixeRun run;
    prepare_pixe_run(spectrum_evaluation(*v, 2), link, run);
    const auto& e = run.io.experiment;
    EXPECT_EQ(e.ionSymbol, "H");
    EXPECT_EQ(e.A1, 1);
    EXPECT_NEAR(e.solidAngleFrac, 5 * 0.001 / (4 * kPi), 1e-9);
    EXPECT_NEAR(e.solidAngleFrac, 3.98e-4, 1e-6);
    EXPECT_NEAR(e.charge, 10, 1e-6);
    EXPECT_DOUBLE_EQ(e.finalEnergy, 100);   // 2500 keV: min(250, 100)
    EXPECT_EQ(run.io.nfoils, 0);
    EXPECT_EQ(run.io.filter_on, 1);
    EXPECT_NE(link.engine->files.fckFile.find("QV_PRA74.fck"), std::string::npos);
    EXPECT_NE(link.engine->files.calibFile.find("data"), std::string::npos);   // found in the installation folder
    CLOSEPIXE(*v);
    EXPECT_EQ(v->pixe_records.pixe_mode, -1);
    EXPECT_FALSE(v->pixe_records.pixe_link);

    // Equal sums: the first stays the reference.
    auto w = pixeSample(true);
    INITPIXE(*w);
    EXPECT_EQ(w->pixe_records.pixe_link->reference, 1);

    // No PIXE spectrum: nothing happens.
    auto none = pixeSample(false);
    none->geometry_setup.is_pixe(1) = false;
    INITPIXE(*none);
    EXPECT_FALSE(none->pixe_records.pixe_link);
    CLOSEPIXE(*none);
    EXPECT_EQ(testing::stop_message([&] { CALL_ZORIXMAIN(*none, none->iong); }),
              "ERROR: ZORIXMAIN: ZORIXMAIN was not initialized.");
}

TEST(PixeLink, YieldsFollowChargeEnergyAndProfile) {
    auto v = pixeSample(false);
    INITPIXE(*v);
    thinProfile(*v);
    v->spectrum_set.PIXEFIT(1, 1)[21] = -7;   // M slots are never written
    const double y = simulate(*v, 1);
    EXPECT_GT(y, 0);
    EXPECT_EQ(v->spectrum_set.PIXEFIT(1, 1)[21], -7);
    EXPECT_GT(simulate(*v, 1, 1, 2), 0);   // Cu Ka

    v->geo_params.exp_par(exp_slot::kCharge, 1) = 100;
    EXPECT_NEAR(simulate(*v, 1) / y, 2.0, 1e-6);
    v->detector_setup.omega(1) = 10;   // charge halves, solid angle doubles
    EXPECT_NEAR(simulate(*v, 1) / y, 2.0, 1e-5);
    v->geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 2000;   // a fitted beam energy reaches the engine
    EXPECT_LT(simulate(*v, 1) / y, 1.5);
    v->geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 3000;

    // A second layer of the same composition doubles a thin-layer yield (nearly).
    const double one = simulate(*v, 1);
    v->sample.nlay = 2;
    v->sample_layer.thick(2) = 100;
    v->depth_slab.amnt(1, 2) = 0.5f;
    v->depth_slab.amnt(2, 2) = 0.5f;
    EXPECT_NEAR(simulate(*v, 1) / one, 2.0, 0.02);
    CLOSEPIXE(*v);
}

TEST(PixeLink, EachSpectrumKeepsItsOwnFilter) {
    auto v = pixeSample(true);
    auto& d = v->detector_setup;
    d.foil_on(1) = true;   // spectrum 1: 10 um of Al in front of the detector
    d.nlayfoil(1) = 1;
    d.nelsfoil(1, 1) = 1;
    d.thfoil(1, 1) = 60000;
    v->foil_tables.zfoil(1, 1, 1) = 13;
    v->foil_tables.mfoil(1, 1, 1) = 26.982f;
    v->foil_tables.cpfoil(1, 1, 1) = 1;
    INITPIXE(*v);
    thinProfile(*v);
    const double filtered = simulate(*v, 1);
    const double open = simulate(*v, 2);
    // Fe Ka through 10 um Al: mu/rho about 100 cm2/g, transmission about exp(-0.27).
    EXPECT_NEAR(open / filtered, std::exp(0.27), 0.05);
    EXPECT_DOUBLE_EQ(simulate(*v, 1), filtered);
    CLOSEPIXE(*v);
}

TEST(PixeLink, EachSpectrumKeepsItsOwnDetectorEfficiency) {
    testing::ScratchFolder here;
    here.write("flat.eff", "EFFIFILEVERSION 3 DETECTORCURVE 0.5 0.5 50 0.5\n");
    auto v = pixeSample(true);
    v->detector_setup.calib_file(2) = "flat.eff";
    INITPIXE(*v);
    thinProfile(*v);
    const double modelled = simulate(*v, 1);
    const double flat = simulate(*v, 2);
    const double eff = v->pixe_records.pixe_link->engine->EffArray[26][1];
    EXPECT_GT(eff, 0.9);
    EXPECT_NEAR(flat / modelled, 0.5 / eff, 1e-9);
    EXPECT_DOUBLE_EQ(simulate(*v, 1), modelled);

    // A copy of the state (a thread's, a replica's) shares the engine with its tables and
    // the efficiencies, and each evaluation runs the engine on work of its own: the copy
    // gives the yields the original gives, and a moved copy leaves the original's untouched.
    auto w = std::make_unique<Vlkcom>(*v);
    EXPECT_EQ(v->pixe_records.pixe_link.get(), w->pixe_records.pixe_link.get());
    EXPECT_DOUBLE_EQ(simulate(*w, 2), flat);
    w->geo_params.exp_par(exp_slot::kCharge, 1) *= 2;
    EXPECT_NEAR(simulate(*w, 1) / modelled, 2.0, 1e-6);
    EXPECT_DOUBLE_EQ(simulate(*v, 1), modelled);
    EXPECT_DOUBLE_EQ(simulate(*v, 2), flat);
    CLOSEPIXE(*w);
    EXPECT_DOUBLE_EQ(simulate(*v, 1), modelled);   // the original's engine outlives the copy's link
    CLOSEPIXE(*v);
}

TEST(PixeLink, RefusalsAndTexts) {
    auto mixed = pixeSample(true);
    mixed->geometry_setup.z1(2, 1) = 2;
    EXPECT_NE(testing::stop_message([&] { INITPIXE(*mixed); }).find("same beam ion"), std::string::npos);
    auto v = pixeSample(false);
    v->geometry_setup.z1(1, 1) = 3;
    EXPECT_NE(testing::stop_message([&] { INITPIXE(*v); }).find("hydrogen and helium"), std::string::npos);
    auto w = pixeSample(false);
    w->detector_setup.omega(1) = 0;
    EXPECT_NE(testing::stop_message([&] { INITPIXE(*w); }).find("solid angle must be positive"), std::string::npos);
    auto x = pixeSample(false);
    x->geo_params.exp_par(exp_slot::kExitAngle, 1) = kPi / 2;
    EXPECT_NE(testing::stop_message([&] { INITPIXE(*x); }).find("below 90 degrees"), std::string::npos);

    EXPECT_EQ(FSTRING2CSTRING("He   ", 4), "He");
    EXPECT_EQ(FSTRING2CSTRING("abcdef", 4), "abc");
    EXPECT_EQ(FSTRING2CSTRING("", 4), "");
}

// Molecule k is element k alone; layer 1 holds half of each.
void elementMolecules(Vlkcom& v) {
    for (int k = 1; k <= 2; ++k) {
        v.sample_molecule.nsubmol(k) = 1;
        v.sample_submolecule.nelsubmol(k, 1) = 1;
        v.sample_submolecule.molsubcomp(k, 1) = 1;
        v.sample_submolecule.molcomp(k, 1, 1) = 1;
        v.sample_submolecule.molcomp_el(k, 1, 1) = k;
        v.sample_layer.atconc(k, 1) = 0.5f;
    }
}

// The objective function reaches the engine through the simulation driver: the line yields
// of a spectrum linked into another are added to it where the linked spectrum has a measured
// line, and the figure of merit takes the K-alpha and L-alpha lines measured at 1 count or
// more that have an uncertainty.
TEST(PixeLink, ObjectiveFunctionComparesLineYields) {
    auto v = pixeSample(true);
    elementMolecules(*v);
    v->batch_entry.link1.allocate("link1", 1, 2);
    v->batch_entry.link2.allocate("link2", 1, 2);
    v->batch_entry.link3.allocate("link3", 1, 2);
    v->batch_entry.link1(1, 2) = 1;   // spectrum 2 is added into spectrum 1
    INITPIXE(*v);
    thinProfile(*v);
    const double fe = simulate(*v, 1, 1, 1);
    const double cu = simulate(*v, 1, 1, 2);
    v->spectrum_set.PIXEFIT(1, 1)[9] = 0;

    auto& data = v->pixe_records.PIXEDATA;
    data(2, 1).pixe_area[1] = 5;        // spectrum 2 measured Fe K-alpha: added into 1
    data(1, 1).pixe_area[1] = 2 * fe + 30;
    data(1, 1).pixe_sigma[1] = 10;      // x = 9
    data(1, 2).pixe_area[1] = cu - 20;
    data(1, 2).pixe_sigma[1] = 5;       // x = 16
    data(1, 1).pixe_area[9] = 50;       // no uncertainty: left out
    data(1, 2).pixe_area[9] = 0.5;      // below 1 count: left out
    data(1, 2).pixe_sigma[9] = 1;

    v->sample.mcmc_running = false;
    v->run_options.schedule.layer_penalty = 1.5f;
    v->simulation.layer_penalty_ref = 100 - 1.5f;   // one layer: no penalty
    v->simulation.nspec_eff = 1;
    v->run_options.x2_normalised = true;
    v->fit_flags.recalc(1) = v->fit_flags.recalc(2) = true;
    float x2 = 0;
    v->run_options.x2_plain = true;   // plain squares, never normalised for PIXE
    NXRIDODA(*v, x2);
    EXPECT_NEAR(v->spectrum_set.PIXEFIT(1, 1)[1], 2 * fe, 1e-6 * fe);
    EXPECT_NEAR(v->spectrum_set.PIXEFIT(1, 2)[1], cu, 1e-6 * cu);
    EXPECT_NEAR(x2, 25.0f, 1e-3f);
    EXPECT_EQ(v->simulation.npts_x2, 2.0f);

    v->run_options.x2_plain = false;  // damped above c = 4 and normalised by the 2 points
    v->run_options.log_cutoff_sq = 4;
    NXRIDODA(*v, x2);
    EXPECT_NEAR(x2, (8 + std::log(6.0f) + std::log(13.0f)) / 2, 1e-4f);

    // No line counted: the figure is 0, not 0/0.
    for (int e = 1; e <= 2; ++e) data(1, e) = PixeDataRecord{};
    NXRIDODA(*v, x2);
    EXPECT_EQ(x2, 0.0f);
    CLOSEPIXE(*v);
}

// A layer of gamma-distributed thickness: the PIXE line yields are averaged over its
// thickness points; a thin film's yield, linear in its thickness, averages to the yield at
// the mean thickness. Slots without a K or L line are left alone.
TEST(PixeLink, GammaThicknessAveragesTheLineYields) {
    auto v = pixeSample(false);
    INITPIXE(*v);
    thinProfile(*v);
    const double sharp = simulate(*v, 1);
    auto& gt = v->gamma_thickness;
    const int n = 10;
    v->run_constants.gamma_tail_prob = 1e-4f;
    v->sample_layer.flag_gamma_thick(1) = true;
    v->sample_layer.roughpar(1, 1) = 30;
    gt.npts_gamma(1) = n;
    for (int k = 1; k <= n; ++k) {
        gt.x_gamma_limits(1, k) = static_cast<float>(k) / n;
        gt.x_gamma_center(1, k) = (static_cast<float>(k) - 0.5f) / n;
    }
    v->spectrum_set.PIXEFIT(1, 1)[21] = -7;
    select_spectrum(*v, 1);
    CALC_FUNCTION_IONG(*v);
    const double averaged = v->spectrum_set.PIXEFIT(1, 1)[1];
    EXPECT_NE(averaged, sharp);
    EXPECT_NEAR(averaged / sharp, 1.0, 0.03);
    EXPECT_EQ(v->spectrum_set.PIXEFIT(1, 1)[21], -7);
    EXPECT_EQ(v->sample_layer.thick(1), 100.0f);
    CLOSEPIXE(*v);
}

}  // namespace
}  // namespace vlk
