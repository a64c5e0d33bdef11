// The chain driver on the bundled RBS sample with injected sweeps: which steps are recorded,
// how long the burn-in lasts, where the main chain stops, how the chain files are split and
// laid out, and that a chain that never records ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/file_lines.h"
#include "bayes/chain_driver.h"
#include "support/objective_sample.h"
#include "support/scratch_log.h"
#include "toolbox/format.h"

namespace vlk {
namespace {

using testing::read_lines;

struct ChainDriverRun : ::testing::Test, testing::ObjectiveSample {
    int sweeps = 0;
    int perturbs = 0;
    int first_accepting_sweep = 1;  // 0: none accepts
    ChainHooks hooks;

    ChainDriverRun() : ObjectiveSample("rbs", "ausio2si") {
        v.mcmc_settings.mcmc_length = 1000;
        v.mcmc_settings.bi_mcmc = true;
        v.run_options.schedule.x2_tol_fine = 0.001f;  // an unchanged figure ends the first passes
        v.run_options.fit_nlayers = v.run_options.fit_thickness = v.run_options.fit_composition = 0;
        hooks.sweep = [this](Vlkcom& s, float&) {
            ++sweeps;
            if (first_accepting_sweep > 0 && sweeps >= first_accepting_sweep) s.chain.sweep_acc_any = true;
        };
        hooks.perturb = [this](Vlkcom&, float&) { ++perturbs; };
        hooks.fom = [](Vlkcom&) { return 1.0f; };
        hooks.write = [](Vlkcom&, float) {};
    }

