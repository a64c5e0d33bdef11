#include "fit/oldbag.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "datamodel/simulation_notes.h"
#include "fit/printed_state.h"
#include "fit/recalc.h"
#include "fit/trial_replicas.h"
#include "output/fit_progress.h"
#include "output/write.h"
#include "simulation/gamma_points.h"
#include "simulation/objective.h"
#include "spread/straggling.h"
#include "spread/depth_programs.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

float experiment_increment(int k, float e, float c) {
    const float ae = std::abs(e), ac = std::abs(c), ace = std::abs(c * e);
    switch (k) {
    case 1: return std::max(std::min(ace / 1000, ae / 1000), ae / 10000);
    case 2: return std::max({ac / 20, ae / 20, 0.1f});
    case 3:
    case 4:
    case 5: return std::max(std::min(ace / 20, ae / 20), ae / 100);
    default: return std::max(std::min(ac / 20, ae / 20), std::min(ac / 100, 0.1f));
    }
}

void set_molecule_increments(Vlkcom& v) {
    const MoleculeFitList& fl = v.molecule_fit_list;
    SampleSubmolecule& sm = v.sample_submolecule;
    GridSearch& gr = v.grid_search;
    for (int i = 1; i <= fl.nfitcomp; ++i) {
        const int m = fl.fitcomp_mol(i);
        for (int j = 1; j <= v.sample_molecule.nsubmol(m); ++j) {
            for (int k = 1; k <= fl.fitcomp_n(i, j); ++k) {
                const int e = fl.fitcomp_el(i, j, k);
                gr.vmolcomp(m, j, e) = sm.molcomp(m, j, e) / 10;
            }
        }
    }
    for (int i = 1; i <= fl.nfitsub; ++i) {
        const int m = fl.fitsub_mol(i);
        for (int j = 1; j <= fl.fitsub_n(i); ++j) {
            const int s = fl.fitsub_sub(i, j);
            gr.vmolsubcomp(m, s) = sm.molsubcomp(m, s) / 10;
        }
    }
    // Densities take part only when a depth-profile spectrum is fitted with another one.
    const int ngeom = v.sizing.ngeom(v.isample);
    bool sims = false, other = false;
    for (int g = 1; g <= ngeom; ++g) {
        (v.geometry_setup.is_sims(g) ? sims : other) = true;
    }
    v.fit_flags.moldens_fit_on = fl.nfitdens > 0 && sims && other;
    if (!v.fit_flags.moldens_fit_on) return;
    for (int i = 1; i <= fl.nfitdens; ++i) {
        const int m = fl.fitdens_mol(i);
        for (int j = 1; j <= fl.fitdens_n(i); ++j) {
            const int s = fl.fitdens_sub(i, j);
            gr.vmoldens(m, s) = sm.moldens(m, s) / 10;
        }
    }
}

void set_layer_and_parameter_increments(Vlkcom& v) {
    GridSearch& gr = v.grid_search;
    const SampleLayer& sl = v.sample_layer;
    for (int i = 1; i <= v.sample.nlay; ++i) {
        gr.vthick(i) = sl.thick(i) / 10;
        for (int m = 1; m <= v.sizing.nmols; ++m) gr.vamnt(m, i) = sl.atconc(m, i) / 10;
    }
    const int ngeom = v.sizing.ngeom(v.isample);
    const GeoParams& gp = v.geo_params;
    for (int g = 1; g <= ngeom; ++g) {
        for (int k = 1; k <= v.run_constants.npargeo; ++k) {
            if (gp.fit_par(k, g)) gr.vpar(k, g) = experiment_increment(k, gp.exp_par(k, g), gp.chpar(k, g));
        }
    }
    bool ndp = false;
    for (int g = 1; g <= ngeom; ++g) ndp = ndp || v.geometry_setup.is_ndp(g);
    if (ndp) {
        gr.vndpback(1) = 0.1f * v.geo_params.ndp_amp;
        gr.vndpback(2) = 0.1f * v.geo_params.ndp_slope;
    }
    Sample& sa = v.sample;
    if (sa.roughness_on) {
        if (sa.rough_code(1) == 1) sa.rough_slots(1) = sa.nlay;
        for (int r = 1; r <= 3; ++r) {
            if (sa.rough_code(r) != 1) continue;
            for (int i = 1; i <= sa.rough_slots(r); ++i) {
                gr.vrough(r, i) = v.sample_layer.roughpar_fit(r, i) == 1
                                      ? std::max(0.025f * v.sample_layer.roughpar(r, i), 0.1f)
                                      : 0.0f;
            }
        }
    }
}

