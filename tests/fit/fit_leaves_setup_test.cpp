// A fit says which spectra the next evaluation simulates through its own flags (fit_flags),
// never through the sample's set-up: during a local search and a short annealing of the RBS
// example's three spectra, every evaluation finds the set-up as the sample's set-up left it.
// The one exception is by design: the straggling tables that a fit renews for the structure
// it keeps (after the layer searches of a sweep, between temperatures) are versioned set-up
// with their own generation (depth_tables); they are left out of the comparison. The other
// versioned tables (double scattering, the outside depth programs) are not on in this
// example, so their records are compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "control/control_files.h"
#include "fit/annealing.h"
#include "fit/gridls.h"
#include "fit/oldbag.h"
#include "fit/transit.h"
#include "support/objective_sample.h"
#include "support/short_annealing.h"

namespace vlk {
namespace {

// The records of the set-up whose values differ between a and b, by name; depth_tables (the
// renewed straggling tables) is left out.
std::vector<std::string> changed_setup_records_but_straggling(const SampleSetup& a, const SampleSetup& b) {
    std::vector<std::string> changed;
#define VLK_COMPARE_RECORD(name) \
    if (!(a.name == b.name)) changed.push_back(#name);
    VLK_COMPARE_RECORD(geometry_setup)
    VLK_COMPARE_RECORD(detector_setup)
    VLK_COMPARE_RECORD(foil_tables)
    VLK_COMPARE_RECORD(pileup_setup)
    VLK_COMPARE_RECORD(ds_setup)
    VLK_COMPARE_RECORD(spread_setup)
    VLK_COMPARE_RECORD(sample_element)
    VLK_COMPARE_RECORD(sample_molecule)
    VLK_COMPARE_RECORD(molecule_fit_list)
    VLK_COMPARE_RECORD(isotope_kinematics)
    VLK_COMPARE_RECORD(xsec_table)
    VLK_COMPARE_RECORD(xsec_fit)
    VLK_COMPARE_RECORD(sigmacalc_table)
    VLK_COMPARE_RECORD(nrp_xsec)
    VLK_COMPARE_RECORD(stopping_set)
    VLK_COMPARE_RECORD(stopping_fit)
    VLK_COMPARE_RECORD(straggling_tables)
    VLK_COMPARE_RECORD(thin_film_ps)
    VLK_COMPARE_RECORD(fit_target)
    VLK_COMPARE_RECORD(pixe_records)
#undef VLK_COMPARE_RECORD
    return changed;
}

// The set-up as the sample's set-up left it, and what each evaluation of a fit found.
struct SetupWatch {
    explicit SetupWatch(const Vlkcom& v)
        : reference(v.setup()), straggling(v.depth_tables.generation), experiment(v.geo_params.exp_par) {}

    // The figure of merit of the fit, after the set-up is compared with the reference.
    float evaluate(Vlkcom& v) {
        ++evaluations;
        const std::vector<std::string> changed = changed_setup_records_but_straggling(reference, v.setup());
        if (!changed.empty()) {
            ADD_FAILURE() << "evaluation " << evaluations << " found the set-up written: " << testing::joined(changed)
                          << "(arrays: " << testing::joined(changed_sample_arrays(reference_state(v), v)) << ")";
        }
        bool all = true;
        for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) all = all && v.fit_flags.recalc(g);
        if (!all) ++partly_flagged;
        if (!(v.depth_tables.generation == straggling)) straggling_renewed = true;
        if (!(v.geo_params.exp_par == experiment)) experiment_moved = true;
        return sample_figure_of_merit(v);
    }

    // A state whose set-up is the reference, for naming the arrays that differ.
    Vlkcom reference_state(const Vlkcom& v) const {
        Vlkcom r = v;
        r.setup() = reference;
        return r;
    }

    // At the end, every record of the set-up compared (those the list above may miss too):
    // the set-up with its straggling tables put back equals the reference.
    bool unchanged_but_straggling(const Vlkcom& v) const {
        SampleSetup s = v.setup();
        s.depth_tables = reference.depth_tables;
        return s == reference;
    }

    SampleSetup reference;
    TableGeneration straggling;
    FArray<float, 2> experiment;  // the experiment parameters the fit started from
    int evaluations = 0;
    int partly_flagged = 0;  // evaluations that simulated only some of the spectra
    bool straggling_renewed = false;
    bool experiment_moved = false;  // an evaluation found them moved
};

// The RBS example's sample measured three times (the third spectrum added into the first),
// its thicknesses and compositions fitted, and experiment parameters whose moves rebuild
// what follows them (calibration, beam energy, angles, resolution): the derived tables of
// the model, not the set-up.
struct ThreeSpectraFit {
    ThreeSpectraFit() {
        Vlkcom& v = sample.v;
        EXPECT_EQ(v.sizing.ngeom(1), 3);
        v.run_options.fit_thickness = v.run_options.fit_composition = 1;
        struct Fitted {
            int slot, g;
            float range;  // relative half-width of the limits
            float step;   // the annealing's step (relative for the charge and the gain)
        };
        const Fitted fitted[] = {{exp_slot::kCharge, 2, 0.5f, 0.1f},       {exp_slot::kGain, 1, 0.05f, 0.01f},
                                 {exp_slot::kBeamEnergy, 1, 0.02f, 10.0f}, {exp_slot::kScatteringAngle, 1, 0.02f, 0.5f},
                                 {exp_slot::kIncidenceAngle, 2, 0.1f, 1.0f}, {exp_slot::kFwhm, 2, 0.3f, 1.0f}};
        GeoParams& gp = v.geo_params;
        for (const Fitted& f : fitted) {
            gp.fit_par(f.slot, f.g) = true;
            gp.chpar(f.slot, f.g) = f.step;
            const float x = gp.exp_par(f.slot, f.g);
            const float w = std::max(std::abs(x) * f.range, 1.0f);
            gp.xparx(f.g, f.slot, 1) = x - w;
            gp.xparx(f.g, f.slot, 2) = x + w;
        }
        INIT_NXRIDODA(v);
    }
    testing::ObjectiveSample sample{"rbs", "ausio2si", {{"ausio2si.spc", testing::kThreeRbsSpectra}}};
};

TEST(FitSetup, LocalSearchSaysWhatToSimulateWithoutWritingTheSetUp) {
    ThreeSpectraFit fit;
    Vlkcom& v = fit.sample.v;
    SetupWatch watch(v);
    const FittedModel start = v.model();
    set_grid_increments(v, false);
    float x2 = watch.evaluate(v);
    const float first = x2;
    GRIDLS(v, x2, [&](Vlkcom& w) { return watch.evaluate(w); });
    // The search moved the model and, while it searched the second spectrum's charge,
    // simulated that spectrum alone.
    EXPECT_FALSE(v.model() == start);
    EXPECT_LT(x2, first);
    EXPECT_GT(watch.partly_flagged, 0);
    EXPECT_TRUE(watch.experiment_moved);
    // The sweep renewed the straggling tables after its layer searches.
    EXPECT_TRUE(watch.straggling_renewed);
    EXPECT_TRUE(watch.unchanged_but_straggling(v));
}

TEST(FitSetup, AnnealingLeavesTheSetUpAloneButForTheRenewedStraggling) {
    ThreeSpectraFit fit;
    Vlkcom& v = fit.sample.v;
    SetupWatch watch(v);
    set_preset_schedule(v, 1);
    v.run_options.nlini = 5;
    v.run_options.maxthick = 20000;
    v.run_options.schedule.run_mode = 1;
    v.run_options.x2_normalised = false;
    AnnealHooks hooks;
    hooks.fom = [&](Vlkcom& w) { return watch.evaluate(w); };
    // The program's own moves, a calibration move with each from the first temperature on
    // (the annealing starts them once fewer moves pass).
    hooks.move = [&](Vlkcom& w) {
        TRANSIT(w, hooks.fom);
        TRANSIT_CALIB(w);
    };
    hooks.write = [](Vlkcom&, float) {};
    // A short schedule from the example's profile: a few temperatures of a few moves.
    testing::set_short_schedule(v, hooks);
    const FittedModel start = v.model();
    float t = 0;
    SIMANN(v, t, hooks);
    EXPECT_FALSE(v.model() == start);
    EXPECT_GT(watch.evaluations, 20);
    EXPECT_TRUE(watch.experiment_moved);
    EXPECT_TRUE(watch.straggling_renewed);
    EXPECT_TRUE(watch.unchanged_but_straggling(v));
}

}  // namespace
}  // namespace vlk
