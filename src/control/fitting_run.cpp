#include "control/fitting_run.h"

#include "bayes/chain_driver.h"
#include "control/sample_init.h"
#include "control/sample_sizing.h"
#include "control/simulation_run.h"
#include "datamodel/alloc_blocks.h"
#include "datamodel/batch_tables.h"
#include "datamodel/file_names.h"
#include "dscatt/double_scattering.h"
#include "elements/layer_limits.h"
#include "elements/molecule_density.h"
#include "fit/annealing.h"
#include "fit/annealing_start.h"
#include "fit/experiment_limits.h"
#include "fit/fit_target.h"
#include "fit/oldbag.h"
#include "fit/recalc.h"
#include "fit/structure_limits.h"
#include "fit/transit.h"
#include "input/measured_spectra.h"
#include "input/profile_file.h"
#include "output/final_tables.h"
#include "output/results_spectrum.h"
#include "output/write.h"
#include "physics/channels.h"
#include "pixe/pixe_link.h"
#include "platform/run_stop.h"
#include "simulation/objective.h"
#include "simulation/spectrum_workers.h"
#include "spread/depth_programs.h"
#include "spread/straggling.h"
#include "toolbox/format.h"
#include "control/spectrum_selection.h"

namespace vlk {

namespace {

std::string date_and_time(const char* label, const LocalTime& t) {
    return fmt::Line().text(label).i(t.day, 2, 2).text("/").i(t.month, 2, 2).text("/")
        .i(t.year, 4).text(" ").i(t.hour, 2).text(":").i(t.minute, 2).text(":").i(t.second, 2)
        .str();
}

void log_sample_start(Vlkcom& v) {
    Platform& p = *v.platform;
    const Sizing& s = v.sizing;
    const int is = v.isample;
    p.log_write(date_and_time(" Starting date and time: ", p.now()));
    p.message("");
    p.message(fmt::Line().text(" Initialising parameters sample ").i(is, 3).text(": ")
                  .pad(v.batch_entry.entry_name(is, 1), 40).str());
    p.log_write("");
    p.log_write(fmt::Line().text(" Allocated variables based on:").text(" nspec=").i(s.nspec, 3)
                    .text(" ngeom=").i(s.ngeom(is), 3).text(" nmols=").i(s.nmols, 2)
                    .text(" nels=").i(s.nels, 2).str());
    p.log_write(fmt::Line().text(" inlays=").i_or_wider(s.inlays, 4).text(" icross=").i(s.icross, 5)
                    .text(" innstop=").i_or_wider(s.innstop, 4).text(" nchcompr_max=")
                    .i(s.nchcompr_max, 5).str());
}

void count_fitted_points(Vlkcom& v) {
    const GeometrySetup& gs = v.geometry_setup;
    int n = 0;
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
        if (gs.is_rbs(g) || gs.is_erda(g) || gs.is_nra(g)) {
            for (int w = 1; w <= gs.nroi(g); ++w) n += gs.roi_hi(g, w) - gs.roi_lo(g, w) + 1;
        } else if (gs.is_pixe(g)) {
            for (int e = 1; e <= v.sizing.nels; ++e) {
                const LineRecord& area = v.pixe_records.PIXEDATA(g, e).pixe_area;
                n += area[kKa12] >= 1.0 ? 1 : 0;
                n += area[kLa12] >= 1.0 ? 1 : 0;
            }
        } else if (gs.is_nrp(g)) {
            n += gs.nch(g);
        }
    }
    v.fit_run.nfit_channels = n;
}

// The evaluation of a fit's start notes what reaches each reaction spectrum's foil, as the
// final synthesis does, for as long as this lives (a run stopped inside it included).
class ProductsNoted {
public:
    explicit ProductsNoted(SimulationState& s) : s_(s) { s_.note_products = true; }
    ~ProductsNoted() { s_.note_products = false; }
    ProductsNoted(const ProductsNoted&) = delete;
    ProductsNoted& operator=(const ProductsNoted&) = delete;

private:
    SimulationState& s_;
};

// Every spectrum simulated into x2, each reaction spectrum noting what reaches its foil
// (check_products_reach_detector reads it).
void evaluate_noting_products(Vlkcom& v, float& x2) {
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
        v.fit_flags.recalc(g) = true;
        v.synthesis_memory(g).products_front = 0.0f;
        v.synthesis_memory(g).products_pass = false;
    }
    const ProductsNoted noted(v.simulation);
    NXRIDODA(v, x2);
}