void set_ms_increments(Vlkcom& v, bool inside_move) {
    MsPoly& ms = v.ms_poly;
    for (int e = 1; e <= v.sizing.nels; ++e) {
        for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
            if (ms.ms_fit(e, g) != 1) continue;
            for (int k = 1; k <= 4; ++k) {
                ms.vms(e, k, g) = inside_move ? ms.mspoly(e, k, g) * v.run_options.mspoly_step / 10
                                              : 0.025f * ms.mspoly(e, k, g);
            }
        }
    }
}

// Formula parameters, depth-profile sensitivities, stopping coefficients and cross-section
// points: set by the driver only.
void set_driver_only_increments(Vlkcom& v) {
    const int ngeom = v.sizing.ngeom(v.isample);
    GeoParams& gp = v.geo_params;
    XsecFit& xf = v.xsec_fit;
    for (int g = 1; g <= ngeom; ++g) {
        if (!v.geometry_setup.is_sims(g)) continue;
        if (gp.flag_function_data(g)) {
            for (int p = 1; p <= 3; ++p) {
                if (xf.change_sigma_function(g, p) != 1) continue;
                float inc = gp.vals_sigma_function(g, p, 1) / 100;
                if (inc == 0.0f) {
                    inc = std::abs(gp.vals_sigma_function(g, p, 2) - gp.vals_sigma_function(g, p, 3)) / 200;
                }
                gp.v_sigma_function(g, p) = inc;
            }
        } else {
            const int e = v.geometry_setup.sims_el(g);
            for (int i = 1; i <= v.xsec_table.nxnr(e, g); ++i) {
                if (xf.change_sigma_function(g, i) != 1) continue;
                const float inc = 0.05f * v.fitted_tables.ynr_sens(i, g);
                v.grid_search.dynr(i, g) = inc == 0.0f ? 1.0f : inc;
            }
        }
    }
    Sample& sa = v.sample;
    if (v.sizing.flag_formula) {
        for (int i = 2; i <= sa.n_formula_vars; ++i) {
            const int row = i - 1;
            float inc = 0.05f * sa.formula_par(row, 1);
            if (inc == 0.0f) inc = std::abs(sa.formula_par(row, 2) - sa.formula_par(row, 3)) / 100;
            v.fit_run.vformula[static_cast<std::size_t>(row)] = inc;
        }
    }
    if (v.stopping_fit.stop_fitted) {
        for (int k = 1; k <= 8; ++k) {
            v.grid_search.dmcoeff(k) = 0.05f * v.fitted_tables.mcoeff_fit(k);
        }
    }
    if (xf.xnr_fitted) {
        for (int i = 1; i <= v.run_constants.maxnr; ++i) {
            v.grid_search.dynr(i, xf.xnr_fit_geo) = 0.05f * v.fitted_tables.ynr_fit(i);
        }
    }
}

void mark_all(Vlkcom& v) {
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) v.fit_flags.recalc(g) = true;
}

float evaluate(Vlkcom& v, const FigureOfMerit& fom) {
    return fom ? fom(v) : sample_figure_of_merit(v);
}

bool renew_background(Vlkcom& v, const GridHooks& hooks, DsFloor floor = DsFloor::kWindows) {
    return hooks.renew_background ? hooks.renew_background(v) : renew_double_scattering_backgrounds(v, floor);
}

