// Trial and best snapshots: a model saved, moved and restored is the saved model bit for bit
// (and simulates to the same figure of merit); the restore of a fitted detector resolution
// takes the stored spreads back with it; the best restore brings back the best figures; a
// model assigned over an older one, writing only what differs, is the model bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "datamodel/sample_arrays.h"
#include "fit/correction_limits.h"
#include "fit/experiment_limits.h"
#include "fit/recalc.h"
#include "fit/snapshots.h"
#include "simulation/objective.h"
#include "support/objective_sample.h"
#include "support/sample_setup.h"

namespace vlk {
namespace {

using testing::evaluate;
using testing::joined;

// A trial move of everything a fit moves but the experiment parameters.
void move_model(Vlkcom& v) {
    v.sample_layer.thick(1) *= 1.3f;
    v.sample_layer.atconc(1, 1) *= 0.5f;
    v.sample_layer.roughpar(1, 1) = 7;
    v.sample_submolecule.molcomp(1, 1, 1) *= 0.9f;
    v.sample_submolecule.moldens(1, 1) *= 1.1f;
    v.ms_poly.mspoly(1, 1, 1) = 3;
    v.sample.nlay -= 1;
    v.spectrum_set.chig(1) = 1e6f;
}

TEST(Snapshots, SaveMoveRevertGivesTheModelBitForBitAndTheSameFigureOfMerit) {
    testing::ObjectiveSample sample("rbs", "ausio2si");
    Vlkcom& v = sample.v;
    v.sample.layer_limit = v.run_constants.maxlay;
    const float x2 = evaluate(v);
    SAVE(v);
    const Vlkcom saved = v;
    move_model(v);
    v.sample.layer_limit = 2;  // the annealing's limit of the moment is not part of the model
    REVERT(v);
    EXPECT_EQ(v.sample.layer_limit, 2);
    v.sample.layer_limit = saved.sample.layer_limit;
    EXPECT_TRUE(v.model() == saved.model()) << joined(changed_sample_arrays(saved, v));
    EXPECT_TRUE(v.setup() == saved.setup()) << joined(changed_sample_arrays(saved, v));
    EXPECT_TRUE(v.renewed() == saved.renewed()) << joined(changed_sample_arrays(saved, v));
    EXPECT_TRUE(v.spectrum_set.chig == saved.spectrum_set.chig);
    EXPECT_EQ(evaluate(v), x2);
}

TEST(Snapshots, BestRestoreBringsBackTheBestModelAndItsFiguresAfterLaterTrialSaves) {
    testing::ObjectiveSample sample("rbs", "ausio2si");
    Vlkcom& v = sample.v;
    v.run_options.fit_composition = 1;
    v.run_options.schedule.layer_penalty = 2;
    // The layer penalty of the start: the figure of merit is not penalised.
    v.simulation.layer_penalty_ref = 100.0f - 2.0f * static_cast<float>(v.sample.nlay);
    const float x2 = evaluate(v);
    SAVE_ABSMIN(v);
    const Vlkcom best = v;
    move_model(v);
    evaluate(v);
    SAVE(v);  // a trial save of a worse state
    move_model(v);
    REVERT_ABSMIN(v);
    EXPECT_TRUE(v.model() == best.model()) << joined(changed_sample_arrays(best, v));
    EXPECT_TRUE(v.spectrum_set.chig == best.spectrum_set.chig);
    EXPECT_TRUE(v.best_state.chig0x == best.spectrum_set.chig);
    EXPECT_EQ(v.simulation.layer_penalty_ref, 100.0f - 2.0f * static_cast<float>(best.sample.nlay));
    EXPECT_EQ(evaluate(v), x2);
}

// One backscattering spectrum whose stored detected-energy spread holds a detector
// resolution of 10 keV FWHM in 20 keV.
struct FittedResolution {
    std::unique_ptr<Vlkcom> state = std::make_unique<Vlkcom>(std::make_unique<testing::FakePlatform>());
    Vlkcom& v = *state;
    FittedResolution() {
        testing::size_sample(v, {1, 1, 1, 1}, true, true);
        v.batch_entry.sample_linked.allocate("sample_linked", 1);
        v.geometry_setup.is_rbs(1) = true;
        for (int k = 1; k <= 11; ++k) {
            v.geo_params.xparx(1, k, 1) = -1e22f;
            v.geo_params.xparx(1, k, 2) = 1e22f;
        }
        v.geo_params.fit_par(exp_slot::kFwhm, 1) = true;
        v.geo_params.exp_par(exp_slot::kFwhm, 1) = 10;
        v.depth_tables.depth_mode(1, 1) = DepthMode::kComputed;
        v.depth_tables.depth_npts(1, 1) = 1;
        v.depth_tables.depth(1, 1, 2, 1) = 20;
        v.depth_tables.depth_fwhm(1, 1) = 10;
        v.sample.nlay = 1;
    }
    // A calibration move: the resolution becomes 15 keV and the spreads follow it.
    void widen() {
        v.geo_params.exp_par(exp_slot::kFwhm, 1) = 15;
        LIMIT3(v, 10, exp_slot::kFwhm, 1);
    }
    // The spread the model's tables hold.
    float spread() const { return v.derived_tables.spread(1, 1, 2, 1); }
};

TEST(Snapshots, RestoredDetectorResolutionTakesTheStoredSpreadsBack) {
    struct Case {
        bool best, calib_moves_on;
        float fwhm, spread;
    };
    // The trial restore leaves the experiment parameters alone while calibration moves are
    // off; the best restore always restores them.
    const float widened = std::sqrt(400.0f - 100.0f + 225.0f);
    for (const Case c : {Case{false, true, 10, 20}, Case{true, false, 10, 20}, Case{false, false, 15, widened}}) {
        FittedResolution r;
        r.v.fit_flags.calib_moves_on = c.calib_moves_on;
        c.best ? SAVE_ABSMIN(r.v) : SAVE(r.v);
        r.widen();
        EXPECT_FLOAT_EQ(r.spread(), widened);
        c.best ? REVERT_ABSMIN(r.v) : REVERT(r.v);
        EXPECT_EQ(r.v.geo_params.exp_par(exp_slot::kFwhm, 1), c.fwhm) << c.best << c.calib_moves_on;
        EXPECT_EQ(r.spread(), c.spread) << c.best << c.calib_moves_on;  // bit for bit
        EXPECT_EQ(r.v.depth_tables.depth(1, 1, 2, 1), 20.0f);            // the stored table unmoved
    }
}

// The same for the resolution's energy-proportional term: a fit that moves it twice and
// goes back gets the stored spread bit for bit (the spreads follow the model, not the way
// the fit went), and the stored table is never written.
TEST(Snapshots, RestoredResolutionTermTakesTheStoredSpreadsBack) {
    for (const bool best : {false, true}) {
        FittedResolution r;
        Vlkcom& v = r.v;
        v.geo_params.fit_par(exp_slot::kFwhmSlope, 1) = true;
        v.fit_flags.calib_moves_on = true;  // a trial restore takes the experiment parameters back too
        v.depth_tables.depth_edet(1, 1, 1) = 1000;
        best ? SAVE_ABSMIN(v) : SAVE(v);
        for (const float slope : {0.01f, 0.003f}) {
            const float old = v.geo_params.exp_par(exp_slot::kFwhmSlope, 1);
            v.geo_params.exp_par(exp_slot::kFwhmSlope, 1) = slope;
            LIMIT3(v, old, exp_slot::kFwhmSlope, 1);
        }
        // FWHM 10 + 0.003 E at 1000 keV: 13 keV in place of 10.
        EXPECT_FLOAT_EQ(r.spread(), std::sqrt(400.0f - 100.0f + 169.0f));
        best ? REVERT_ABSMIN(v) : REVERT(v);
        EXPECT_EQ(v.geo_params.exp_par(exp_slot::kFwhmSlope, 1), 0.0f) << best;
        EXPECT_EQ(r.spread(), 20.0f) << best;  // bit for bit
        EXPECT_EQ(v.depth_tables.depth(1, 1, 2, 1), 20.0f);
    }
}

// The sensitivity points of a depth-profile spectrum are the model's, which the grid search
// moves: a restore, trial or best, puts them back bit for bit, and the set-up's table of the
// spectrum is never written.
TEST(Snapshots, RestoreGivesBackTheSensitivityPointsOfADepthProfile) {
    for (const bool best : {false, true}) {
        FittedResolution r;
        Vlkcom& v = r.v;
        v.geo_params.fit_par(exp_slot::kFwhm, 1) = false;
        v.geometry_setup.is_rbs(1) = false;
        v.geometry_setup.is_sims(1) = true;
        v.geometry_setup.sims_el(1) = 1;
        XsecTable& t = v.xsec_table;
        t.nxnr(1, 1) = 3;
        const float x[] = {0.1f, 0.2f, 0.7f}, y[] = {1.0f, 0.8f, 0.3f};
        for (int i = 1; i <= 3; ++i) {
            t.xnr(i, 1, 1) = x[i - 1];
            t.ynr(i, 1, 1) = y[i - 1];
        }
        // INIT takes the points into the model.
        TAKE_FITTED_TABLES(v);
        FArray<float, 2>& points = v.fitted_tables.ynr_sens;
        EXPECT_EQ(points(2, 1), 0.8f);
        best ? SAVE_ABSMIN(v) : SAVE(v);
        const XsecTable saved = t;
        const FArray<float, 2> saved_points = points;
        // A grid-search step on point 2, clamped by its neighbours, then a rejection.
        points(2, 1) = 7.3f;
        LIMIT_SIGMA_DATA(v, 2, 1, 1);
        ASSERT_NE(points(2, 1), saved_points(2, 1));
        best ? REVERT_ABSMIN(v) : REVERT(v);
        EXPECT_TRUE(points == saved_points) << best;
        EXPECT_TRUE(t == saved) << best;
    }
}

// One value of an array changed: the first one, when it has any.
template <class Array>
void change_first(Array& a) {
    if (a.size() == 0) return;
    auto& x = a.data()[0];
    using T = std::remove_reference_t<decltype(x)>;
    if constexpr (std::is_same_v<T, bool>) {
        x = !x;
    } else if constexpr (std::is_same_v<T, std::string>) {
        x += "x";
    } else {
        x = x + 1;
    }
}

// A model assigned over an older model of the same sample (a slot of the annealing's threads,
// a snapshot) writes only the arrays that differ; whatever member of the model the newer one
// changed, the older one becomes it bit for bit: every array of every record, the members
// beside the arrays, text, a sign of zero, a NaN and an array of another length.
TEST(Snapshots, ModelAssignedOverAnOlderOneIsTheNewOneBitForBit) {
    testing::ObjectiveSample sample("rbs", "ausio2si");
    const FittedModel base = sample.v.model();
    std::vector<std::pair<std::string, std::function<void(FittedModel&)>>> changes;
#define VLK_CHANGE_ARRAY(record, when, type, rank, name, extents) \
    changes.emplace_back(#record "." #name, [](FittedModel& m) { change_first(m.record.name); });
    VLK_SAMPLE_LAYER_ARRAYS(VLK_CHANGE_ARRAY)
    VLK_SAMPLE_SUBMOLECULE_ARRAYS(VLK_CHANGE_ARRAY)
    VLK_GEO_PARAMS_ARRAYS(VLK_CHANGE_ARRAY)
    VLK_MS_POLY_ARRAYS(VLK_CHANGE_ARRAY)
    VLK_FITTED_TABLES_ARRAYS(VLK_CHANGE_ARRAY)
#undef VLK_CHANGE_ARRAY
    changes.emplace_back("sample.nlay", [](FittedModel& m) { m.sample.nlay -= 1; });
    changes.emplace_back("sample.rough_code", [](FittedModel& m) { change_first(m.sample.rough_code); });
    changes.emplace_back("sample.formula_text", [](FittedModel& m) { m.sample.formula_text = "a0*t"; });
    changes.emplace_back("sample_layer.nprf_start", [](FittedModel& m) { m.sample_layer.nprf_start += 1; });
    changes.emplace_back("geo_params.ndp_amp", [](FittedModel& m) { m.geo_params.ndp_amp = 2; });
    changes.emplace_back("thick -0", [](FittedModel& m) { m.sample_layer.thick(0) = -0.0f; });
    changes.emplace_back("thick NaN", [](FittedModel& m) { m.sample_layer.thick(1) = std::numeric_limits<float>::quiet_NaN(); });
    changes.emplace_back("thick shorter", [](FittedModel& m) { m.sample_layer.thick.allocate("thick", Bounds{0, 3}); });
    ASSERT_EQ(base.sample_layer.thick(0), 0.0f);
    for (const auto& [what, change] : changes) {
        FittedModel newer = base;
        change(newer);
        if (newer == base) continue;  // an empty array
        FittedModel older = base;
        assign_model(older, newer);
        EXPECT_TRUE(older == newer) << what;
        // And back: the older model assigned over the newer one.
        assign_model(newer, base);
        EXPECT_TRUE(newer == base) << what;
    }
    EXPECT_GT(changes.size(), 60u);
}

TEST(Snapshots, MarkovChainStepLengthsGoWithTheTrialState) {
    FittedResolution r;
    Vlkcom& v = r.v;
    v.sample.mcmc_running = true;
    v.run_options.fit_thickness = 1;
    v.run_options.fit_composition = 1;
    v.mcmc_steps.sl_thick(1) = 3;
    v.mcmc_steps.sl_atconc(1, 1) = 0.2f;
    SAVE(v);
    v.mcmc_steps.sl_thick(1) = 5;
    v.mcmc_steps.sl_atconc(1, 1) = 0.4f;
    REVERT(v);
    EXPECT_EQ(v.mcmc_steps.sl_thick(1), 3.0f);
    EXPECT_EQ(v.mcmc_steps.sl_atconc(1, 1), 0.2f);
    EXPECT_TRUE(v.sample.mcmc_running);
}

}  // namespace
}  // namespace vlk
