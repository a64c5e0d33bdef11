#include "fit/annealing_start.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/simulation_notes.h"
#include "dscatt/double_scattering.h"
#include "elements/molecule_density.h"
#include "fit/fit_target.h"
#include "fit/recalc.h"
#include "fit/snapshots.h"
#include "fit/structure_limits.h"
#include "fit/trial_replicas.h"
#include "input/profile_file.h"
#include "simulation/gamma_points.h"
#include "spread/depth_programs.h"
#include "spread/straggling.h"
#include "toolbox/format.h"
#include "toolbox/numerics.h"

namespace vlk {

namespace {

// What the structure reader stores as the bottom of a depth window that has none.
constexpr float kNoDepthLimit = 1e32f;

// Moves of one pass of the start-temperature iteration before it is ended as if its count
// of other moves had been reached: a pass at a temperature where no uphill move is ever
// accepted and no move goes down would otherwise never end.
constexpr int kMaxPassMoves = 5000;

void say(Vlkcom& v, const std::string& line) {
    v.platform->log_write(line);
    v.platform->console_write(line);
}

int fitted_points(const Vlkcom& v) { return std::max(v.fit_run.nfit_channels, 1); }

void even_guess(Vlkcom& v) {
    const int n = v.run_options.nlini;
    SampleLayer& sl = v.sample_layer;
    const int nmols = v.sizing.nmols;
    v.sample.nlay = n;
    for (int i = 1; i <= n; ++i) sl.thick(i) = v.run_options.maxthick / static_cast<float>(n);
    for (int i = 1; i <= n / 5; ++i) sl.thick(i) = sl.thick(i) / 5;
    for (int i = 1; i <= n; ++i) {
        for (int m = 1; m <= nmols; ++m) sl.atconc(m, i) = 1.0f / static_cast<float>(nmols);
    }
    sl.thick(n) = std::max(sl.thick(n), v.sample.min_layer_thick);
    if (v.sample.n_mol_d > 0) {
        const int m0 = v.sample_molecule.mol_d_list(1);
        for (int i = 1; i <= n; ++i) {
            for (int m = 1; m <= nmols; ++m) sl.atconc(m, i) = m == m0 ? 1.0f : 0.0f;
        }
    }
}

// Straggling, double scattering and the outside depth programs of the state in the model.
void renew_sample_tables(Vlkcom& v) {
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
        if (v.geometry_setup.is_pixe(g)) continue;
        if (v.spread_setup.stragg_state(g) == StragglingState::kStraggling) STRAGGLING(v, g);
        if (v.geometry_setup.is_sims(g)) continue;
        if (v.ds_setup.ds_on(g)) {
            MOLLAYERM(v);
            refresh_double_scattering(v, g);
        }
        if (v.spread_setup.depth_prog_on(g)) refresh_depth_program(v, g);
        write_notes(*v.platform, v.simulation.notes);
    }
}

// The initial guess, its tables renewed and evaluated.
float evaluate_initial_guess(Vlkcom& v, const AnnealHooks& hooks) {
    INITIAL_GUESS_PROFILE(v);
    INITIALISERECURS(v);
    CALC_NPTS_GAMMA(v);
    return hooks.evaluate(v);
}

// One pass of the start-temperature iteration at t0: the mean rise d of the accepted uphill
// moves from the initial guess.
float measured_rise(Vlkcom& v, const AnnealHooks& hooks) {
    FitRunState& fr = v.fit_run;
    INITIAL_GUESS_PROFILE(v);
    const float x0r = hooks.evaluate(v);
    SAVE(v);
    int up = 0, other = 0;
    float sum = 0;
    for (int moves = 1;; ++moves) {
        hooks.trial_move(v);
        const float x1 = hooks.evaluate(v);
        bool counted_out = false;
        if (x1 > x0r) {
            const float p = std::exp((x0r - x1) / fr.t0);
            if (p > R(v)) {
                ++up;
                sum += x1 - x0r;
                if (up == 50) return sum / 50;
            } else {
                ++other;
            }
        } else {
            ++other;
            counted_out = other >= 500;
        }
        if (counted_out || moves >= kMaxPassMoves) {
            if (up > 0) return sum / static_cast<float>(up);
            fr.var = fr.var / 5;
            say(v, " Defined deltae");
            return v.run_options.x2_normalised
                       ? x0r / 10
                       : x0r / (2 * static_cast<float>(fitted_points(v)) / 2.5f);
        }
        REVERT(v);
    }
}

// The start temperature iterated from the profile file's structure until a random move's
// rise matches the figure of merit of the start; x0 is that figure.
void start_temperature_from_profile(Vlkcom& v, float x0, const AnnealHooks& hooks) {
    FitRunState& fr = v.fit_run;
    const bool normalised = v.run_options.x2_normalised;
    const float points = static_cast<float>(fitted_points(v));
    say(v, "");
    say(v, " Determining T0 from .PRF:");
    say(v, "     iteration    T0         initial_X2      delta_X2       target=1");
    float t = std::min(2 * x0 / static_cast<float>(v.sizing.ngeom(v.isample)), 5000.0f);
    if (!normalised) t = t / points;
    fr.var = 0.5f;
    fr.t0 = t;
    say(v, fmt::list(0, t, x0));
    std::array<float, 10> temps{}, ratios{};
    int r = 0;
    float q = 1;
    do {
        ++r;
        const float d = measured_rise(v, hooks);
        q = normalised ? x0 / (5 * d) : (x0 / points) / (d / 2.5f);
        t = q * fr.t0;
        fr.t0 = t;
        temps[static_cast<std::size_t>(r - 1)] = t;
        ratios[static_cast<std::size_t>(r - 1)] = q;
        if (t > 1000) fr.var = 1.0f;
        say(v, fmt::list(r, t, x0, d, q));
    } while ((q > 1.25f || q < 0.75f) && r < 10 && t < (normalised ? 1000.0f : 100000.0f));
    if (r == 10) {
        float slope = 0, intercept = 0;
        LINREG(temps, ratios, 10, slope, intercept);
        t = (1 - intercept) / slope;
        // A line that does not cross ratio 1 at a positive temperature (or is flat).
        if (!(t > 0) || !std::isfinite(t)) t = temps[9];
        fr.t0 = t;
    }
    if (t > 10000) {
        say(v, " Too high! Recalculating...");
        float deltae = 0;
        AVERAGE_50(v, deltae, hooks);
        t = std::min(fr.t0, -deltae / std::log(v.run_options.schedule.initial_acceptance));
        if (!normalised) t = t / points;
        fr.t0 = t;
    }
}

// The count of AVERAGE_50's moves: the sum of the rises of the uphill ones, and the others.
struct RiseCount {
    float x0 = 0;  // the guess's figure
    int up = 0, down = 0;
    float deltae = 0;
    // Counts a move's figure; true when the moves end (the 50th uphill one, or the 150th other).
    bool count(float x1) {
        if (x1 > x0) {
            ++up;
            deltae += x1 - x0;
            return up == 50;
        }
        return ++down == 150;
    }
    // Moves that may still come before the count ends.
    int most_left() const { return (50 - up) + (150 - down) - 1; }
};

// Each move from the guess, evaluated and undone, until the count ends; the last move is
// not undone.
void rises_serial(Vlkcom& v, const AnnealHooks& hooks, RiseCount& c) {
    for (;;) {
        hooks.trial_move(v);
        if (c.count(hooks.evaluate(v))) return;
        REVERT(v);
    }
}

// Draws at most n moves from the guess as the serial loop makes them (a move, then REVERT:
// the evaluations between them change nothing a move reads), handing each to the replicas as
// it is drawn; `after` gets the random numbers after each move. The first move speaks at once,
// the others into `said` (told when the count reaches them). A later move that stops the run
// is undone and ends the draw: the count makes it again, for real, if it gets there. Returns
// the moves drawn; the state is the guess, with the random numbers after the last of them.
int draw_rise_moves(Vlkcom& v, const AnnealHooks& hooks, TrialReplicas& replicas, int n,
                    std::vector<RandomSeeds>& after, std::vector<std::shared_ptr<RecordingPlatform>>& said) {
    const std::shared_ptr<Platform> platform = v.platform;
    int drawn = 0;
    for (; drawn < n; ++drawn) {
        const std::size_t k = static_cast<std::size_t>(drawn);
        if (drawn > 0) {
            if (!said[k]) said[k] = std::make_shared<RecordingPlatform>();
            said[k]->lines.clear();
            v.platform = said[k];
        }
        try {
            hooks.trial_move(v);
        } catch (...) {
            v.platform = platform;
            if (drawn == 0) throw;
            REVERT(v);
            static_cast<RandomSeeds&>(v.run_constants) = after[k - 1];
            break;
        }
        v.platform = platform;
        after[k] = v.run_constants;
        replicas.publish(drawn, v.model());
        REVERT(v);
    }
    return drawn;
}

// rises_serial with the evaluations in threads: the chain draws a batch of moves and counts
// their figures in order, writing what each move and its evaluation said where the serial
// loop writes it; the moves after the one that ends the count are dropped. The state is left
// as the serial loop leaves it: the last move's model and figures, the random numbers after
// it. (What the evaluation leaves besides the figures is read by nothing before the state is
// evaluated next.)
void rises_in_threads(Vlkcom& v, const AnnealHooks& hooks, TrialReplicas& replicas, RiseCount& c) {
    const int n = replicas.threads();
    std::vector<RandomSeeds> after(static_cast<std::size_t>(n));
    std::vector<std::shared_ptr<RecordingPlatform>> said(static_cast<std::size_t>(n));
    const bool through_limits = v.fit_flags.calib_moves_on;
    const SpectraInOneThread serial(v);
    bool done = false;
    while (!done) {
        const int batch = std::min(n, c.most_left());
        replicas.run_batch(v, batch, [&] {
            const int m = draw_rise_moves(v, hooks, replicas, batch, after, said);
            for (int j = 0; j < m && !done; ++j) {
                const std::size_t k = static_cast<std::size_t>(j);
                if (j > 0) {
                    for (const std::string& line : said[k]->lines) v.platform->message(line);
                }
                const auto take_move = [&] {
                    static_cast<RandomSeeds&>(v.run_constants) = after[k];
                    restore_model(v, replicas.model(j), through_limits);
                };
                float x1 = 0;
                try {
                    x1 = replicas.figure(j);
                } catch (...) {
                    // The serial loop stops in the evaluation of the moved state.
                    take_move();
                    throw;
                }
                replicas.write_notes_of(j, v);
                done = c.count(x1);
                if (done) {
                    take_move();
                    v.spectrum_set.chig = replicas.spectrum_figures(j);
                }
            }
        });
    }
}

}  // namespace