// The straggling tables of the spectra whose angles or beam energy the sweeps fit: the
// sweep's walk over the experiment parameters moves them after the tables were made (with
// the layers'), and the state it ends on is evaluated under tables of its own angles, as a
// simulation of that state is. True when any was made again.
bool renew_moved_straggling(Vlkcom& v) {
    bool renewed = false;
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
        if (v.geometry_setup.is_pixe(g) || v.spread_setup.stragg_state(g) != StragglingState::kStraggling) continue;
        bool moved = false;
        for (int k = exp_slot::kBeamEnergy; k <= exp_slot::kExitAngle; ++k) moved = moved || v.geo_params.fit_par(k, g);
        if (!moved) continue;
        STRAGGLING(v, g);
        write_notes(*v.platform, v.simulation.notes);
        renewed = true;
    }
    return renewed;
}

// Double scattering and the outside depth programs are renewed when the figure of merit has
// moved far from where they were last computed. True when either renewal ran.
bool renew_far_moved_tables(Vlkcom& v, const GridHooks& hooks, float& ds_ref, float& ms_ref) {
    const float best = v.fit_run.x2best;
    const int ngeom = v.sizing.ngeom(v.isample);
    bool renewed = false;
    if (std::abs(ds_ref - best) > v.fit_run.ds_recalc_factor * best && renew_background(v, hooks)) {
        ds_ref = best;
        renewed = true;
    }
    if (std::abs(ms_ref - best) >= v.fit_run.ms_recalc_factor * best) {
        ms_ref = best;
        renewed = true;
        for (int g = 1; g <= ngeom; ++g) {
            if (!v.geometry_setup.is_pixe(g) && v.spread_setup.depth_prog_on(g)) {
                refresh_depth_program(v, g);
                write_notes(*v.platform, v.simulation.notes);
            }
        }
    }
    return renewed;
}

// The least relative rise of a sweep's figure that is an increase: the figures are printed
// to four digits.
constexpr float kLeastIncrease = 1e-4f;

// The figure changed by no more than the relative tolerance (unchanged, for a state without
// a figure).
bool within(float x2, float ref, float tol) { return x2 == ref || std::abs(x2 - ref) <= ref * tol; }

}  // namespace

void set_grid_increments(Vlkcom& v, bool inside_move) {
    set_molecule_increments(v);
    set_layer_and_parameter_increments(v);
    set_ms_increments(v, inside_move);
    if (!inside_move) set_driver_only_increments(v);
}

