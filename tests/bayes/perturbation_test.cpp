// The latent perturbation moves and the pass, on the bundled RBS example (Au on SiO2 on Si,
// one spectrum): fake data made from the sample with one quantity changed must give back
// that change as the least-squares displacement, and the step lengths must come out finite
// and positive.
#include "bayes/perturbation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "bayes/latent_fit.h"
#include "datamodel/sample_arrays.h"
#include "elements/molecule_density.h"
#include "fit/experiment_limits.h"
#include "fit/recalc.h"
#include "fit/snapshots.h"
#include "simulation/simulation_driver.h"
#include "support/objective_sample.h"
#include "support/scratch_log.h"

namespace vlk {
namespace {

// The latent-variable tables of the sample (a simulation-only set-up does not make them).
void allocate_latent_tables(Vlkcom& v) {
    const SampleExtents x = sample_extents(v, 2);
#define VLK_ALLOCATE_LATENT(record, when, type, rank, name, extents)                              \
    if (SampleArrayWhen::when == SampleArrayWhen::latent && !v.record.name.allocated())           \
        v.record.name.allocate(#name, VLK_UNPAREN extents);
    VLK_SAMPLE_ARRAYS(VLK_ALLOCATE_LATENT)
#undef VLK_ALLOCATE_LATENT
    // The molecules' visiting order starts as the identity, as the molecule set-up leaves it.
    for (int m = 1; m <= v.sizing.nmols; ++m) v.sample_layer.mol_order(m) = m;
}

struct RbsSample : testing::ObjectiveSample {
    explicit RbsSample(const std::vector<std::pair<std::string, std::string>>& replaced = {})
        : testing::ObjectiveSample("rbs", "ausio2si", replaced) {
        allocate_latent_tables(v);
        v.run_options.x2_plain = true;
        v.run_constants.seed1 = 12345;
        v.run_constants.seed2 = 67890;
        for (int k = 1; k <= v.run_constants.npargeo; ++k) v.geo_params.fit_par(k, 1) = false;
    }
    // The sample's log, where the moves and the pass write their traces.
    testing::ScratchLog log{*v.platform};
    // The fit targets become the spectrum that the sample simulates now, each channel with
    // its counting variance.
    void data_from_model() { data_from(v); }
    static void data_from(Vlkcom& v) {
        testing::evaluate(v);
        const GeometrySetup& gs = v.geometry_setup;
        for (int c = gs.roi_lo(1, 1); c <= gs.roi_hi(1, gs.nroi(1)); ++c) {
            const float y = v.spectrum_set.totspc(c, 1);
            v.fit_target.mcmcdata(c, 1) = y;
            v.fit_target.mcmcvar(c, 1) = std::max(y, 1.0f);
        }
    }
    int check_lines() const {
        int n = 0;
        for (const std::string& l : log.lines()) n += l.find(" X2 ") != std::string::npos ? 1 : 0;
        return n;
    }
};

TEST(PerturblCharge, DataWithTenPerCentMoreChargeGiveATenPerCentDisplacement) {
    RbsSample t;
    Vlkcom& v = t.v;
    GeoParams& gp = v.geo_params;
    const float q = gp.exp_par(4, 1);
    gp.exp_par(4, 1) = 1.1f * q;
    t.data_from_model();
    gp.exp_par(4, 1) = q;
    gp.fit_par(4, 1) = true;
    gp.xparx(1, 4, 1) = 0.5f * q;
    gp.xparx(1, 4, 2) = 2.0f * q;
    PERTURBL_CHARGE(v);
    EXPECT_NEAR(v.mcmc_deltas.dl_par(1, 4), 0.1f * q, 1e-3f * q);
    const float sl = v.mcmc_steps.sl_par(1, 4);
    EXPECT_GT(sl, 0.0f);
    EXPECT_LE(sl, 1.5f * q / 3.0f);
    EXPECT_EQ(gp.exp_par(4, 1), q);  // not applied

    v.latent.latent_apply = true;
    PERTURBL_CHARGE(v);
    EXPECT_NEAR(gp.exp_par(4, 1), 1.1f * q, 1e-3f * q);
    EXPECT_NEAR(testing::evaluate(v), 0.0f, 1e-3f);
}

TEST(PerturblThickness, RecoversAFivePerCentThickerGoldLayerAndLeavesFiniteSteps) {
    RbsSample t;
    Vlkcom& v = t.v;
    FArray<float, 1>& thick = v.sample_layer.thick;
    const float au = thick(1);
    // Counts of the gold peak, from the element partial spectra of the set-up's final pass.
    const GeometrySetup& gs = v.geometry_setup;
    ASSERT_EQ(v.sample_element.el_name(1).substr(0, 2), "Au");
    double gold = 0;
    for (int c = gs.roi_lo(1, 1); c <= gs.roi_hi(1, gs.nroi(1)); ++c) gold += v.partial_spectra.partial(1, c, 1);
    thick(1) = 1.05f * au;
    t.data_from_model();
    thick(1) = au;
    const float before = testing::evaluate(v);
    PERTURBL_THICKNESS(v);
    // Counting statistics: the gold thickness is known to about au / sqrt(gold counts); the
    // shift of the substrate edges adds a little to what the gold peak tells.
    EXPECT_NEAR(v.mcmc_steps.sl_thick(1), au / std::sqrt(gold), 0.3 * au / std::sqrt(gold));
    EXPECT_NEAR(v.mcmc_deltas.dl_thick(1), 0.05f * au, 0.01f * au);
    for (int l = 1; l <= v.sample.nlay; ++l) {
        EXPECT_TRUE(std::isfinite(v.mcmc_steps.sl_thick(l))) << l;
        EXPECT_GT(v.mcmc_steps.sl_thick(l), 0.0f) << l;
        EXPECT_LE(std::abs(v.mcmc_deltas.dl_thick(l)), 0.5f * thick(l)) << l;
    }
    EXPECT_EQ(thick(1), au);
    EXPECT_FALSE(v.latent.latent_on);

    v.latent.latent_apply = true;
    PERTURBL_THICKNESS(v);
    EXPECT_NEAR(thick(1), 1.05f * au, 0.01f * au);
    EXPECT_LT(testing::evaluate(v), 0.1f * before);
}

TEST(PerturblThickness, AZeroThicknessWithoutAFloorGivesNoDisplacementAndNoNaN) {
    RbsSample t;
    Vlkcom& v = t.v;
    t.data_from_model();
    v.sample.thick_min = 0;
    v.sample_layer.thick(1) = 0;
    PERTURBL_THICKNESS(v);
    EXPECT_EQ(v.mcmc_deltas.dl_thick(1), 0.0f);
    EXPECT_EQ(v.mcmc_steps.sl_thick(1), 0.0f);
    for (int l = 2; l <= v.sample.nlay; ++l) EXPECT_TRUE(std::isfinite(v.mcmc_steps.sl_thick(l))) << l;
}

TEST(PerturblPar, CalibrationShiftsAreFoundWithTheirSignedStepsAndBoundedSteps) {
    // A gain of 2.0 keV/channel with bounds [1.9, 2.1] around 2.0, and an offset of -10 keV
    // with bounds [-10.5, -9.5]: the data are made with the slot shifted by `shift`.
    struct Case {
        int slot;
        float value, lo, hi;
        float step;   // the side steps, signed
        float bound;  // the displacement bound
        float shift;
        float tol;    // relative tolerance of the displacement
    };
    // The gain's half-per-cent steps move the gold peak by several channels, so its
    // linearised displacement is coarse; the offset's are a fraction of a channel.
    for (const Case& c : {Case{1, 2.0f, 1.9f, 2.1f, 0.01f, 0.05f, 0.004f, 0.6f},
                          Case{2, -10.0f, -10.5f, -9.5f, -0.05f, 0.25f, -0.15f, 0.2f}}) {
        RbsSample t;
        Vlkcom& v = t.v;
        GeoParams& gp = v.geo_params;
        const float own = gp.exp_par(c.slot, 1);
        gp.xparx(1, c.slot, 1) = c.lo;
        gp.xparx(1, c.slot, 2) = c.hi;
        gp.xparx(1, c.slot, 3) = c.value;
        // A calibration slot is changed the way the fit changes it: with what follows it.
        gp.exp_par(c.slot, 1) = c.value + c.shift;
        LIMIT3(v, own, c.slot, 1);
        t.data_from_model();
        gp.exp_par(c.slot, 1) = c.value;
        LIMIT3(v, c.value + c.shift, c.slot, 1);
        gp.fit_par(c.slot, 1) = true;
        PERTURBL_PAR(v);
        EXPECT_NEAR(v.latent.lat_step_down, c.step, 1e-6f) << c.slot;
        EXPECT_NEAR(v.latent.lat_step_up, c.step, 1e-6f) << c.slot;
        EXPECT_NEAR(v.latent.lat_dl_min, -c.bound, 1e-6f) << c.slot;
        EXPECT_NEAR(v.latent.lat_dl_max, c.bound, 1e-6f) << c.slot;
        const float dl = v.mcmc_deltas.dl_par(1, c.slot);
        EXPECT_NEAR(dl, c.shift, c.tol * std::abs(c.shift)) << c.slot;
        const float sl = v.mcmc_steps.sl_par(1, c.slot);
        EXPECT_GT(sl, 0.0f) << c.slot;
        EXPECT_GE(sl, 1e-4f * c.value) << c.slot;
        EXPECT_LE(sl, (c.hi - c.lo) / 3.0f) << c.slot;
        EXPECT_EQ(gp.exp_par(c.slot, 1), c.value);
    }
}

TEST(PerturblMolcomp, FindsTheSiliconShareOfTheOxideWithStepsOfATenthOfIt) {
    RbsSample t;
    Vlkcom& v = t.v;
    // Molecule 2 is SiO2, one sub-molecule; its first element position is silicon.
    ASSERT_EQ(v.sample_molecule.nsubmol(2), 1);
    FArray<float, 3>& mc = v.sample_submolecule.molcomp;
    const float si = mc(2, 1, 1);
    const float o = mc(2, 1, 2);
    ASSERT_NEAR(si, 1.0f / 3.0f, 1e-3f);
    const float shift = 0.015f;
    mc(2, 1, 1) = si + shift;
    NORM_MOLCOMP(v, 2, 1);
    t.data_from_model();
    mc(2, 1, 1) = si;
    mc(2, 1, 2) = o;
    NORM_MOLCOMP(v, 2, 1);
    MoleculeFitList& fl = v.molecule_fit_list;
    fl.nfitcomp = 1;
    fl.fitcomp_mol(1) = 2;
    fl.fitcomp_n(1, 1) = 1;
    fl.fitcomp_el(1, 1, 1) = 1;
    PERTURBL_MOLCOMP(v);
    const float s = 0.1f * si;
    EXPECT_NEAR(v.latent.lat_step_down, s, 1e-6f);
    EXPECT_NEAR(v.latent.lat_step_up, s, 1e-6f);
    EXPECT_NEAR(v.latent.lat_dl_min, -5.0f * s, 1e-6f);
    EXPECT_NEAR(v.latent.lat_dl_max, 5.0f * s, 1e-6f);
    EXPECT_NEAR(v.mcmc_deltas.dl_molcomp(2, 1, 1), shift, 0.2f * shift);
    const float sl = v.mcmc_steps.sl_molcomp(2, 1, 1);
    EXPECT_GT(sl, 0.0f);
    EXPECT_LE(sl, 0.5f);
    EXPECT_EQ(mc(2, 1, 1), si);
    EXPECT_EQ(mc(2, 1, 2), o);
}

TEST(PerturblMspoly, ScalesTheGoldPeakByItsConstantCoefficientAndModeTwoFreesAllFour) {
    for (int mode : {2, 1}) {
        RbsSample t;
        Vlkcom& v = t.v;
        MsPoly& mp = v.ms_poly;
        // The correction acts on gold in every channel; (1, 0, 0, 0) leaves the spectrum as it is.
        mp.ms_limit(1, 1) = v.geometry_setup.nch(1);
        mp.ms_mode(1, 1) = mode;
        for (int q = 1; q <= 4; ++q) mp.mspoly(1, q, 1) = mp.xmspolyx(1, q, 1) = q == 1 ? 1.0f : 0.0f;
        mp.val_cutoff(1, 1) = 1;
        v.run_options.mspoly_step = 0.1f;
        mp.mspoly(1, 1, 1) = 1.02f;
        t.data_from_model();
        mp.mspoly(1, 1, 1) = 1.0f;
        mp.ms_fit(1, 1) = 1;
        v.mcmc_deltas.dl_mspoly(1, 4, 1) = -7;  // written only when the fourth is free
        PERTURBL_MSPOLY(v);
        // Steps max(min(0.005, 0.01), 0.001) = 0.005; bounds 0.3 x 0.1 = 0.03.
        if (mode == 2) {
            EXPECT_NEAR(v.mcmc_deltas.dl_mspoly(1, 1, 1), 0.02f, 1e-4f);
            EXPECT_GT(v.mcmc_steps.sl_mspoly(1, 1, 1), 0.0f);
            EXPECT_EQ(v.mcmc_deltas.dl_mspoly(1, 4, 1), 0.0f);  // a zero coefficient of a zero reference
            EXPECT_EQ(mp.mspoly(1, 1, 1), 1.0f);
        } else {
            EXPECT_EQ(v.mcmc_deltas.dl_mspoly(1, 4, 1), -7.0f);
        }
    }
}

TEST(PerturblStop, WithoutApplyingOnlyACoefficientOutsideItsBandMovesToTheNearerBound) {
    RbsSample t;
    Vlkcom& v = t.v;
    t.data_from_model();
    StoppingFit& sf = v.stopping_fit;
    sf.stop_fitted = true;
    sf.stop_fit_geo = 1;
    sf.stop_fit_leg = 1;
    sf.stop_fit_index = 1;  // gold
    TAKE_FITTED_TABLES(v);
    FArray<float, 1>& mc = v.fitted_tables.mcoeff_fit;
    int q_out = 0;
    for (int q = 1; q <= 8; ++q) {
        sf.xmcoeffx(q) = mc(q);
        v.grid_search.dmcoeff(q) = 0.05f * mc(q);
        if (q_out == 0 && mc(q) > 0.0f) q_out = q;
    }
    ASSERT_GT(q_out, 0);
    const std::vector<float> before(&mc(1), &mc(1) + 8);
    mc(q_out) = 100.0f * sf.xmcoeffx(q_out);
    PERTURBL_STOP(v);
    EXPECT_FLOAT_EQ(mc(q_out), 50.0f * sf.xmcoeffx(q_out));
    int lines = 0;
    for (const std::string& l : t.log.lines()) lines += l.rfind(" mcoeff ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(lines, 8);
    for (int q = 1; q <= 8; ++q) {
        if (q != q_out) {
            EXPECT_EQ(mc(q), before[static_cast<std::size_t>(q - 1)]) << q;
        }
        EXPECT_TRUE(std::isfinite(v.mcmc_steps.sl_mcoeff(1, q))) << q;
        EXPECT_GE(v.mcmc_steps.sl_mcoeff(1, q), 0.0f) << q;
        EXPECT_LE(std::abs(v.mcmc_deltas.dl_mcoeff(1, q)), 0.5f * std::abs(v.grid_search.dmcoeff(q)) * 1.0001f) << q;
    }
}

TEST(PerturblSigma, ATableOfOnePointOnlyWritesItsLineAndClearsTheFlags) {
    RbsSample t;
    Vlkcom& v = t.v;
    XsecFit& xf = v.xsec_fit;
    xf.xnr_fitted = true;
    xf.xnr_fit_el = 1;
    xf.xnr_fit_geo = 1;
    v.xsec_table.nxnr(1, 1) = 1;
    v.fit_flags.recalc(1) = true;
    float x2 = 7;
    PERTURBL_SIGMA(v, x2);
    EXPECT_EQ(x2, 7.0f);
    EXPECT_FALSE(v.fit_flags.recalc(1));
    EXPECT_EQ(t.log.lines().back(), " perturbl_sigma xnr(k,mcmc_xnr_el,iong_xnr).ge.mcmc_xnr_emin");
}

// The EBS example: the oxygen cross section is a table of points (ratio to Rutherford).
struct EbsSample : testing::ObjectiveSample {
    int oxygen = 0;
    EbsSample() : testing::ObjectiveSample("ebs", "ausio2si") {
        allocate_latent_tables(v);
        v.run_options.x2_plain = true;
        for (int k = 1; k <= v.run_constants.npargeo; ++k) v.geo_params.fit_par(k, 1) = false;
        for (int e = 1; e <= v.sizing.nels; ++e)
            if (v.sample_element.el_name(e).substr(0, 1) == "O") oxygen = e;
        XsecFit& xf = v.xsec_fit;
        xf.xnr_fitted = true;
        xf.xnr_fit_el = oxygen;
        xf.xnr_fit_geo = 1;
        // The fitted-point list, the identity as the sample's set-up makes it.
        for (int i = 1; i <= v.xsec_table.nxnr(oxygen, 1); ++i) xf.innr(i) = i;
        TAKE_FITTED_TABLES(v);
    }
    void rebuild_tables() {
        v.fit_flags.recalc.fill(true);
        RECALC_NONRUTCS(v);
    }
};

TEST(PerturblSigma, ARaisedPointIsFoundAndKeptOnlyWhereItLowersTheFigure) {
    EbsSample t;
    Vlkcom& v = t.v;
    ASSERT_GT(t.oxygen, 0);
    const int o = t.oxygen;
    const FArray<float, 3>& xnr = v.xsec_table.xnr;
    // Thin oxide and silicon films, so that the beam ends its path near the 3038 keV
    // resonance: e0min, the lowest beam energy of the depth grid, is about 3018 keV. The point
    // k0 is the first whose lower neighbour lies above it, and the points up to k0 + 1 are
    // perturbed (four points, three simulations each).
    v.sample_layer.thick(2) = 300;
    v.sample_layer.thick(3) = 100;
    testing::evaluate(v);
    const float e0min = v.synthesis_memory(1).e0min;
    const int n = v.xsec_table.nxnr(o, 1);
    int k0 = 3;
    while (k0 < n - 2 && !(xnr(k0 - 1, o, 1) > e0min)) ++k0;
    ASSERT_LT(k0, n - 2);
    ASSERT_LT(xnr(k0 + 1, o, 1), v.geo_params.exp_par(6, 1));
    v.latent.mcmc_xnr_emax = xnr(k0 + 1, o, 1);
    FArray<float, 1>& y = v.fitted_tables.ynr_fit;
    const float yk = y(k0);
    y(k0) = 1.3f * yk;
    t.rebuild_tables();
    RbsSample::data_from(v);
    y(k0) = yk;
    t.rebuild_tables();
    const float x2 = testing::evaluate(v);
    ASSERT_GT(x2, 0.0f);
    v.mcmc_deltas.dl_ynr(k0 + 2, o, 1) = -7;

    float x2io = x2;
    PERTURBL_SIGMA(v, x2io);
    EXPECT_EQ(x2io, x2);
    EXPECT_NEAR(v.mcmc_deltas.dl_ynr(k0, o, 1), 0.3f * yk, 0.03f * yk);
    EXPECT_GT(v.mcmc_steps.sl_ynr(k0, o, 1), 0.0f);
    EXPECT_TRUE(v.fit_flags.recalc_iong_xnr(k0, 1));
    EXPECT_EQ(v.mcmc_deltas.dl_ynr(k0 + 2, o, 1), -7.0f);  // above the highest perturbed energy
    EXPECT_EQ(y(k0), yk);
    EXPECT_FALSE(v.latent.latent_on);

    // Applied and judged point by point: the figure only falls, and the kept points are
    // those of the trial snapshot.
    SAVE(v);
    v.latent.latent_apply = true;
    v.latent.perturbl_check = true;
    PERTURBL_SIGMA(v, x2io);
    EXPECT_LT(x2io, 0.5f * x2);
    // The points below k0 take their share of the residual first, one after the other.
    EXPECT_GT(y(k0), yk);
    for (int k = 2; k <= k0 + 1; ++k) EXPECT_EQ(v.trial_state.model.fitted_tables.ynr_fit(k), y(k)) << k;
    EXPECT_EQ(testing::evaluate(v), x2io);
}

TEST(CallPerturbl, WithChecksTheAlwaysPresentGroupsWriteThreeLinesAndAWorseGroupIsUndone) {
    RbsSample t;
    Vlkcom& v = t.v;
    t.data_from_model();
    const float x2 = testing::evaluate(v);
    v.latent.latent_apply = true;
    v.latent.perturbl_check = true;
    CALL_PERTURBL(v, x2);
    EXPECT_EQ(t.check_lines(), 3);

    // A composition step that spoils the sample is undone; the pass writes "save_sl_ta" for
    // it whether or not it checks.
    const std::vector<float> thick(&v.sample_layer.thick(1), &v.sample_layer.thick(1) + v.sample.nlay);
    v.run_options.fit_composition = 1;
    v.molecule_fit_list.nfitcomp = 0;
    v.molecule_fit_list.nfitsub = 0;
    PerturbHooks spoil;
    spoil.comp = [](Vlkcom& s) { s.sample_layer.thick(1) *= 2; };
    CALL_PERTURBL(v, x2, spoil);
    EXPECT_EQ(t.check_lines(), 3 + 4);
    for (int l = 1; l <= v.sample.nlay; ++l) EXPECT_EQ(v.sample_layer.thick(l), thick[static_cast<std::size_t>(l - 1)]);
    int saves = 0;
    for (const std::string& l : t.log.lines()) saves += l == " save_sl_ta" ? 1 : 0;
    EXPECT_EQ(saves, 1);
    // The pass's checks and notes are traces: the console has none of them.
    for (const std::string& l : t.console->console_lines()) {
        EXPECT_EQ(l.find(" X2 "), std::string::npos) << l;
        EXPECT_NE(l, " save_sl_ta");
    }
    EXPECT_EQ(testing::evaluate(v), x2);

    v.latent.perturbl_check = false;
    v.latent.latent_apply = false;
    CALL_PERTURBL(v, x2, spoil);
    EXPECT_EQ(t.check_lines(), 3 + 4);
}

TEST(CallPerturbl, ThePassBeforeTheChainMovesAThinnerGoldLayerTowardsTheData) {
    RbsSample t;
    Vlkcom& v = t.v;
    FArray<float, 1>& thick = v.sample_layer.thick;
    const float au = thick(1);
    thick(1) = 1.04f * au;
    t.data_from_model();
    thick(1) = au;
    const float x2 = testing::evaluate(v);
    v.run_options.fit_thickness = 1;
    v.latent.latent_apply = true;
    v.latent.perturbl_check = true;
    CALL_PERTURBL(v, x2);
    EXPECT_EQ(t.check_lines(), 4);
    EXPECT_NEAR(thick(1), 1.04f * au, 0.01f * au);
    EXPECT_LT(testing::evaluate(v), 0.2f * x2);
    for (int l = 1; l <= v.sample.nlay; ++l) EXPECT_GT(v.mcmc_steps.sl_thick(l), 0.0f) << l;
}

TEST(CallPerturbl, TheCompositionGroupIsTheLatentProposalAndMovesTheGoldOfTheOxide) {
    // The oxide holds a little gold: 5 % in the model, 8 % where the targets were made.
    const std::vector<std::pair<std::string, std::string>> profile = {
        {"vlk.prf", "3\n30 1 0 0\n6500 0.05 0.95 0\n20000 0 0 1\n"}};
    RbsSample t(profile);
    Vlkcom& v = t.v;
    FArray<float, 2>& conc = v.sample_layer.atconc;
    conc(1, 2) = 0.08f;
    conc(2, 2) = 0.92f;
    t.data_from_model();
    conc(1, 2) = 0.05f;
    conc(2, 2) = 0.95f;
    const float x2 = testing::evaluate(v);
    v.run_options.fit_composition = 1;
    v.molecule_fit_list.nfitcomp = 0;
    v.molecule_fit_list.nfitsub = 0;
    v.latent.latent_apply = true;
    v.latent.perturbl_check = true;
    CALL_PERTURBL(v, x2);
    EXPECT_EQ(t.check_lines(), 4);
    EXPECT_GT(conc(1, 2), 0.06f);
    EXPECT_LT(testing::evaluate(v), 0.5f * x2);
    EXPECT_GT(v.mcmc_steps.sl_atconc(1, 2), 0.0f);
    EXPECT_TRUE(std::isfinite(v.mcmc_steps.sl_atconc(1, 2)));
}

}  // namespace
}  // namespace vlk
