// The steps of INIT that prepare the fit of a sample: change amplitudes, linked spectra,
// the spread of a stopping-curve fit, the cross-section window, the last layer's bounds and
// the fit-constancy lines.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "control/sample_init.h"
#include "fit/structure_limits.h"
#include "support/sample_setup.h"
#include "toolbox/format.h"

namespace vlk {
namespace {

// Builds a sample of two elements and one molecule, and adds the batch tables that tie spectra
// together. They are indexed (sample, spectrum) with one sample, so tests address them as (1, g).
std::unique_ptr<Vlkcom> sample_of(int ngeom) {
    auto v = testing::make_sample({.ngeom = ngeom, .nels = 2, .nelstot_final = 2, .nmols = 1});
    BatchEntry& b = v->batch_entry;
    b.link1.allocate("", 1, ngeom);
    b.link2.allocate("", 1, ngeom);
    b.link3.allocate("", 1, ngeom);
    b.carga.allocate("", 1, ngeom);
    b.geo_file.allocate("", 1, ngeom);
    return v;
}

TEST(SampleFitState, ChangeAmplitudesFollowTheTechnique) {
    struct Case {
        bool nrp, sims;
        int option;
        float charge_default;
        std::vector<float> expected;
    };
    // Slot 4, the charge, is limited to 0.05 for the two techniques flagged here: 0.25 drops to
    // 0.05, while 0.02 is already smaller and stays. With is_sims, slot 2 becomes 1000 and slot 1
    // becomes 0, except under option 6, where slot 1 keeps its default 0.05.
    const Case cases[] = {
        {false, false, 1, 0.25f, {0.05f, 25, 0, 0.25f, 0.5f}},
        {true, false, 1, 0.25f, {0.05f, 25, 0, 0.05f, 0.5f}},
        {false, true, 1, 0.25f, {0, 1000, 0, 0.05f, 0.5f}},
        {false, true, 6, 0.25f, {0.05f, 1000, 0, 0.05f, 0.5f}},
        {true, false, 1, 0.02f, {0.05f, 25, 0, 0.02f, 0.5f}},
    };
    for (const Case& c : cases) {
        auto v = sample_of(1);
        // A C array counted from 0, whereas the slots of chpar count from 1, hence s - 1 here and
        // in the check.
        const float def[] = {0.05f, 25, 0, c.charge_default, 0.5f};
        for (int s = 1; s <= 5; ++s) v->run_options.chpar_default(s) = def[s - 1];
        v->run_options.option_number = c.option;
        v->geometry_setup.is_nrp(1) = c.nrp;
        v->geometry_setup.is_sims(1) = c.sims;
        init_change_amplitudes(*v);
        for (int s = 1; s <= 5; ++s) EXPECT_FLOAT_EQ(v->geo_params.chpar(s, 1), c.expected[s - 1]) << s;
    }
}

TEST(SampleFitState, LinkedSpectraShareChargeRatioCalibrationAndWindows) {
    auto v = sample_of(3);
    GeoParams& p = v->geo_params;
    // Every spectrum gets its own values, so a copied calibration shows which spectrum it came
    // from.
    for (int g = 1; g <= 3; ++g) {
        p.exp_par(exp_slot::kGain, g) = static_cast<float>(g);
        p.exp_par(exp_slot::kOffset, g) = 10.0f * g;
        p.exp_par(exp_slot::kQuadratic, g) = 0.001f * g;
        p.exp_par(exp_slot::kCharge, g) = 100.0f * g;
    }
    v->batch_entry.link2(1, 2) = 1;  // charge of 2 tied to 1
    v->batch_entry.link3(1, 3) = 1;  // calibration of 3 taken from 1
    v->batch_entry.link1(1, 3) = 1;  // 3 is summed into 1
    GeometrySetup& gs = v->geometry_setup;
    gs.roi_lo(1, 1) = 150;
    gs.roi_hi(1, 1) = 500;
    gs.roi_lo(3, 1) = 100;
    gs.roi_hi(3, 1) = 400;
    init_linked_spectra(*v);
    init_common_windows(*v);
    // Charge ratio of the tied pair: 200 / 100 = 2. Spectrum 3 has charge 300 but no charge tie,
    // so its ratio stays 1.
    EXPECT_FLOAT_EQ(p.spec_cha(2), 2.0f);
    EXPECT_FLOAT_EQ(p.spec_cha(3), 1.0f);
    EXPECT_FLOAT_EQ(p.exp_par(exp_slot::kGain, 3), 1.0f);
    EXPECT_FLOAT_EQ(p.exp_par(exp_slot::kOffset, 3), 10.0f);
    EXPECT_FLOAT_EQ(p.exp_par(exp_slot::kQuadratic, 3), 0.001f);
    EXPECT_FLOAT_EQ(p.exp_par(exp_slot::kGain, 2), 2.0f);  // no calibration tie
    // Summed spectra share the union of their windows: 150 to 500 and 100 to 400 become 100 to 500
    // in both.
    for (int g : {1, 3}) {
        EXPECT_EQ(gs.roi_lo(g, 1), 100);
        EXPECT_EQ(gs.roi_hi(g, 1), 500);
    }
    // A charge tie to a spectrum without charge keeps the ratio 1 instead of dividing by 0.
    p.exp_par(exp_slot::kCharge, 1) = 0.0f;
    // The first call left 2 in spec_cha(2), so finding 1 shows that the ratio is set anew on each
    // call.
    init_linked_spectra(*v);
    EXPECT_FLOAT_EQ(p.spec_cha(2), 1.0f);
}

TEST(SampleFitState, StoppingFitMovesToTheHighestBeamEnergyOfTheSameIon) {
    auto v = sample_of(3);
    // The highest energy sits in the middle, so neither the first nor the last spectrum can be
    // picked by accident. All three share z1 and m1, which makes them one ion.
    const float energies[] = {2000, 3000, 2500};
    for (int g = 1; g <= 3; ++g) {
        v->geometry_setup.is_rbs(g) = true;
        v->geometry_setup.z1(g, 1) = 2;
        v->geometry_setup.m1(g, 1) = 4.0026f;
        v->geo_params.exp_par(exp_slot::kBeamEnergy, g) = energies[g - 1];
    }
    StoppingFit& f = v->stopping_fit;
    f.stop_fitted = true;
    f.stop_fit_geo = 1;
    f.stop_fit_index = 2;
    f.stop_fit_leg = 1;
    // Coefficients are given for spectrum 1 only, for leg 1 and element 2. Finding 8 in slot 8 of
    // spectra 2 and 3 shows that they were copied.
    for (int k = 1; k <= 8; ++k) v->stopping_set.mcoeff(1, 1, 2, k) = static_cast<float>(k);
    v->geometry_setup.stop_fit_on(1) = true;
    init_stopping_fit(*v);
    EXPECT_EQ(f.stop_fit_geo, 2);
    // Spectra 2 and 3 join the fit, and the stopping model is set on both legs although the fit
    // names leg 1.
    for (int g : {2, 3}) {
        EXPECT_TRUE(v->geometry_setup.stop_fit_on(g));
        EXPECT_EQ(v->stopping_set.stop_model(g, 1, 2), StoppingModel::kZbl1990);
        EXPECT_EQ(v->stopping_set.stop_model(g, 2, 2), StoppingModel::kZbl1990);
        EXPECT_FLOAT_EQ(v->stopping_set.mcoeff(g, 1, 2, 8), 8.0f);
    }
    EXPECT_FLOAT_EQ(v->grid_search.dmcoeff(4), 0.2f);
    EXPECT_FLOAT_EQ(f.xmcoeffx(4), 4.0f);
}

TEST(SampleFitState, WindowsBeamEnergyAndLastLayerBounds) {
    auto v = sample_of(2);
    v->geo_params.exp_par(exp_slot::kBeamEnergy, 1) = 2000;
    v->geo_params.exp_par(exp_slot::kBeamEnergy, 2) = 3000;
    init_xsec_window_and_beam(*v);
    // With neither limit given the window opens to 1e-32 up to 1e32, wide enough to leave out no
    // practical energy.
    EXPECT_FLOAT_EQ(v->xsec_fit.xnr_fit_emin, 1e-32f);
    EXPECT_FLOAT_EQ(v->xsec_fit.xnr_fit_emax, 1e32f);
    EXPECT_FLOAT_EQ(v->sample.max_beam_energy, 3000);

    v->xsec_fit.xnr_fit_emin = 0;
    v->xsec_fit.xnr_fit_emax = 900;  // one limit given: kept
    // With no spectra the search for the largest beam energy has nothing to compare and keeps its
    // starting value, the lowest finite float.
    v->sizing.ngeom(1) = 0;
    init_xsec_window_and_beam(*v);
    EXPECT_FLOAT_EQ(v->xsec_fit.xnr_fit_emax, 900);
    EXPECT_FLOAT_EQ(v->sample.max_beam_energy, -std::numeric_limits<float>::max());

    v->sample.min_layer_thick = 30.1f;
    v->xsec_fit.xnr_fitted = true;
    v->xsec_fit.xnr_fit_el = 2;
    v->xsec_fit.xnr_fit_geo = 1;
    // Indexed (element, spectrum), so it has to match xnr_fit_el and xnr_fit_geo above. Its 4
    // points are then numbered 1 to 4 in innr.
    v->xsec_table.nxnr(2, 1) = 4;
    init_fit_points_and_last_layer(*v);
    EXPECT_NEAR(v->sample.last_thick_min, 1000.0f, 0.01f);
    // The upper bound is a hundred times the lower one, 100 * 1000 = 100000; the bundled examples
    // check the same ratio.
    EXPECT_NEAR(v->sample.last_thick_max, 100000.0f, 1.0f);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(v->xsec_fit.innr(i), i);
}

// The substrate's own bounds scale with the depth step of the sample's spectra. A sample
// whose spectra are all depth profiles has no depth step: its substrate keeps the structure
// file's layer bounds instead of being squeezed to nothing, and repeated limits leave its
// layers in place, also when a depth window makes them drop layers of no thickness.
TEST(SampleFitState, WithoutADepthStepTheSubstrateKeepsTheStructureFileBounds) {
    for (const bool window : {false, true}) {
        auto v = testing::make_sample({.ngeom = 1, .nels = 2, .nelstot_final = 2, .nmols = 2});
        Sample& s = v->sample;
        SampleMolecule& sm = v->sample_molecule;
        SampleLayer& sl = v->sample_layer;
        s.thick_min = 1;
        s.thick_max = 5000;
        s.min_layer_thick = 0;  // no spectrum set a depth step
        s.flag_mol_s = true;
        s.mol_s = 2;
        s.layer_limit = v->run_constants.maxlay;
        for (int m = 1; m <= 2; ++m) {
            sm.mindepth(m) = 0;
            sm.maxdepth(m) = 1e32f;
            sm.maxconc(m) = 1;
        }
        if (window) {
            // The increment comes first because the list counts from 1: molecule 1 lands in entry
            // 1. Its window reaches to 1e6, far below the total thickness of 300 + 800 + 9000 =
            // 10100, so no layer falls outside it.
            sm.mol_depth_list(++s.n_mol_depth) = 1;
            sm.maxdepth(1) = 1e6f;
            s.depth_window_max = 1e32f;
        }
        s.nlay = 3;
        // Layer 3 has none of molecule 1 and is therefore pure molecule 2, the substrate molecule
        // named by mol_s. Each layer's two fractions add up to 1.
        const float thick[] = {300, 800, 9000}, first[] = {0.5f, 0.5f, 0};
        for (int j = 1; j <= 3; ++j) {
            sl.thick(j) = thick[j - 1];
            sl.atconc(1, j) = first[j - 1];
            sl.atconc(2, j) = 1 - first[j - 1];
        }
        init_fit_points_and_last_layer(*v);
        for (int call = 0; call < 3; ++call) LIMIT(*v);
        // Asserted first, since the values below describe a three-layer structure.
        ASSERT_EQ(s.nlay, 3) << window;
        EXPECT_EQ(sl.thick(1), 300) << window;
        EXPECT_EQ(sl.thick(2), 800) << window;
        // The substrate is cut from 9000 to thick_max = 5000, and repeated calls leave it there.
        // Layers 1 and 2 lie within the bounds and must come back exactly as set.
        EXPECT_EQ(sl.thick(3), 5000) << window;
        EXPECT_EQ(sl.atconc(1, 2), 0.5f) << window;
        EXPECT_EQ(sl.atconc(2, 3), 1.0f) << window;
    }
}

TEST(SampleFitState, ConstantPartsAreNamedInAFittingRunOnly) {
    auto v = sample_of(1);
    RunOptions& ro = v->run_options;
    ro.fit_nlayers = 0;
    ro.fit_thickness = 1;
    ro.fit_composition = 0;
    // Option 0 is a simulation, where nothing is fitted and nothing needs reporting. With option 1
    // only the switches at 0 are named, so thickness, which is 1, does not appear.
    ro.option_number = 0;
    report_constant_parts(*v);
    EXPECT_TRUE(testing::fake(*v).console_lines().empty());
    ro.option_number = 1;
    report_constant_parts(*v);
    EXPECT_EQ(testing::fake(*v).console_lines(),
              (std::vector<std::string>{" Number of layers constant in fit", " Layer composition constant in fit"}));
}

TEST(SampleFitState, LayerRoughnessKeepsTheNumberOfLayers) {
    auto v = sample_of(1);
    RunOptions& ro = v->run_options;
    for (int k = 1; k <= 3; ++k) ro.fit_switches_saved(k) = 1;
    ro.fit_nlayers = 0;
    // The saved switches are copied back first, which turns the 0 set above into 1. This undoes
    // what an earlier sample may have changed.
    init_fit_switches(*v);
    EXPECT_EQ(ro.fit_nlayers, 1);
    v->sample.rough_code(1) = 1;
    // Roughness in layer 1 then forces fit_nlayers to 0 after the copy, and the thickness switch
    // is left alone.
    init_fit_switches(*v);
    EXPECT_EQ(ro.fit_nlayers, 0);
    EXPECT_EQ(ro.fit_thickness, 1);
}

}  // namespace
}  // namespace vlk