void INITIAL_GUESS_PROFILE(Vlkcom& v) {
    if (v.stopping_fit.stop_fitted) {
        for (int k = 1; k <= 8; ++k) v.fitted_tables.mcoeff_fit(k) = v.stopping_fit.xmcoeffx(k);
        RECALC_STOP(v, v.stopping_fit.stop_fit_index);
    }
    SampleSubmolecule& sm = v.sample_submolecule;
    sm.molcomp = sm.molcomp0;
    sm.molsubcomp = sm.molsubcomp0;
    sm.moldens = sm.moldens0;
    if (v.run_options.schedule.simann_from_prf || v.run_options.local_search) {
        READPRF(v);
    } else {
        even_guess(v);
    }
    SampleLayer& sl = v.sample_layer;
    sl.thick_int(0) = 0;
    for (int i = 1; i <= v.sample.nlay; ++i) sl.thick_int(i) = sl.thick_int(i - 1) + sl.thick(i);
    LIMIT(v);
    LIMIT(v);
}

void AVERAGE_50(Vlkcom& v, float& deltae, const AnnealHooks& hooks) {
    deltae = 0;
    INITIAL_GUESS_PROFILE(v);
    RiseCount c;
    c.x0 = hooks.evaluate(v);
    SAVE(v);
    if (const int threads = trial_move_threads(v, hooks); threads >= 2) {
        std::shared_ptr<TrialReplicas> replicas = start_replicas(v, hooks, threads);
        rises_in_threads(v, hooks, *replicas, c);
        keep_replicas(v, hooks, std::move(replicas));
    } else {
        rises_serial(v, hooks, c);
    }
    deltae = c.deltae;
    if (c.up == 0) {
        deltae = kReferenceRise;
        say(v, " Defined deltae");
        return;
    }
    const float m = deltae / static_cast<float>(c.up);
    if (m / kReferenceRise > 10 || m / kReferenceRise < 0.1f) {
        deltae = kReferenceRise;
        say(v, " Corrected deltae");
    } else {
        deltae = m;
    }
}

