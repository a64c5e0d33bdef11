// The Metropolis sweep of the Markov chain with the figure of merit handed in: a linear toy
// model whose posterior is known in closed form (mean, spread and acceptance rate of the
// chain against it), the acceptance tests and their trace lines, the block edges of the
// cross-section points, and a rejection that brings back every spectrum's figure.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bayes/sweep.h"
#include "fit/snapshots.h"
#include "support/sample_setup.h"
#include "support/scratch_log.h"
#include "control/spectrum_selection.h"

namespace vlk {
namespace {

using testing::fake;

// A small state of `ngeom` spectra with no fitted group, no batch links, wide limits of the
// experiment parameters, and the trial snapshot taken.
std::unique_ptr<Vlkcom> quiet_sample(int ngeom) {
    auto state = testing::make_sample({ngeom, 1, 1, 1});
    Vlkcom& v = *state;
    BatchEntry& b = v.batch_entry;
    b.link1.allocate("link1", 1, ngeom);
    b.link2.allocate("link2", 1, ngeom);
    b.link3.allocate("link3", 1, ngeom);
    b.sample_linked.allocate("sample_linked", 1);
    for (int g = 1; g <= ngeom; ++g) {
        for (int k = 1; k <= v.run_constants.npargeo; ++k) {
            v.geo_params.xparx(g, k, 1) = -1e6f;
            v.geo_params.xparx(g, k, 2) = 1e6f;
        }
    }
    v.fit_flags.calib_moves_on = true;
    v.sample.nlay = 1;
    v.run_constants.seed1 = 12345;  // the seeds of a run without "iseed"
    v.run_constants.seed2 = 67890;
    v.sample_molecule.nsubmol(1) = 1;
    return state;
}

// y = 2 x + fixed noise at x = 1..10, unit variances: chi2(theta) = sum (y - theta x)^2, whose
// posterior under exp(-chi2 / 2) is Gaussian with mean sum(xy) / sum(x^2) and standard
// deviation sum(x^2)^(-1/2).
struct LinearToy {
    std::vector<float> x, y;
    LinearToy() {
        const float noise[] = {0.3f, -1.1f, 0.4f, 0.9f, -0.2f, -0.7f, 1.3f, 0.1f, -0.5f, 0.6f};
        for (int i = 1; i <= 10; ++i) {
            x.push_back(static_cast<float>(i));
            y.push_back(2.0f * static_cast<float>(i) + noise[i - 1]);
        }
    }
    double sxx() const {
        double s = 0;
        for (float xi : x) s += double{xi} * xi;
        return s;
    }
    double mean() const {
        double sxy = 0;
        for (size_t i = 0; i < x.size(); ++i) sxy += double{x[i]} * y[i];
        return sxy / sxx();
    }
    double sd() const { return 1.0 / std::sqrt(sxx()); }
    float chi2(float theta) const {
        float s = 0;
        for (size_t i = 0; i < x.size(); ++i) s += (y[i] - theta * x[i]) * (y[i] - theta * x[i]);
        return s;
    }
};

TEST(ChainOracle, LinearModelGivesTheAnalyticPosteriorAndAcceptanceRate) {
    const LinearToy toy;
    const double mean = toy.mean(), sd = toy.sd();
    // The chained parameter: the charge slot of the one spectrum (a per-spectrum move, tested
    // on that spectrum), or the density of the one sub-molecule (a move on the sample).
    enum class Group { kCharge, kDensity };
    for (const Group group : {Group::kCharge, Group::kDensity}) {
        SCOPED_TRACE(group == Group::kCharge ? "charge" : "density");
        auto state = quiet_sample(1);
        Vlkcom& v = *state;
        float* theta = nullptr;
        if (group == Group::kCharge) {
            v.geo_params.fit_par(4, 1) = true;
            v.mcmc_steps.sl_par(1, 4) = static_cast<float>(sd);
            theta = &v.geo_params.exp_par(4, 1);
        } else {
            v.fit_flags.moldens_fit_on = true;
            MoleculeFitList& fl = v.molecule_fit_list;
            fl.nfitdens = 1;
            fl.fitdens_mol(1) = 1;
            fl.fitdens_n(1) = 1;
            fl.fitdens_sub(1, 1) = 1;
            v.sample_submolecule.moldens0(1, 1) = static_cast<float>(mean);  // clamp [0.5, 2] x
            v.mcmc_steps.sl_moldens(1, 1) = static_cast<float>(sd);
            theta = &v.sample_submolecule.moldens(1, 1);
        }
        // The step of a parameter is its standard error; one spectrum: scale 1.
        v.chain.mcmc_step_scale = 1.0f;
        *theta = static_cast<float>(mean);
        SweepHooks hooks;
        hooks.fom = [&](Vlkcom& s) {
            s.spectrum_set.chig(1) = toy.chi2(*theta);
            return s.spectrum_set.chig(1);
        };
        float x2 = hooks.fom(v);
        SAVE(v);
        constexpr int kBurn = 500, kSteps = 20000;
        double sum = 0, sum2 = 0;
        int moved = 0;
        for (int step = 1; step <= kBurn + kSteps; ++step) {
            const float before = *theta;
            TRANSIT_LATENT(v, x2, hooks);
            ASSERT_EQ(x2, toy.chi2(*theta));
            if (step <= kBurn) continue;
            if (*theta != before) ++moved;
            sum += *theta;
            sum2 += double{*theta} * *theta;
        }
        const double m = sum / kSteps;
        const double s = std::sqrt(sum2 / kSteps - m * m);
        // Monte Carlo errors of such a chain (an autocorrelation time of a few steps): about
        // 0.018 sd on the mean, 1.1 % on the spread and 0.003 on the acceptance rate.
        EXPECT_NEAR(m, mean, 0.07 * sd);
        EXPECT_NEAR(s, sd, 0.05 * sd);
        // A random-walk proposal of one posterior sd on a Gaussian target is accepted with
        // probability (2 / pi) atan(2) = 0.705.
        const double rate = static_cast<double>(moved) / kSteps;
        EXPECT_NEAR(rate, 2.0 / std::numbers::pi * std::atan(2.0), 0.02);
        EXPECT_TRUE(v.chain.sweep_acc_any);
    }
}

TEST(ChainRule, AcceptanceTestsTraceToTheLogAloneAndRejectionsBringBackEveryFigure) {
    struct Case {
        float x2_old, x2_new;
        bool accepted;
        const char* line;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {10, 10, true, " accept lt    10.0    10.0"},     // equal figures always pass
        {10, 9.5f, true, " accept lt    10.0     9.5"},
        {10, 1e4f, false, " reject gt    10.0 10000.0"},  // exp(-4995): never
        {10, 1e8f, false, " reject gt    10.0  0.10000E+09"},  // too wide for F7.1: written whole
        {10, nan, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x2_new);
        auto state = quiet_sample(3);
        Vlkcom& v = *state;
        const testing::ScratchLog log(*v.platform);
        for (int g = 1; g <= 3; ++g) v.spectrum_set.chig(g) = static_cast<float>(g);
        SweepHooks hooks;
        hooks.fom = [&](Vlkcom& s) {
            for (int g = 1; g <= 3; ++g) {
                EXPECT_TRUE(s.fit_flags.recalc(g));
                s.spectrum_set.chig(g) = 100.0f * static_cast<float>(g);
            }
            return c.x2_new;
        };
        float x2_new = 0;
        bool accepted = !c.accepted;
        ACC_REJ(v, c.x2_old, x2_new, accepted, hooks, "zbl  3");
        EXPECT_EQ(accepted, c.accepted);
        // The trace of the test is the log's: the console stays quiet.
        EXPECT_TRUE(fake(v).console.empty());
        const std::vector<std::string> lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        if (*c.line) {
            EXPECT_EQ(lines[0], std::string("zbl  3") + c.line);
        }
        for (int g = 1; g <= 3; ++g) {
            EXPECT_EQ(v.spectrum_set.chig(g), (c.accepted ? 100.0f : 1.0f) * static_cast<float>(g));
        }
    }
    // A worse figure passes with probability exp(-(x2_new - x2_old) / 2).
    auto state = quiet_sample(1);
    Vlkcom& v = *state;
    int passed = 0;
    for (int i = 0; i < 20000; ++i) passed += metropolis_accepts(v, 10, 12) ? 1 : 0;
    EXPECT_NEAR(passed / 20000.0, std::exp(-1.0), 0.015);
}

TEST(ChainRule, SpectrumTestSimulatesTheMovedAndLaterLinkedSpectraAndRestoresAllFigures) {
    auto state = quiet_sample(4);
    Vlkcom& v = *state;
    const testing::ScratchLog log(*v.platform);
    v.batch_entry.link1(1, 4) = 2;  // spectrum 4 is added into spectrum 2
    for (int g = 1; g <= 4; ++g) v.spectrum_set.chig(g) = static_cast<float>(g);
    SAVE(v);  // the chain's state, whose figures a rejection brings back
    std::vector<int> simulated;
    SweepHooks hooks;
    hooks.fom = [&](Vlkcom& s) {
        int marked = 0;
        for (int g = 1; g <= 4; ++g) {
            if (!s.fit_flags.recalc(g)) continue;
            ++marked;
            simulated.push_back(g);
            s.spectrum_set.chig(g) = 1e6f;
        }
        EXPECT_EQ(marked, 1);
        return 1e7f;
    };
    select_spectrum(v, 3);  // the state's spectrum is not the one moved
    float x2_new = 0;
    bool accepted = true;
    ACC_REJ_IONG(v, 2, 10, x2_new, accepted, hooks);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(simulated, (std::vector<int>{2, 4}));
    EXPECT_EQ(v.iong, 3);
    for (int g = 1; g <= 4; ++g) {
        EXPECT_EQ(v.spectrum_set.chig(g), static_cast<float>(g));
        EXPECT_TRUE(v.fit_flags.recalc(g));
    }
    EXPECT_TRUE(fake(v).console.empty());
    EXPECT_TRUE(log.text().empty());
}

// The points changed from the trial snapshot when the figure is asked for.
std::vector<int> changed_points(const Vlkcom& v, int n) {
    std::vector<int> changed;
    for (int p = 1; p <= n; ++p) {
        if (v.fitted_tables.ynr_fit(p) != v.trial_state.model.fitted_tables.ynr_fit(p)) changed.push_back(p);
    }
    return changed;
}

TEST(ChainSweep, CrossSectionPointsMoveInBlocksAndRejectedBlocksComeBack) {
    struct Case {
        int n;
        std::vector<std::pair<int, int>> blocks;
    };
    const Case cases[] = {
        {60, {{2, 7}, {7, 12}, {13, 18}, {19, 24}, {25, 30}, {31, 36}, {37, 42}, {43, 48}, {49, 54}, {55, 60}}},
        {8, {{2, 6}, {6, 8}}},  // w = 0: blocks of five, the first two sharing point 6
        {1, {}},                // one empty block: nothing moves, nothing is tested
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        auto state = quiet_sample(1);
        Vlkcom& v = *state;
        XsecFit& xf = v.xsec_fit;
        xf.xnr_fitted = true;
        xf.xnr_fit_el = xf.xnr_fit_geo = 1;
        xf.xnr_fit_emax = 1e32f;
        v.xsec_table.nxnr(1, 1) = c.n;
        for (int p = 1; p <= c.n; ++p) {
            xf.innr(p) = p;
            v.xsec_table.xnr(p, 1, 1) = 100.0f * static_cast<float>(p);
            v.fitted_tables.ynr_fit(p) = 1.0f;
            v.mcmc_steps.sl_ynr(p, 1, 1) = 0.1f;
        }
        SAVE(v);
        const FittedModel start = v.model();
        std::vector<std::vector<int>> seen;
        SweepHooks hooks;
        hooks.fom = [&](Vlkcom& s) {
            seen.push_back(changed_points(s, c.n));
            return 1e9f;  // every move rejected
        };
        std::vector<std::vector<bool>> moved(c.blocks.size(), std::vector<bool>(c.n + 2, false));
        for (int sweep = 0; sweep < 40; ++sweep) {
            seen.clear();
            float x2 = 1;
            TRANSIT_LATENT(v, x2, hooks);
            // One test per block, then the final evaluation of the restored state.
            ASSERT_EQ(seen.size(), c.blocks.size() + 1);
            EXPECT_TRUE(seen.back().empty());
            for (size_t k = 0; k < c.blocks.size(); ++k) {
                for (int p : seen[k]) {
                    EXPECT_GE(p, c.blocks[k].first);
                    EXPECT_LE(p, c.blocks[k].second);
                    moved[k][p] = true;
                }
            }
            EXPECT_TRUE(v.model() == start);
        }
        for (size_t k = 0; k < c.blocks.size(); ++k) {
            for (int p = c.blocks[k].first; p <= c.blocks[k].second; ++p) EXPECT_TRUE(moved[k][p]) << p;
        }
        EXPECT_FALSE(v.chain.sweep_acc_ynr);
    }
}

}  // namespace
}  // namespace vlk
