// One sweep of the grid search over fitted experiment parameters, with the figure of merit
// handed in: a separable quadratic with known minima, a minimum beyond a limit, and the
// spectra marked for each parameter. Sweeps over layer concentrations: a concentration at 0
// that the figure wants back.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fit/gridls.h"
#include "fit/oldbag.h"
#include "fit/structure_limits.h"
#include "support/sample_setup.h"

namespace vlk {
namespace {

// Two spectra of a one-element sample; nothing of the structure is fitted.
struct TwoSpectra {
    std::unique_ptr<Vlkcom> state = std::make_unique<Vlkcom>(std::make_unique<testing::FakePlatform>());
    Vlkcom& v = *state;

    TwoSpectra() {
        testing::size_sample(v, {2, 1, 1, 1}, true, true);
        BatchEntry& b = v.batch_entry;
        for (auto* a : {&b.link1, &b.link2, &b.link3}) a->allocate("link", 1, 2);
        b.sample_linked.allocate("sample_linked", 1);
        v.run_options.fit_thickness = v.run_options.fit_composition = 0;
        for (int g = 1; g <= 2; ++g) {
            v.geometry_setup.is_rbs(g) = true;
            for (int k = 1; k <= 11; ++k) {
                v.geo_params.xparx(g, k, 1) = -1e22f;
                v.geo_params.xparx(g, k, 2) = 1e22f;
            }
        }
    }
    void fit(int k, int g, float value, float increment) {
        v.geo_params.fit_par(k, g) = true;
        v.geo_params.exp_par(k, g) = value;
        v.grid_search.vpar(k, g) = increment;
    }
    float& par(int k, int g) { return v.geo_params.exp_par(k, g); }
};

TEST(Gridls, SeparableQuadraticIsSolvedInOneSweep) {
    TwoSpectra s;
    s.fit(exp_slot::kCharge, 1, 10, 1);
    s.fit(exp_slot::kCharge, 2, 10, 0.5f);
    s.fit(exp_slot::kQuadratic, 1, 0, 0.01f);
    // Each minimum is met with three equally spaced points, where the parabola is exact.
    const float target[3] = {13.25f, 8.8f, -0.0275f};
    auto fom = [&](Vlkcom& v) {
        const float a = v.geo_params.exp_par(exp_slot::kCharge, 1) - target[0];
        const float b = v.geo_params.exp_par(exp_slot::kCharge, 2) - target[1];
        const float c = v.geo_params.exp_par(exp_slot::kQuadratic, 1) - target[2];
        return 1 + a * a + 4 * b * b + 100 * c * c;
    };
    float x2 = 0;
    long evaluations = 0;
    GRIDLS(s.v, x2, fom, &evaluations);
    EXPECT_NEAR(s.par(exp_slot::kCharge, 1), target[0], 1e-4);
    EXPECT_NEAR(s.par(exp_slot::kCharge, 2), target[1], 1e-4);
    EXPECT_NEAR(s.par(exp_slot::kQuadratic, 1), target[2], 1e-6);
    EXPECT_NEAR(x2, 1, 1e-6);
    EXPECT_GE(evaluations, 12);  // at least four per parameter
    // Every spectrum is marked when the sweep ends.
    EXPECT_TRUE(s.v.fit_flags.recalc(1) && s.v.fit_flags.recalc(2));
}

TEST(Gridls, MinimumBeyondALimitEndsOnTheLimit) {
    TwoSpectra s;
    s.fit(exp_slot::kCharge, 1, 10, 1);
    s.v.geo_params.xparx(1, exp_slot::kCharge, 2) = 12;
    float x2 = 0;
    GRIDLS(s.v, x2, [](Vlkcom& v) {
        const float d = v.geo_params.exp_par(exp_slot::kCharge, 1) - 20;
        return d * d;
    });
    EXPECT_FLOAT_EQ(s.par(exp_slot::kCharge, 1), 12);
    EXPECT_FLOAT_EQ(x2, 64);
}

TEST(Gridls, EachParameterIsSearchedWithOnlyItsSpectrumMarked) {
    TwoSpectra s;
    s.fit(exp_slot::kCharge, 2, 10, 1);
    std::vector<bool> first_marked;
    float y2 = 0;
    GRIDLS(s.v, y2, [&](Vlkcom& v) {
        first_marked.push_back(v.fit_flags.recalc(1));
        EXPECT_TRUE(v.fit_flags.recalc(2));
        return std::abs(v.geo_params.exp_par(exp_slot::kCharge, 2) - 11);
    });
    ASSERT_FALSE(first_marked.empty());
    for (bool m : first_marked) EXPECT_FALSE(m);
    // Spectrum 2 follows spectrum 1: searching 1 marks 2 as well.
    TwoSpectra t;
    t.v.batch_entry.link1(1, 2) = t.v.batch_entry.link2(1, 2) = 1;
    t.fit(exp_slot::kCharge, 1, 10, 1);
    float x2 = 0;
    GRIDLS(t.v, x2, [&](Vlkcom& v) {
        EXPECT_TRUE(v.fit_flags.recalc(1) && v.fit_flags.recalc(2));
        return std::abs(v.geo_params.exp_par(exp_slot::kCharge, 1) - 11);
    });
}

TEST(Gridls, RestoredDetectorResolutionBringsTheStoredWidthsBack) {
    // A figure of merit whose best value is the start, steeper on one side: the parabola
    // ends 0.1 keV off, the search is undone, and the stored width of the spread table must
    // again belong to the start resolution.
    TwoSpectra s;
    s.fit(exp_slot::kFwhm, 1, 15, 1);
    s.v.depth_tables.depth_mode(1, 1) = DepthMode::kComputed;
    s.v.depth_slab.last_point(1, 1) = 1;
    s.v.depth_tables.depth(1, 1, 2, 1) = 20;
    float x2 = 0;
    GRIDLS(s.v, x2, [](Vlkcom& v) {
        const float d = v.geo_params.exp_par(exp_slot::kFwhm, 1) - 15;
        return d == 0 ? 0.0f : (d > 0 ? 2 * d : -d) + 1;
    });
    EXPECT_EQ(s.par(exp_slot::kFwhm, 1), 15);
    EXPECT_EQ(x2, 0);
    EXPECT_NEAR(s.v.depth_tables.depth(1, 1, 2, 1), 20, 1e-4);
}

TEST(Gridls, QuantitiesAreListedInSweepOrder) {
    TwoSpectra s;
    s.fit(exp_slot::kOffset, 2, 0, 1);
    s.fit(exp_slot::kGain, 2, 1, 1);
    s.fit(exp_slot::kGain, 1, 1, 1);
    using Q = FittedQuantity;
    const auto e = FitKind::kExperimentParameter;
    EXPECT_EQ(fitted_quantities(s.v, e), (std::vector<Q>{{e, 1, 1}, {e, 1, 2}, {e, 2, 2}}));
    // Per layer its thickness, then its concentrations; nothing when the switches are off.
    s.v.sample.nlay = 2;
    EXPECT_TRUE(fitted_quantities(s.v, FitKind::kThickness).empty());
    s.v.run_options.fit_thickness = s.v.run_options.fit_composition = 1;
    const auto t = FitKind::kThickness, c = FitKind::kConcentration;
    EXPECT_EQ(fitted_quantities(s.v, t), (std::vector<Q>{{t, 1}, {c, 1, 1}, {t, 2}, {c, 2, 1}}));
}

TEST(Gridls, NothingFittedLeavesTheFigureAlone) {
    TwoSpectra s;
    float x2 = 42;
    long evaluations = 0;
    GRIDLS(s.v, x2, [](Vlkcom&) { return 1.0f; }, &evaluations);
    EXPECT_EQ(x2, 42);
    EXPECT_EQ(evaluations, 0);
}

TEST(GridIncrements, ExperimentParameterStepsFollowTheirSlotRules) {
    TwoSpectra s;
    struct Case {
        int k;
        float e, c, step;
    };
    // gain: max(min(|ce|, |e|) / 1000, |e| / 10000); offset: max(|c|/20, |e|/20, 0.1);
    // charge: max(min(|ce|, |e|) / 20, |e| / 100); beam energy: max(min(|c|, |e|) / 20,
    // min(|c| / 100, 0.1)).
    for (const Case c : {Case{1, 2.0f, 0.05f, 2.0e-4f}, Case{1, 2.0f, 5.0f, 2.0e-3f},
                         Case{2, 30.0f, 25.0f, 1.5f}, Case{2, 0.0f, 0.0f, 0.1f},
                         Case{4, 10.0f, 0.25f, 0.125f}, Case{4, 10.0f, 0.01f, 0.1f},
                         Case{6, 2000.0f, 20.0f, 1.0f}, Case{6, 2000.0f, 0.0f, 0.0f}}) {
        s.v.geo_params.fit_par(c.k, 1) = true;
        s.v.geo_params.exp_par(c.k, 1) = c.e;
        s.v.geo_params.chpar(c.k, 1) = c.c;
        set_grid_increments(s.v, false);
        EXPECT_FLOAT_EQ(s.v.grid_search.vpar(c.k, 1), c.step) << c.k << " " << c.e << " " << c.c;
    }
}

// Layers of a dopant (molecule 1) in its host (molecule 2), 400e15 at/cm2 each, whose
// concentrations alone are fitted; the figure of merit is a sum of squares of the dopant's
// distance from a target per layer.
struct DopedLayers {
    std::unique_ptr<Vlkcom> state = std::make_unique<Vlkcom>(std::make_unique<testing::FakePlatform>());
    Vlkcom& v = *state;
    std::vector<float> target;
    long evaluations = 0;