    bool temporary_files_left() const {
        for (const auto& e : std::filesystem::directory_iterator(here.path()))
            if (e.path().extension() == ".tmp") return true;
        return false;
    }
};

// The e files give each fitted experiment parameter to nine figures, which read back as the
// value held: a chain of the beam energy whose deviation is 0.1 keV does not collapse onto the
// few values five figures give (3042.05 and 3042.12 were both 0.30421E+04).
TEST_F(ChainDriverRun, ExperimentParametersReadBackFromTheEFile) {
    first_accepting_sweep = 1;
    v.mcmc_settings.mcmc_length = 100;
    v.geo_params.fit_par(exp_slot::kBeamEnergy, 1) = true;
    v.geo_params.fit_par(exp_slot::kGain, 1) = true;
    const float energy = 2027.0537f, gain = v.geo_params.exp_par(exp_slot::kGain, 1) * 1.0000371f;
    hooks.sweep = [&](Vlkcom& s, float&) {
        s.geo_params.exp_par(exp_slot::kBeamEnergy, 1) = energy;
        s.geo_params.exp_par(exp_slot::kGain, 1) = gain;
        s.chain.sweep_acc_any = true;
    };
    NEWBAG_LATENT(v, hooks);
    const std::vector<std::string> e = read_lines("ausburne01.dat");
    ASSERT_FALSE(e.empty());
    // I7, then 1X and E15.9 per fitted slot in slot order (gain, beam energy), and a blank.
    ASSERT_EQ(e[0].size(), 7u + 2 * 16u + 1u) << e[0];
    EXPECT_EQ(std::stof(e[0].substr(8, 15)), gain) << e[0];
    EXPECT_EQ(std::stof(e[0].substr(24, 15)), energy) << e[0];
    EXPECT_EQ(e[0].substr(24, 15), "0.202705371E+04");
}

TEST_F(ChainDriverRun, RecordsEveryStepAfterTheFirstAcceptedMoveAndStopsAtTheLastSample) {
    first_accepting_sweep = 5;
    const float thick1 = v.sample_layer.thick(1);
    const float chig1 = v.spectrum_set.chig(1);
    const ChainRun r = NEWBAG_LATENT(v, hooks);
    // n = 1000: at least 2 burn-in cycles of 166 steps and 333 recorded samples.
    EXPECT_EQ(r.burn_cycles, 3);
    EXPECT_EQ(r.burn_recorded, 3 * 166 - 4);
    EXPECT_EQ(r.main_recorded, 1000);
    EXPECT_EQ(sweeps, 3 * 166 + 1000);  // the main chain stops within its seventh cycle
    EXPECT_EQ(r.record_count, 3 * 166 - 4 + 1000);
    EXPECT_EQ(perturbs, 1 + 3 + 6);     // one initial pass, one per finished cycle
    EXPECT_FALSE(r.gave_up);
    EXPECT_FLOAT_EQ(v.sample_layer.thick(1), thick1);
    EXPECT_FLOAT_EQ(v.spectrum_set.chig(1), chig1);
    EXPECT_FALSE(v.sample.mcmc_running);

    const std::vector<std::string> burn = read_lines("ausburnc01.dat");
    const std::vector<std::string> main = read_lines("ausmainc0100.dat");
    ASSERT_EQ(burn.size(), 494u);
    ASSERT_EQ(main.size(), 1000u);
    const int ngeom = v.sizing.ngeom(1);
    // I7, 1X, then the figure and the per-spectrum figures, each E11.5 and a blank.
    EXPECT_EQ(burn[0].substr(0, 20), "      1 0.10000E+01 ");
    EXPECT_EQ(burn[0].size(), 8u + 12u * (1 + ngeom));
    EXPECT_EQ(main[0].substr(0, 20), "    495 0.10000E+01 ");
    EXPECT_EQ(main[0].size(), 8u + 12u * (1 + ngeom));
    EXPECT_EQ(read_lines("ausburne01.dat").size(), 494u);
    EXPECT_EQ(read_lines("ausmaine0100.dat")[999].substr(0, 7), "   1494");
    EXPECT_FALSE(std::filesystem::exists("ausmainh0100.dat"));
    EXPECT_FALSE(temporary_files_left());
}

TEST_F(ChainDriverRun, MainChainFilesAreSplitIntoParts) {
    hooks.records_per_part = 300;
    NEWBAG_LATENT(v, hooks);
    const size_t want[] = {300, 300, 300, 100};
    for (int p = 0; p < 4; ++p) {
        const std::string name = "ausmainc010" + std::to_string(p) + ".dat";
        EXPECT_EQ(read_lines(name).size(), want[p]) << name;
    }
    // 498 burn-in records, so part 01 starts with the 799th.
    EXPECT_EQ(read_lines("ausmainc0101.dat")[0].substr(0, 7), "    799");
    EXPECT_FALSE(std::filesystem::exists("ausmainc0104.dat"));
}

TEST_F(ChainDriverRun, ChainThatNeverRecordsEndsAfterItsCap) {
    first_accepting_sweep = 0;
    hooks.idle_step_cap = 50;
    const float thick1 = v.sample_layer.thick(1);
    const ChainRun r = NEWBAG_LATENT(v, hooks);
    EXPECT_TRUE(r.gave_up);
    EXPECT_EQ(sweeps, 50);
    EXPECT_EQ(r.main_recorded, 0);
    bool told = false;
    for (const std::string& l : console->console_lines()) told |= l.find("No Markov-chain sample") != std::string::npos;
    EXPECT_TRUE(told);
    EXPECT_FLOAT_EQ(v.sample_layer.thick(1), thick1);
    EXPECT_TRUE(read_lines("ausburnc01.dat").empty());
    EXPECT_FALSE(temporary_files_left());
}

// A chain over no point compared (a spectrum without windows) has no figure: its "initial X2"
// lines say none and its " Burn-in" lines show Infinity, as the fit's lines and results file
// do, where they once printed the 0 of a sum over nothing. With windows they show the figure.
TEST_F(ChainDriverRun, FigureOverNoPointComparedIsNoneAndInfinity) {
    v.mcmc_settings.mcmc_length = 100;
    for (const bool windows : {false, true}) {
        SCOPED_TRACE(windows);
        const int nroi = v.geometry_setup.nroi(1);
        if (!windows) v.geometry_setup.nroi(1) = 0;
        hooks.fom = [](Vlkcom& s) { return s.fit_run.nothing_compared ? 0.0f : 2.5f; };
        console->console.clear();
        NEWBAG_LATENT(v, hooks);
        v.geometry_setup.nroi(1) = nroi;
        int initial = 0, burn_in = 0;
        for (const std::string& l : console->console_lines()) {
            if (l.find("initial X2") != std::string::npos) {
                ++initial;
                EXPECT_EQ(l, windows ? fmt::list("initial X2 ", 2.5f) : " initial X2 none, no point compared");
            }
            if (l.rfind(" Burn-in ", 0) == 0) {
                ++burn_in;
                EXPECT_EQ(l.substr(31, 9), windows ? ".2500E+01" : " Infinity") << l;
            }
        }
        EXPECT_EQ(initial, 2);
        EXPECT_GE(burn_in, 2);
    }
}

TEST_F(ChainDriverRun, WithFittedCrossSectionPointsOnlyStepsThatMoveThemAreRecorded) {
    v.mcmc_settings.mcmc_length = 100;  // 16 steps per cycle, at least 33 burn-in samples
    v.xsec_fit.xnr_fitted = true;
    v.xsec_fit.xnr_fit_el = 1;
    v.xsec_fit.xnr_fit_geo = 1;
    hooks.sweep = [this](Vlkcom& s, float&) {
        ++sweeps;
        s.chain.sweep_acc_any = true;
        s.chain.sweep_acc_ynr = sweeps % 2 == 1;
    };
    const testing::ScratchLog log(*v.platform);
    const ChainRun r = NEWBAG_LATENT(v, hooks);
    EXPECT_EQ(r.burn_cycles, 5);
    EXPECT_EQ(r.burn_recorded, 40);
    EXPECT_EQ(r.main_recorded, 100);
    EXPECT_EQ(sweeps, 80 + 199);
    int refused = 0;
    for (const std::string& l : log.lines()) refused += l == " no good transition!" ? 1 : 0;
    EXPECT_EQ(refused, 40 + 99);
    EXPECT_EQ(console->console.find("no good transition"), std::string::npos);  // a trace
    // The cross section of every recorded sample, named by its number in the chain.
    EXPECT_TRUE(std::filesystem::exists("ausb0100040.dat"));
    EXPECT_FALSE(std::filesystem::exists("ausb0100041.dat"));
    EXPECT_TRUE(std::filesystem::exists("ausm0100100.dat"));
    EXPECT_TRUE(std::filesystem::exists("auscros0101.dat"));
}

TEST_F(ChainDriverRun, OwnSweepMovesTheLayersAndTheFitComesBack) {
    hooks.sweep = {};
    v.mcmc_settings.mcmc_length = 20;
    v.run_options.fit_thickness = 1;  // a layer search: the thicknesses move, their number not
    const int nlay = v.sample.nlay;
    for (int l = 1; l <= nlay; ++l) v.mcmc_steps.sl_thick(l) = 0.05f * v.sample_layer.thick(l);
    const FArray<float, 1> fitted = v.sample_layer.thick;
    int moved = 0;
    hooks.fom = [&](Vlkcom& s) {
        // Every proposal passes a flat figure; count the states that left the fit.
        moved += s.sample_layer.thick == fitted ? 0 : 1;
        return 1.0f;
    };
    const ChainRun r = NEWBAG_LATENT(v, hooks);
    EXPECT_EQ(r.main_recorded, 20);
    EXPECT_GT(moved, 0);
    EXPECT_EQ(v.sample.nlay, nlay);
    EXPECT_EQ(v.sample_layer.thick, fitted);
    EXPECT_EQ(read_lines("ausmainc0100.dat").size(), 20u);
    // The layer file: header, one line per layer, the totals and the depth they reach (the
    // Si substrate reaches below the depth the spectrum probes).
    EXPECT_EQ(read_lines("ausmcmc01.dat").size(), static_cast<size_t>(nlay) + 3);
    EXPECT_FALSE(temporary_files_left());
}

}  // namespace
}  // namespace vlk