namespace {

// The sweeps of the grid search, until they settle.
void grid_sweeps(Vlkcom& v, const GridHooks& hooks) {
    Platform& p = *v.platform;
    FitRunState& fr = v.fit_run;
    const FigureOfMerit& fom = hooks.fom;
    const bool fitsc = v.stopping_fit.fitsc_mode;
    const auto write = [&] {
        if (hooks.write) {
            hooks.write(v);
        } else {
            WRITE(v, 0.0f);
        }
    };
    p.console_write(" Start local grid search");
    p.log_write(" Start local grid search");
    if (fitsc) {
        RECALC_FITSC(v);
        X2_FITSC(v, fr.x2best);
    }
    if (v.run_options.local_search) {
        PRINTOLD(v, fr.x2best);
        write();
    }
    set_grid_increments(v, false);
    float ds_ref = fr.x2best, ms_ref = fr.x2best;
    fr.xnr_grid_on = true;
    mark_all(v);
    float x2 = fr.x2best;
    const float tol = v.run_options.schedule.x2_tol_fine;
    const std::shared_ptr<TrialReplicas> ahead = grid_replicas(v, fom);
    int renewals = 0;
    for (int sweep = 1; sweep <= fr.max_sweeps; ++sweep) {
        if (!fitsc) {
            const bool renewed = renew_far_moved_tables(v, hooks, ds_ref, ms_ref);
            INITIALISERECURS(v);
            CALC_NPTS_GAMMA(v);
            if (renewed) {
                mark_all(v);
                x2 = evaluate(v, fom);
            }
        }
        // The sweep's own start: the figure recomputed under tables renewed just before it,
        // not x2best from before the renewal.
        const float start = x2;
        GRIDLS(v, x2, fom, nullptr, ahead.get());
        // The results of a sweep are those of the values they print; the sweeps go on from
        // their own state.
        if (fitsc) {
            write();
        } else {
            write_printed_state(v, fom, write);
        }
        PRINTOLD(v, x2);
        // Unchanged is settled, also for a state without a figure (a shift past every
        // window's end) that no sweep could bring back to its windows.
        const bool settled = within(x2, fr.x2best, tol);
        // An increase is one the printed figure shows: a state put back after a search that
        // did not lower it is evaluated again, which can end a rounding above its figure.
        if (!within(x2, start, std::max(tol, kLeastIncrease)) && x2 > start) {
            const char* line = "x2 increased, which should not happen: something is wrong!";
            p.log_write(line);
            p.console_write(line);
        }
        fr.x2best = x2;
        if (!settled && sweep < fr.max_sweeps) continue;
        // The sweeps compared their states under the background of an earlier one: the state
        // they end on gets its own, and is evaluated under it. Where that moves the figure
        // the minimum has moved with it, and the sweeps go on from there. The background goes
        // down to the first channel, as the final synthesis's does, which then takes it as
        // it is; the straggling follows the angles and beam energy reached.
        if (fitsc) return;
        // The fit ends on the values its results file prints (fit/printed_state.h): the
        // tables are renewed for those.
        x2 = take_printed_state(v, fom);
        fr.x2best = x2;
        const bool stragg = renew_moved_straggling(v);
        const bool ds = renew_background(v, hooks, DsFloor::kWholeSpectrum);
        if (!stragg && !ds) return;
        ++renewals;
        mark_all(v);
        const float before = x2;
        x2 = evaluate(v, fom);
        ds_ref = fr.x2best = x2;
        for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) v.best_state.chig0x(g) = v.spectrum_set.chig(g);
        if (fmt::E(x2, 9, 4) != fmt::E(before, 9, 4)) {
            const char* what = !ds       ? " recomputed after renewing the straggling for the state reached: "
                               : stragg ? " recomputed after renewing the straggling and the double-scattering "
                                          "spectrum for the state reached: "
                                        : " recomputed after renewing the double-scattering spectrum for the state "
                                          "reached: ";
            p.message(fmt::Line().text(" Figure ").e(before, 9, 4).text(what).e(x2, 9, 4).str());
        }
        if (within(x2, before, tol) || renewals == kMaxSettledRenewals || sweep == fr.max_sweeps) return;
    }
}

}  // namespace

void OLDBAG(Vlkcom& v, const GridHooks& hooks) {
    grid_sweeps(v, hooks);
    // The sweeps end on the values the results file prints, with their own figure (its
    // per-spectrum figures included), unless the last renewal's sweeps moved them.
    if (!v.stopping_fit.fitsc_mode && !on_printed_state(v)) v.fit_run.x2best = take_printed_state(v, hooks.fom);
}

void OLDBAG_MCMC(Vlkcom& v, const FigureOfMerit& fom) {
    set_grid_increments(v, true);
    std::array<float, 8> dmcoeff{};
    for (int k = 1; k <= 8; ++k) dmcoeff[static_cast<std::size_t>(k - 1)] = v.grid_search.dmcoeff(k);
    INITIALISERECURS(v);
    CALC_NPTS_GAMMA(v);
    mark_all(v);
    float x_prev = evaluate(v, fom);
    const int sweeps = static_cast<int>(5 * R(v) + 2);
    v.fit_run.xnr_grid_on = false;
    const float tol = std::max(v.run_options.schedule.x2_tol_fine, 0.01f);
    float x = x_prev;
    for (int s = 1; s <= sweeps; ++s) {
        GRIDLS(v, x, fom);
        if (std::abs(x - x_prev) <= tol * x_prev) break;
        x_prev = x;
    }
    for (int k = 1; k <= 8; ++k) v.grid_search.dmcoeff(k) = dmcoeff[static_cast<std::size_t>(k - 1)];
}

}  // namespace vlk