float effective_molecule_count(const Vlkcom& v) {
    const SampleMolecule& m = v.sample_molecule;
    float n = static_cast<float>(v.sizing.nmols);
    for (int i = 1; i <= v.sizing.nmols; ++i) {
        if (!(m.minconc(i) == 0 && m.maxconc(i) == 1)) n = n - 0.5f + 0.4f * (m.maxconc(i) - m.minconc(i));
        const bool no_window = m.mindepth(i) == 0 && (m.maxdepth(i) == 0 || m.maxdepth(i) >= kNoDepthLimit);
        if (!no_window) n = n - 0.25f;
    }
    return n;
}

ChainLength markov_chain_length(const AnnealSchedule& s, float n_eff, int ngeom) {
    const float quadratic = std::trunc(3 * s.lmarkov_a * (n_eff * n_eff));
    const float spread = std::pow(static_cast<float>(ngeom), 0.4f);
    ChainLength c;
    // Coefficients of a control file may ask for more than any int: kept within its range.
    c.requested = std::trunc(quadratic + s.lmarkov_b) / spread;
    c.uncapped = int_part_within(c.requested, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    c.lmarkov = std::max(std::min(c.uncapped, s.lmarkov_max), 1);
    return c;
}

void annealing_start(Vlkcom& v, const AnnealHooks& hooks) {
    // Replicas kept from an earlier start (of another sample, whose annealing never came) are
    // let go: this start's moves make new ones.
    v.simulation.worker_pool.trial_replicas.reset();
    FitRunState& fr = v.fit_run;
    const AnnealSchedule& s = v.run_options.schedule;
    fr.var = 1.0f;
    INITIAL_GUESS_PROFILE(v);
    INITIALISERECURS(v);
    CALC_NPTS_GAMMA(v);
    INIT_NXRIDODA(v);
    renew_sample_tables(v);
    const float x0 = hooks.evaluate(v);
    if (hooks.check_start) hooks.check_start(v);
    hooks.write_results(v, fr.t0);

    if (!s.simann_from_prf) {
        float deltae = 0;
        AVERAGE_50(v, deltae, hooks);
        fr.t0 = -deltae / std::log(s.initial_acceptance);
    } else {
        start_temperature_from_profile(v, x0, hooks);
    }

    fr.n_eff = effective_molecule_count(v);
    const ChainLength c = markov_chain_length(s, fr.n_eff, v.sizing.ngeom(v.isample));
    if (c.uncapped > s.lmarkov_max || c.uncapped < 1) {
        // A length beyond the integers is shown as the coefficients ask for it.
        const std::string asked = c.requested < static_cast<float>(std::numeric_limits<int>::max())
                                      ? fmt::I_or_wider(c.uncapped, 6)
                                      : fmt::E(c.requested, 12, 5);
        say(v, "");
        say(v, fmt::Line().text(" lmarkov =").text(asked).text(" corrected to ").i_or_wider(c.lmarkov, 6).str());
    }
    fr.lmarkov = c.lmarkov;
    fr.cooling = s.cooling_c1 * static_cast<float>(c.lmarkov) / static_cast<float>(s.lmarkov_max) + s.cooling_c0;
    say(v, "");
    say(v, fmt::Line().text(" t0 = ").e(fr.t0, 8, 3).str());
    say(v, fmt::Line().text(" LMarkov = ").i_or_wider(fr.lmarkov, 6).str());
    say(v, fmt::Line().text(" cooling = ").f(fr.cooling, 5, 3).str());
    say(v, "");

    fr.x2best = evaluate_initial_guess(v, hooks);
    v.simulation.layer_penalty_ref = 100.0f - static_cast<float>(v.sample.nlay) * s.layer_penalty;
}

}  // namespace vlk