// The profile file's structure becomes the state of the fit, evaluated into x2best; a
// reaction spectrum whose foil stops every product of that structure ends the run.
void start_from_profile(Vlkcom& v) {
    READPRF(v);
    for (int l = 1; l <= v.sample.nlay; ++l) LIMIT2(v, 1, l);
    LIMIT(v);
    LIMIT(v);
    const int ngeom = v.sizing.ngeom(v.isample);
    for (int g = 1; g <= ngeom; ++g) {
        if (v.geometry_setup.is_pixe(g)) continue;
        if (v.spread_setup.stragg_state(g) != StragglingState::kStraggling) continue;
        select_spectrum(v, g);
        STRAGGLING(v, g);
    }
    for (int g = 1; g <= ngeom; ++g) {
        if (v.geometry_setup.is_pixe(g) || v.geometry_setup.is_sims(g)) continue;
        if (v.ds_setup.ds_on(g)) {
            MOLLAYERM(v);
            refresh_double_scattering(v, g);
        }
        if (v.spread_setup.depth_prog_on(g)) refresh_depth_program(v, g);
        write_simulation_notes(v, v.simulation.notes);
    }
    // The fake data of a Markov chain and the variances from the misfit are built from the
    // simulated spectra: simulate the start profile before the targets are made from them.
    const McmcSettings& ms = v.mcmc_settings;
    if (ms.mcmc_fake_data != 0 || ms.mcmc_error_from_data == 0) {
        for (int g = 1; g <= ngeom; ++g) v.fit_flags.recalc(g) = true;
        float x2 = 0;
        NXRIDODA(v, x2);
    }
    INIT_NXRIDODA(v);
    // The start is checked as a simulation-only run checks its synthesis: a reaction spectrum
    // whose foil stops every product of the start's sample ends the run here, before the
    // search, not after it.
    evaluate_noting_products(v, v.fit_run.x2best);
    write_simulation_notes(v, v.simulation.notes);
    check_products_reach_detector(v);
    for (int g = 1; g <= ngeom; ++g) v.best_state.chig0x(g) = v.spectrum_set.chig(g);
}

void fit_sample(Vlkcom& v) {
    Platform& p = *v.platform;
    const RunOptions& ro = v.run_options;
    const int is = v.isample;
    p.open_log(sample_file_path(v, size_and_name_sample(v)));
    log_sample_start(v);
    INIT(v);
    TAKE_FITTED_TABLES(v);
    // The annealing moves single cross-section points and their neighbours at random.
    if (!ro.local_search) check_fitted_xsec_points(v);
    READDATA(v);
    hold_beam_energy_limits(v);
    note_angle_reach(v);
    select_spectrum(v, v.sizing.ngeom(v.isample) + 1);  // past the last spectrum, as the reading loop ends
    for (int g = 2; g <= v.sizing.ngeom(is); ++g) p.message(entry_echo_line(v, is, g));
    // The state stays on the spectrum the X-ray engine was set up for, if any.
    if (const int reference = INITPIXE(v); reference != 0) select_spectrum(v, reference);
    INITIA(v);
    setup_done(v);
    v.fit_run.ds_recalc_factor = 5.0f;
    v.fit_run.ms_recalc_factor = 2.0f;
    const bool fitsc = v.stopping_fit.fitsc_mode;
    if (!ro.local_search) {
        // The fit's targets follow the evaluated initial guess (the variances from the
        // misfit read its simulation).
        INIT_NXRIDODA(v);
        SIMANN(v, v.fit_run.temperature);
    } else if (!fitsc) {
        start_from_profile(v);
    }
    if (ro.schedule.run_mode != 0) OLDBAG(v);
    // The annealing's threads end with the fit (the grid search has taken them, or none came).
    v.simulation.worker_pool.trial_replicas.reset();
    if (v.mcmc_settings.bi_mcmc) NEWBAG_LATENT(v);
    WriteOptions out{.t0 = v.fit_run.t0, .cooling = v.fit_run.cooling, .lmarkov = v.fit_run.lmarkov};
    if (!fitsc) {
        PARSPEC(v);
        out.final_simulation = true;
        out.constraint_violated = CONSTRA(v);
    }
    WRITE(v, v.fit_run.temperature, out);
    if (!fitsc) {
        for (int g = 1; g <= v.sizing.ngeom(is); ++g) {
            if (v.batch_entry.link1(is, g) != 0 || !simulates_nothing(v, g)) continue;
            p.message(" The fit of " + fmt::adjustl_trim(v.batch_entry.geo_file(is, g)) +
                      " ended on a state that simulates no counts in its fitting windows: it is no fit of "
                      "the data (the results file gives no figure of merit of the fit)");
        }
    }
    p.log_write(date_and_time(" Ending   date and time: ", p.now()));
    p.close_log();
    CLOSEPIXE(v);
    DEALLOC_VARS(v);
}

}  // namespace