    explicit DopedLayers(const std::vector<float>& dopant) {
        testing::size_sample(v, {1, 2, 2, 2}, false, true);
        v.run_options.fit_thickness = 0;
        v.run_options.fit_composition = 1;
        Sample& s = v.sample;
        s.nlay = static_cast<int>(dopant.size());
        s.layer_limit = v.run_constants.maxlay;
        s.thick_max = s.last_thick_max = 1e32f;
        for (int m = 1; m <= 2; ++m) {
            v.sample_molecule.maxdepth(m) = 1e32f;
            v.sample_molecule.maxconc(m) = 1;
        }
        for (int j = 1; j <= s.nlay; ++j) {
            v.sample_layer.thick(j) = 400;
            conc(j) = dopant[static_cast<std::size_t>(j - 1)];
            v.sample_layer.atconc(2, j) = 1 - conc(j);
        }
        LIMIT(v);
        set_grid_increments(v, false);
    }
    float& conc(int j) { return v.sample_layer.atconc(1, j); }
    // Sweeps until the figure of merit settles; its last value.
    float fit(int sweeps = 30) {
        float x2 = 0;
        const FigureOfMerit fom = [this](Vlkcom& w) {
            double sum = 0;
            for (int j = 1; j <= w.sample.nlay; ++j) {
                const double d = (w.sample_layer.atconc(1, j) - target[static_cast<std::size_t>(j - 1)]) / 1e-3;
                sum += d * d;
            }
            return static_cast<float>(sum);
        };
        for (int n = 0; n < sweeps; ++n) GRIDLS(v, x2, fom, &evaluations);
        return x2;
    }
};

// A layer whose dopant is at 0 is a layer of the host alone, which the steps of a tenth of
// each concentration cannot move: the dopant must still come back where the figure wants it,
// when it is mixed in other layers and the structure lets it in.
TEST(GridlsConcentrations, DopantAtZeroComesBackWhereItIsMixedElsewhere) {
    struct Case {
        const char* what;
        std::vector<float> start, target;
        bool substrate;       // molecule 2 the substrate: the deepest layer is held pure
        float layer1_window;  // the dopant may occur only below this depth (0: anywhere)
        float layer1_after;   // the dopant of layer 1 after the fit
    };
    const Case cases[] = {
        {"layer 1 starts at 0", {0, 0.01f, 0.004f}, {0.003f, 0.01f, 0.004f}, false, 0, 0.003f},
        {"dopant at 0 in every layer", {0, 0, 0}, {0.003f, 0.01f, 0.004f}, false, 0, 0},
        {"layer 1 outside the dopant's window", {0, 0.01f, 0.004f}, {0.003f, 0.01f, 0.004f}, false, 400, 0},
        {"the substrate stays pure", {0.004f, 0.01f, 0}, {0.003f, 0.01f, 0.002f}, true, 0, 0.003f},
    };
    for (const Case& c : cases) {
        DopedLayers s(c.start);
        s.target = c.target;
        if (c.substrate) {
            s.v.sample.flag_mol_s = true;
            s.v.sample.mol_s = 2;
        }
        if (c.layer1_window > 0) {
            s.v.sample.n_mol_depth = 1;
            s.v.sample_molecule.mol_depth_list(1) = 1;
            s.v.sample_molecule.mindepth(1) = c.layer1_window;
            s.v.sample.depth_window_max = 1e32f;
        }
        s.fit();
        EXPECT_NEAR(s.conc(1), c.layer1_after, 2e-5) << c.what;
        if (c.substrate) {
            EXPECT_EQ(s.conc(3), 0) << c.what;
            EXPECT_EQ(s.v.sample_layer.atconc(2, 3), 1) << c.what;
        }
        // Layers of the host alone whose dopant may not come back cost no evaluation.
        if (c.start[1] == 0) {
            EXPECT_EQ(s.evaluations, 0) << c.what;
        }
    }
}

// The course: the figure first pulls the dopant of layer 1 to 0 (the layer is then
// the host alone), then wants it back; the steps of the other layers are as before.
TEST(GridlsConcentrations, DopantPulledToZeroComesBack) {
    DopedLayers s({0.002f, 0.01f});
    EXPECT_FLOAT_EQ(s.v.grid_search.vamnt(1, 2), 0.001f);
    EXPECT_FLOAT_EQ(s.v.grid_search.vamnt(2, 2), 0.099f);
    s.target = {-0.002f, 0.01f};
    s.fit(5);
    ASSERT_EQ(s.conc(1), 0);
    EXPECT_EQ(s.v.sample_layer.atconc(2, 1), 1);
    s.target = {0.0025f, 0.01f};
    s.fit();
    EXPECT_NEAR(s.conc(1), 0.0025f, 2e-5);
    EXPECT_NEAR(s.conc(2), 0.01f, 2e-5);
}

}  // namespace
}  // namespace vlk
