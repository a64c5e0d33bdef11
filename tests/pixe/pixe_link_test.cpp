// The simulation's link to the X-ray yield engine: set-up, simulation call, release.
#include <gtest/gtest.h>

#include <cmath>

#include "pixe/pixe_link.h"
#include "platform/run_stop.h"
#include "support/sample_setup.h"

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
    auto v = testing::make_sample(c);
    auto& g = v->geometry_setup;
    for (int iong = 1; iong <= 2; ++iong) {
        g.is_pixe(iong) = iong == 1 || secondIsPixe;
        g.ion_name(iong, 1) = "H  ";
        g.z1(iong, 1) = 1;
        g.m1(iong, 1) = 1.008f;
        v->geo_params.exp_par(4, iong) = 50;
        v->geo_params.exp_par(6, iong) = 3000;
        v->geo_params.exp_par(8, iong) = 0;
        v->geo_params.exp_par(9, iong) = 45 * kPi / 180;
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
    v.sample_layer.amnt(1, 1) = 0.5f;
    v.sample_layer.amnt(2, 1) = 0.5f;
}

double simulate(Vlkcom& v, int iong, int slot = 1, int element = 1) {
    v.iong = iong;
    CALL_ZORIXMAIN(v);
    return v.pixe_records.PIXEFIT(iong, element)[static_cast<std::size_t>(slot)];
}

TEST(PixeLink, ReferenceSpectrumAndSetUp) {
    auto v = pixeSample(true);
    v->geo_params.exp_par(6, 2) = 2500;
    v->geo_params.chpar(6, 2) = 600;   // 3100 > 3000: the second is the reference
    INITPIXE(*v);
    PixeLink& link = *v->pixe_records.pixe_link;
    EXPECT_EQ(link.reference, 2);
    EXPECT_TRUE(link.multi_pixe);
    EXPECT_EQ(v->pixe_records.pixe_mode, 1);
    const auto& e = link.io.experiment;
    EXPECT_EQ(e.ionSymbol, "H");
    EXPECT_EQ(e.A1, 1);
    EXPECT_NEAR(e.solidAngleFrac, 5 * 0.001 / (4 * kPi), 1e-9);
    EXPECT_NEAR(e.solidAngleFrac, 3.98e-4, 1e-6);
    EXPECT_NEAR(e.charge, 10, 1e-6);
    EXPECT_DOUBLE_EQ(e.finalEnergy, 100);   // 2500 keV: min(250, 100)
    EXPECT_EQ(link.io.nfoils, 0);
    EXPECT_EQ(v->sample.nlay, 1);   // the provisional one-layer sample
    EXPECT_NE(link.io.fck_file.find("QV_PRA74.fck"), std::string::npos);
    EXPECT_NE(link.io.calib_file.find("data"), std::string::npos);   // found in the installation folder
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
    EXPECT_EQ(testing::stop_message([&] { CALL_ZORIXMAIN(*none); }),
              "ERROR: ZORIXMAIN: ZORIXMAIN was not initialized.");
}

TEST(PixeLink, YieldsFollowChargeEnergyAndProfile) {
    auto v = pixeSample(false);
    INITPIXE(*v);
    thinProfile(*v);
    v->pixe_records.PIXEFIT(1, 1)[21] = -7;   // M slots are never written
    const double y = simulate(*v, 1);
    EXPECT_GT(y, 0);
    EXPECT_EQ(v->pixe_records.PIXEFIT(1, 1)[21], -7);
    EXPECT_GT(simulate(*v, 1, 1, 2), 0);   // Cu Ka

    v->geo_params.exp_par(4, 1) = 100;
    EXPECT_NEAR(simulate(*v, 1) / y, 2.0, 1e-6);
    v->detector_setup.omega(1) = 10;   // charge halves, solid angle doubles
    EXPECT_NEAR(simulate(*v, 1) / y, 2.0, 1e-5);
    v->geo_params.exp_par(6, 1) = 2000;   // a fitted beam energy reaches the engine
    EXPECT_LT(simulate(*v, 1) / y, 1.5);
    v->geo_params.exp_par(6, 1) = 3000;

    // A second layer of the same composition doubles a thin-layer yield (nearly).
    const double one = simulate(*v, 1);
    v->sample.nlay = 2;
    v->sample_layer.thick(2) = 100;
    v->sample_layer.amnt(1, 2) = 0.5f;
    v->sample_layer.amnt(2, 2) = 0.5f;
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
    const double eff = v->pixe_records.pixe_link->engine.EffArray[26][1];
    EXPECT_GT(eff, 0.9);
    EXPECT_NEAR(flat / modelled, 0.5 / eff, 1e-9);
    EXPECT_DOUBLE_EQ(simulate(*v, 1), modelled);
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
    x->geo_params.exp_par(9, 1) = kPi / 2;
    EXPECT_NE(testing::stop_message([&] { INITPIXE(*x); }).find("below 90 degrees"), std::string::npos);

    EXPECT_EQ(FSTRING2CSTRING("He   ", 4), "He");
    EXPECT_EQ(FSTRING2CSTRING("abcdef", 4), "abc");
    EXPECT_EQ(FSTRING2CSTRING("", 4), "");
}

}  // namespace
}  // namespace vlk