std::string entry_echo_line(const Vlkcom& v, int sample, int entry) {
    const BatchEntry& b = v.batch_entry;
    const int l1 = b.link1(sample, entry), l2 = b.link2(sample, entry), l3 = b.link3(sample, entry);
    fmt::Line l;
    l.x(35).pad(b.entry_name(sample, entry), 40);
    if (l1 != 0 && l3 == 0) {
        l.text(" (").i(l1, 3).text(")");
    } else if (l1 != 0) {
        l.text(" <").i(l1, 3).text(">");
    } else if (l2 != 0) {
        l.text(" [").i(l2, 3).text("]");
    } else if (l3 != 0) {
        l.text(" {").i(l3, 3).text("}");
    }
    return std::move(l).str();
}

namespace {

// An annealing starts from a guess of the sample. A reaction spectrum behind an absorber foil
// or dead layer is simulated once more from that start (the state just evaluated, so the same
// spectra), noting what reaches the foil, and a foil that stops every product of it ends the
// run there, before the first results are written and before the search, as a
// simulation-only run and the local search end theirs: the search's spectra would hold
// nothing to fit. A fit without such a spectrum is not evaluated again.
void check_start_products(Vlkcom& v) {
    const GeometrySetup& gs = v.geometry_setup;
    const DetectorSetup& d = v.detector_setup;
    const int ngeom = v.sizing.ngeom(v.isample);
    bool behind_foil = false;
    for (int g = 1; g <= ngeom; ++g)
        behind_foil = behind_foil || (gs.is_nra(g) && !gs.is_nrp(g) && (d.foil_on(g) || d.dead_on(g)));
    if (!behind_foil) return;
    float x2 = 0.0f;
    evaluate_noting_products(v, x2);
    check_products_reach_detector(v);
}

}  // namespace

void INITIA(Vlkcom& v) {
    // A chain of the previous sample left the annealing without layer-composition moves.
    v.chain.no_laycomp_moves = false;
    condition_spectra(v);
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
        if (!v.geometry_setup.is_pixe(g) && !v.geometry_setup.is_sims(g)) XFINMAX(v, g);
    }
    count_fitted_points(v);
    if (!v.run_options.local_search) {
        AnnealHooks hooks;
        hooks.check_start = check_start_products;
        annealing_start(v, hooks);
    }
}

void fitting_run(Vlkcom& v) {
    for (int s = 1; s <= v.sizing.nspec; ++s) {
        v.simulation.flag_final = false;
        if (v.run_options.sample_switches(s) != 1) continue;
        v.isample = s;
        fit_sample(v);
    }
    DEALLOC_VARS_SPEC(v);
    v.platform->remove_file("talk.w");
    normal_stop(" ");
}

}  // namespace vlk
