// A fit says which spectra the next evaluation simulates through its own flags (fit_flags),
// never through the sample's set-up: during a local search and short annealings of the RBS
// example's three spectra, every evaluation finds the whole set-up as the sample's set-up
// left it. The tables a fit makes again for the structure it keeps (the straggling after the
// layer searches of a sweep and between temperatures; double scattering and the outside
// depth programs when they are on) are renewed in their own record (RenewedTables), whose
// generations move while the set-up stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fit/annealing.h"
#include "fit/gridls.h"
#include "fit/oldbag.h"
#include "fit/transit.h"
#include "support/depth_program_install.h"
#include "support/objective_sample.h"
#include "support/short_annealing.h"

namespace vlk {
namespace {

// The records of the set-up whose values differ between a and b, by name (for the message:
// the set-up is compared whole).
std::vector<std::string> changed_setup_records(const SampleSetup& a, const SampleSetup& b) {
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
        : reference(v.setup()),
          spread(v.depth_tables.generation),
          background(v.ds_tables.generation),
          experiment(v.geo_params.exp_par) {}

    // The figure of merit of the fit, after the set-up is compared with the reference.
    float evaluate(Vlkcom& v) {
        ++evaluations;
        if (!(v.setup() == reference)) {
            ADD_FAILURE() << "evaluation " << evaluations
                          << " found the set-up written: " << testing::joined(changed_setup_records(reference, v.setup()))
                          << "(arrays: " << testing::joined(changed_sample_arrays(reference_state(v), v)) << ")";
        }
        bool all = true;
        for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) all = all && v.fit_flags.recalc(g);
        if (!all) ++partly_flagged;
        if (!(v.depth_tables.generation == spread)) spread_renewed = true;
        if (!(v.ds_tables.generation == background)) background_renewed = true;
        if (!(v.geo_params.exp_par == experiment)) experiment_moved = true;
        return sample_figure_of_merit(v);
    }

    // A state whose set-up is the reference, for naming the arrays that differ.
    Vlkcom reference_state(const Vlkcom& v) const {
        Vlkcom r = v;
        r.setup() = reference;
        return r;
    }

    SampleSetup reference;
    TableGeneration spread;      // of the straggling and depth-program tables at the start
    TableGeneration background;  // of the double scattering at the start
    FArray<float, 2> experiment;  // the experiment parameters the fit started from
    int evaluations = 0;
    int partly_flagged = 0;  // evaluations that simulated only some of the spectra
    bool spread_renewed = false;
    bool background_renewed = false;
    bool experiment_moved = false;  // an evaluation found them moved
};

// The RBS example's sample measured three times (the third spectrum added into the first),
// its thicknesses and compositions fitted, and experiment parameters whose moves rebuild
// what follows them (calibration, beam energy, angles, resolution): the derived tables of
// the model, not the set-up. `keywords` are added to the keyword section of the spectra's
// geometry file; for "mdep depth.set" the depth-program stand-in is installed in a folder of
// the fit's own (depth_programs.home).
struct ThreeSpectraFit {
    explicit ThreeSpectraFit(const std::string& keywords = "") : sample{"rbs", "ausio2si", files(keywords)} {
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

    std::vector<std::pair<std::string, std::string>> files(const std::string& keywords) {
        std::vector<std::pair<std::string, std::string>> f{{"ausio2si.spc", testing::kThreeRbsSpectra}};
        if (keywords.empty()) return f;
        home = testing::install_depth_program(depth_programs.path(), "mdepth");
        f.emplace_back("depth.set", testing::read_text(depth_programs.path() / "depth.set"));
        const std::filesystem::path geometry = std::filesystem::path(VLK_SOURCE_DIR) / "examples/rbs/rbs160.geo";
        f.emplace_back("rbs160.geo", testing::read_text(geometry) + keywords);
        return f;
    }

    testing::ScratchDir depth_programs{"depth"};
    std::filesystem::path home;  // the stand-in's folder, when installed
    testing::ObjectiveSample sample;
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
    // The sweep renewed the straggling tables after its layer searches, outside the set-up.
    EXPECT_TRUE(watch.spread_renewed);
    EXPECT_TRUE(v.setup() == watch.reference);
}

// Short annealings: of the example as it is (its straggling renewed between temperatures),
// and with its energy spread from the first depth program and double scattering on (the
// coarsest grid the keywords allow: 100 directions, coarseness 5), both renewed whenever the
// best state's figure moved at all. The second runs in the optimised build only: two minutes
// of double scattering under the sanitizers, whose paths the double-scattering runs there
// already take.
TEST(FitSetup, AnnealingRenewsItsTablesOutsideTheSetUp) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    constexpr bool kProgramsToo = false;
#else
    constexpr bool kProgramsToo = true;
#endif
    struct Case {
        const char* what;
        std::string keywords;
        bool programs;  // the depth program and double scattering are on
    };
    const Case cases[] = {{"straggling", "", false},
                          {"depth program and double scattering", "mdep depth.set\nds 100 20 2 5\n", true}};
    for (const Case& c : cases) {
        if (c.programs && !kProgramsToo) continue;
        SCOPED_TRACE(c.what);
        ThreeSpectraFit fit(c.keywords);
        Vlkcom& v = fit.sample.v;
        ASSERT_EQ(v.ds_setup.ds_on(1), c.programs);
        ASSERT_EQ(v.spread_setup.depth_prog_on(1), c.programs);
        const int runs_before = c.programs ? testing::depth_program_runs(fit.home) : 0;
        SetupWatch watch(v);
        testing::set_first_preset(v, 5);
        v.run_options.x2_normalised = false;
        v.fit_run.ds_recalc_factor = v.fit_run.ms_recalc_factor = 0;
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
        EXPECT_TRUE(watch.spread_renewed);
        EXPECT_EQ(watch.background_renewed, c.programs);
        if (c.programs) {
            EXPECT_GT(testing::depth_program_runs(fit.home), runs_before);
        }
        EXPECT_TRUE(v.setup() == watch.reference);
    }
}

}  // namespace
}  // namespace vlk
