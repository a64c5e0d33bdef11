#include "fit/annealing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datamodel/simulation_notes.h"
#include "fit/printed_state.h"
#include "fit/snapshots.h"
#include "fit/transit.h"
#include "fit/trial_replicas.h"
#include "input/structure_init.h"
#include "output/fit_progress.h"
#include "output/result_file.h"
#include "output/write.h"
#include "platform/file_writer.h"
#include "platform/thread_count.h"
#include "spread/depth_programs.h"
#include "spread/straggling.h"
#include "toolbox/format.h"
#include "toolbox/numerics.h"

namespace vlk {

float AnnealHooks::evaluate(Vlkcom& v) const {
    const float x2 = evaluate_keeping_notes(v);
    write_notes(*v.platform, v.simulation.notes);
    return x2;
}

float AnnealHooks::evaluate_keeping_notes(Vlkcom& v) const {
    // During annealing every evaluation simulates every spectrum.
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) v.fit_flags.recalc(g) = true;
    return fom ? fom(v) : sample_figure_keeping_notes(v);
}

void AnnealHooks::trial_move(Vlkcom& v) const {
    if (move) {
        move(v);
    } else {
        TRANSIT(v, fom);
    }
}

void AnnealHooks::calibration_move(Vlkcom& v) const {
    if (calib_move) {
        calib_move(v);
    } else {
        TRANSIT_CALIB(v);
    }
}

bool AnnealHooks::renew_double_scattering(Vlkcom& v, DsFloor floor) const {
    return renew_background ? renew_background(v) : renew_double_scattering_backgrounds(v, floor);
}

void AnnealHooks::write_results(Vlkcom& v, float t) const {
    if (write) {
        write(v, t);
    } else {
        WRITE(v, t);
    }
}

float NEWVAR(float x2cur, float acceptance) {
    const float y = std::log10(x2cur);
    const float p = (((0.0609523f * y - 0.187362f) * y + 0.217584f) * y - 0.0619655f) * y + 0.0310419f;
    const float q = p > 1.0f ? 1.0f : std::max(0.03f, p);
    const float a = acceptance;
    return std::max(0.05f, ((std::sqrt(a) - 0.05f) * a + 0.5f * q + 0.05f) / 1.5f);
}

float window_var(float var, float w) {
    if (w < 0.05f) {
        var = var / 1.7f;
    } else if (w > 0.15f) {
        var = var * 3.0f;
    } else {
        var = var * 1.4f;
    }
    return std::min(var, 2.0f);
}

float UPDATE_T(RandomSeeds& seeds, float t, float x, float best, float h3, float c) {
    const bool fell = h3 / x >= 1.5f;
    if (x >= 10 * best) return std::pow(c, 0.5f) * t;
    if (x >= 5 * best) return std::pow(c, 0.7f) * t;
    if (x <= 1.02f * best) {
        t = fell ? c * t : c * c * t;
        if (R(seeds) < 0.1f) t = (1 + 1.5f * R(seeds)) * t;
        return t;
    }
    if (x <= 1.1f * best) {
        const float c13 = std::pow(c, 1.3f);
        t = fell ? c13 / std::pow(c, 0.2f) * t : c13 * t;
        if (R(seeds) < 0.1f) t = (1 + R(seeds)) * t;
        return t;
    }
    return c * t;
}

int annealing_layer_limit(float a, int nlini, int maxlay_fit, int previous, bool raise_only) {
    const float n11 = 1.1f * static_cast<float>(nlini);
    int l = 0;
    if (a < 0.5f) {
        l = std::max(54 - static_cast<int>(40 * a), static_cast<int>(n11));
    } else if (a < 0.9f) {
        l = static_cast<int>((n11 - 34) / 0.4f * (a - 0.5f) + 34);
        if (l <= 0) l = 1;
    } else {
        l = static_cast<int>(n11);
    }
    l = std::min(l, maxlay_fit);
    if (raise_only) l = std::max(l, previous);
    return l;
}

bool BADTRANSIT(Vlkcom& v, float t, float tf, float& x2cur, const AnnealHooks& hooks) {
    if (t < 10 * tf) return false;
    float& var = v.fit_run.var;
    if (t >= 10000 * tf) {
        var = 0.5f;
    } else if (t >= 100 * tf) {
        var = 0.1f;
    } else {
        var = 0.001f;
    }
    for (int k = 0; k < 3; ++k) hooks.trial_move(v);
    hooks.calibration_move(v);
    x2cur = hooks.evaluate(v);
    return true;
}

namespace {

// The accepted moves that end a temperature early: the fraction of line 13 of the chain
// length L. A fraction above 1 (any size), a negative one or NaN never ends one early; the
// count is held within -1 .. L + 1 before it becomes an integer, which leaves every count
// that fits an int as it was.
int early_stop_count(int lmarkov, float fraction) {
    const int never = lmarkov < std::numeric_limits<int>::max() ? lmarkov + 1 : lmarkov;
    return int_part_within(static_cast<float>(lmarkov) * fraction, -1, never);
}

// The state of one annealing run that carries from one temperature to the next.
class Annealing {
public:
    Annealing(Vlkcom& v, float& t, const AnnealHooks& hooks)
        : v_(v), fr_(v.fit_run), sch_(v.run_options.schedule), t_(t), hooks_(hooks),
          x2_tol_(sch_.x2_tol), lmarkov_(std::max(v.fit_run.lmarkov, 1)) {}

    void run() {
        start();
        for (;;) {
            const bool stopped = one_temperature();
            if (stopped && !stop_handling()) break;
            if (!stopped) end_of_temperature();
        }
        finish();
    }

private:
    Vlkcom& v_;
    FitRunState& fr_;
    const AnnealSchedule& sch_;
    float& t_;
    const AnnealHooks& hooks_;
    float x2_tol_;           // relative tolerance of the stop test of the present stage
    int lmarkov_;            // chain length, at least one move
    float x2cur_ = 0;        // figure of the chain's present state
    float h1_ = 1, h2_ = 2, h3_ = 3;  // chain figure at the end of the last three temperatures
    float acceptance_ = 1;   // accepted fraction of the previous temperature's moves
    bool low_acceptance_ = false;
    bool second_stage_ = false;
    bool first_temperature_ = true;
    bool said_zero_figure_ = false;
    float ds_ref_ = 0, ms_ref_ = 0;  // x2best when double scattering, the depth programs ran
    float best_ref_ = 0;     // the layer-penalty reference x2best was evaluated with
    int early_stop_ = 0;     // accepted moves that end a temperature early
    // The moves of the window after which the step scale follows its acceptance.
    struct Window {
        int moves = 0, accepted = 0, size = 0;
    };

    // What a move's successor depends on: whether it was accepted downhill (the model moved,
    // no acceptance number drawn), accepted uphill (moved, number drawn) or rejected (the
    // model back, number drawn).
    enum Outcome : int { kDownhill, kUphill, kRejected, kOutcomes };
    // A batch draws no move that the chain reaches less often than this (by the outcomes'
    // frequencies): on a busy machine an evaluation mostly dropped costs more than it saves.
    static constexpr float kLeastChance = 0.25f;
    // The tree grows while fewer moves ahead of the chain wait for their figures than this
    // many per thread: a move drawn late is a figure the chain waits for.
    static constexpr int kAheadPerThread = 2;
    // A move of the tree not drawn yet after an outcome, or whose draw stopped.
    static constexpr int kNone = -1, kFailed = -2;
    // The model the chain's state holds while it draws a batch: a move's (accepted), the
    // batch's starting one (kRoot), or one a failed move left (kUnknown).
    static constexpr int kRoot = -1, kUnknown = -3;

    // A move of a batch as the chain drew it, a node of the batch's tree of moves: the
    // outcome of an earlier move of the batch it follows (none: it is the chain's next
    // move), the random state after the move and after its acceptance number, the number,
    // and what the move said (told when the chain reaches it: a move on a branch the chain
    // did not take was never made).
    struct DrawnMove {
        RandomSeeds moved, drawn;
        float u = 0;
        std::shared_ptr<RecordingPlatform> said;  // made at the first batch that needs it
        int parent = -1;      // the move whose outcome it follows; -1: the chain's present state
        int after = kRejected;  // that outcome
        int start = -1;       // the model it was drawn from: the move `start` accepted, or -1, the chain's
        int depth = 1;        // moves from the chain's present state to it, itself included
        float chance = 1;     // of the chain reaching it, by the outcomes' frequencies
        bool dropped = false;  // on a branch the chain's decisions did not take
        // The move drawn after each outcome of this one: kNone not yet, kFailed its draw stopped.
        int next[kOutcomes] = {kNone, kNone, kNone};
    };

    std::shared_ptr<TrialReplicas> replicas_;  // none: the moves are evaluated one by one
    // Writes the result files of every temperature while the chain goes on; none: the chain
    // writes them itself.
    std::unique_ptr<FileWriter> files_;
    std::vector<DrawnMove> drawn_;             // of the batch
    // The chain's model at the start of the batch, once a move of the batch is drawn from
    // another model.
    FittedModel root_;
    // How often each outcome has come lately (a running mean over the decided moves): the
    // batch's tree follows the likeliest branches. Steers the speculation only, never a result.
    float frequency_[kOutcomes] = {0.4f, 0.3f, 0.3f};

    int spectra() const { return v_.sizing.ngeom(v_.isample); }
    bool is_pixe(int g) const { return v_.geometry_setup.is_pixe(g); }

    void say(const char* line) {
        v_.platform->log_write(line);
        v_.platform->console_write(line);
    }

    void set_log_cutoff() {
        RunOptions& o = v_.run_options;
        if (o.x2_plain) return;
        o.log_cutoff = std::max(o.log_cutoff0, 10 * t_);
        o.log_cutoff_sq = o.log_cutoff * o.log_cutoff;
    }

    void set_penalty_reference() {
        v_.simulation.layer_penalty_ref = 100.0f - static_cast<float>(v_.sample.nlay) * sch_.layer_penalty;
    }

    // The straggling tables of the spectra whose spread follows the sample; true when any
    // was made again.
    bool renew_straggling() {
        bool renewed = false;
        for (int g = 1; g <= spectra(); ++g) {
            if (is_pixe(g) || v_.spread_setup.stragg_state(g) != StragglingState::kStraggling) continue;
            STRAGGLING(v_, g);
            renewed = true;
        }
        return renewed;
    }

    bool renew_double_scattering() {
        const float best = fr_.x2best;
        if (!(std::abs(ds_ref_ - best) > fr_.ds_recalc_factor * best)) return false;
        if (!hooks_.renew_double_scattering(v_)) return false;
        ds_ref_ = best;
        return true;
    }

    // The outside depth programs; with a reference, only when x2best has moved far from it.
    bool renew_depth_programs(float* ref) {
        const float best = fr_.x2best;
        if (ref && !(std::abs(*ref - best) > fr_.ms_recalc_factor * best)) return false;
        bool renewed = false;
        for (int g = 1; g <= spectra(); ++g) {
            if (is_pixe(g) || !v_.spread_setup.depth_prog_on(g)) continue;
            if (ref) *ref = best;
            refresh_depth_program(v_, g);
            write_notes(*v_.platform, v_.simulation.notes);
            renewed = true;
        }
        return renewed;
    }

    // The best state's figure is evaluated again at the end of a temperature; when it is no
    // longer the figure printed as "Best", the console says why. Before the refreshes it can
    // differ only by the layer penalty, when the best state has another number of layers
    // than the state whose penalty the figure was found with; the straggling, double-
    // scattering and depth-program tables made again for the best state then move it too,
    // since its figure was found with the tables of the state the temperature started from.
    // Only a change that the progress lines can show is told.
    void tell_best_recomputed(float best, float restored, float refreshed, bool stragg, bool ds, bool ms) {
        const auto shown = [](float x) { return fmt::E(x, 9, 4); };
        if (shown(restored) != shown(best)) {
            // The penalty multiplies every spectrum's figure by the same reference.
            const float ref = v_.simulation.layer_penalty_ref;
            const float expected = best_ref_ > 0.0f ? best * ref / best_ref_ : best;
            const bool penalty = ref != best_ref_ && std::abs(restored - expected) <= 1e-5f * std::abs(expected);
            v_.platform->message(
                fmt::Line().text(" Best figure ").e(best, 9, 4)
                    .text(penalty ? " recomputed with the layer penalty of its " + std::to_string(v_.sample.nlay) + " layers: "
                                  : " of the best state came back as ")
                    .e(restored, 9, 4).str());
        }
        if (shown(refreshed) == shown(restored)) return;
        std::string what;
        const auto add = [&](const char* part) { what += what.empty() ? part : std::string(", ") + part; };
        if (stragg) add("the straggling tables");
        if (ds) add("the double-scattering spectrum");
        if (ms) add("the depth programs' tables");
        v_.platform->message(fmt::Line().text(" Best figure ").e(restored, 9, 4)
                                 .text(" recomputed after renewing ").text(what).text(" for the best state: ")
                                 .e(refreshed, 9, 4).str());
    }

    // The threads of the trial moves (trial_move_threads): the replicas the start
    // temperature's moves were evaluated on, when they were kept, or new ones.
    void start_threads() {
        const int threads = trial_move_threads(v_, hooks_);
        if (thread_count_setting(*v_.platform) >= 2) files_ = std::make_unique<FileWriter>();
        char line[64];
        std::snprintf(line, sizeof line, " Trial moves evaluated in %d thread%s", threads, threads == 1 ? "" : "s");
        v_.platform->log_write(line);
        replicas_ = take_kept_replicas(v_, hooks_, threads);
        if (threads < 2 || replicas_) return;
        replicas_ = std::make_shared<TrialReplicas>(threads, hooks_);
        // The threads make their copies of the state in the background; the chain evaluates
        // the moves itself until they have.
        replicas_->prepare(v_);
    }

    void start() {
        say(" Start simulated annealing");
        start_threads();
        t_ = fr_.t0;
        set_log_cutoff();
        v_.fit_flags.calib_moves_on = false;
        renew_straggling();
        x2cur_ = hooks_.evaluate(v_);
        fr_.x2best = x2cur_;
        best_ref_ = v_.simulation.layer_penalty_ref;
        SAVE_ABSMIN(v_);
        ds_ref_ = ms_ref_ = fr_.x2best;
        early_stop_ = early_stop_count(lmarkov_, sch_.early_stop_fraction);
    }

    // One temperature: the step scale and layer limit, then the chain. True when the stage
    // has reached its end (the stop test passed, or the chain froze near the final
    // temperature).
    bool one_temperature() {
        set_penalty_reference();
        if (v_.sizing.flag_formula) MAX_FORMUL(v_);
        fr_.naccepted = 0;
        if (!low_acceptance_) fr_.var = NEWVAR(x2cur_, acceptance_);
        v_.sample.layer_limit =
            annealing_layer_limit(acceptance_, v_.run_options.nlini, v_.run_constants.maxlay_fit,
                                  v_.sample.layer_limit, !first_temperature_);
        first_temperature_ = false;
        PRINTFIT(v_, t_, x2cur_);

        float lowest = 1.0e34f;
        const int moves = chain(lowest);

        if (fr_.var < 0.001f && !BADTRANSIT(v_, t_, sch_.Tf, x2cur_, hooks_)) return true;

        acceptance_ = static_cast<float>(fr_.naccepted) / static_cast<float>(moves);
        const float x = x2cur_;
        t_ = UPDATE_T(v_.run_constants, t_, x, fr_.x2best, h3_, fr_.cooling);
        h1_ = h2_;
        h2_ = h3_;
        h3_ = x;
        set_log_cutoff();
        if (t_ < sch_.Tf && settled()) return true;
        if (lowest / fr_.x2best > 2.0f) t_ = t_ / 5;
        return false;
    }

    // The Markov chain of one temperature; returns the number of moves made. With replicas,
    // the moves are evaluated in batches; the figures of a batch's moves are taken in order
    // and decided on exactly as the serial chain decides.
    int chain(float& lowest) {
        Window window{0, 0, std::min(lmarkov_, 100)};
        // The renewed tables may have been made again since the last temperature.
        if (replicas_) replicas_->take_chain_state();
        for (int k = 1; k <= lmarkov_;) {
            // A batch decides on at most the moves left in the chain; the window's step scale
            // changes the moves after its last one.
            int depth = lmarkov_ - k + 1;
            if (low_acceptance_) depth = std::min(depth, window.size - window.moves);
            bool stop = false;
            const int made = replicas_ && depth >= 2 ? batch(replicas_->threads(), depth, lowest, window, stop)
                                                     : serial_move(lowest, window, stop);
            if (stop) return k + made - 1;
            k += made;
        }
        return lmarkov_;
    }

    // One move made, evaluated and decided on by the chain itself; returns 1. stop: the
    // accepted moves end the temperature.
    int serial_move(float& lowest, Window& window, bool& stop) {
        make_move();
        const float x2new = hooks_.evaluate(v_);
        bool accepted = false;
        if (x2new < x2cur_) {
            accepted = true;
        } else {
            const float p = std::exp((x2cur_ - x2new) / t_);
            accepted = p > R(v_);
            if (!accepted) REVERT(v_);
        }
        stop = decided(x2new, accepted, lowest, window);
        return 1;
    }

    // What follows the decision on a move: a new best kept, the counts of accepted moves,
    // the window's step scale. True when the accepted moves end the temperature.
    bool decided(float x2new, bool accepted, float& lowest, Window& window) {
        const int outcome = !accepted ? kRejected : x2new < x2cur_ ? kDownhill : kUphill;
        for (int b = 0; b < kOutcomes; ++b) frequency_[b] = 0.95f * frequency_[b] + (b == outcome ? 0.05f : 0.0f);
        ++window.moves;
        lowest = std::min(lowest, x2new);
        if (accepted && x2new < x2cur_ && x2new < fr_.x2best) {
            fr_.x2best = x2new;
            best_ref_ = v_.simulation.layer_penalty_ref;
            set_penalty_reference();
            SAVE_ABSMIN(v_);
        }
        if (accepted) {
            ++fr_.naccepted;
            ++window.accepted;
            x2cur_ = x2new;
        }
        if (low_acceptance_ && window.moves == window.size) {
            fr_.var = window_var(fr_.var, static_cast<float>(window.accepted) / static_cast<float>(window.moves));
            window.moves = window.accepted = 0;
        }
        return fr_.naccepted == early_stop_;
    }

    // A batch of moves, on at most `depth` moves of the chain: the chain draws a tree of n
    // moves from its present state (draw_tree), handing each model to the threads, then
    // decides on them in order along the branches its decisions take, exactly as the serial
    // chain decides. At each move it takes the state the serial chain has then: the random
    // numbers after the move (accepted downhill) or after its acceptance number, and the moved
    // model when accepted, with the figures of its spectra as its evaluation gave them. After
    // each decision the tree grows below the move decided (grow_tree), so that the threads
    // always have moves to evaluate ahead of the chain. The batch ends at a move after
    // whose outcome nothing could be drawn (the batch is full, the chain's moves of the
    // temperature or of the step-scale window end there, or the draw stopped the run), at the
    // end of the temperature, or when a new best state changed the layer penalty's reference
    // that the moves drawn after it were evaluated with; the moves on the other branches are
    // dropped. The chain does not evaluate an accepted model again: what its evaluation leaves
    // besides the figures (spectra, work) is read by nothing before the chain's state is
    // evaluated next (the next moves' figures come from the threads, and every temperature
    // ends with an evaluation of the best state). Returns the moves decided on.
    int batch(int n, int depth, float& lowest, Window& window, bool& stop) {
        drawn_.resize(static_cast<std::size_t>(replicas_->batch_capacity()));
        int decided_moves = 0;
        // The chain's own evaluation runs beside the replicas': its spectra stay in its thread.
        SpectraInOneThread serial(v_);
        replicas_->run_batch(v_, n, [&] {
            tree_ = Tree{};
            tree_.depth = depth;
            draw_tree(n);
            const float penalty_ref = v_.simulation.layer_penalty_ref;
            const bool through_limits = v_.fit_flags.calib_moves_on;
            RandomSeeds& seeds = v_.run_constants;
            for (int j = 0;;) {
                const DrawnMove& d = drawn_[static_cast<std::size_t>(j)];
                for (const std::string& line : d.said->lines) v_.platform->message(line);
                float x2new = 0;
                try {
                    x2new = replicas_->figure(j);
                } catch (...) {
                    // The serial chain stops in the evaluation of the moved state.
                    seeds = d.moved;
                    restore_model(v_, replicas_->model(j), through_limits);
                    throw;
                }
                const bool downhill = x2new < x2cur_;
                const bool accepted = downhill || std::exp((x2cur_ - x2new) / t_) > d.u;
                seeds = downhill ? d.moved : d.drawn;
                // What the move's evaluation had to say, written where the serial chain's
                // evaluation writes it: after the move's own remarks, before the decision's.
                replicas_->write_notes_of(j, v_);
                if (accepted) {
                    restore_model(v_, replicas_->model(j), through_limits);
                    v_.spectrum_set.chig = replicas_->spectrum_figures(j);
                    tree_.decided_model = tree_.held = j;
                }
                decided_moves = d.depth;
                stop = decided(x2new, accepted, lowest, window);
                if (stop) return;
                const int outcome = downhill ? kDownhill : accepted ? kUphill : kRejected;
                if (v_.simulation.layer_penalty_ref != penalty_ref) return;
                drop_other_branches(j, outcome);
                grow_tree(j, outcome);
                const int next = d.next[outcome];
                if (next < 0) return;
                j = next;
            }
        });
        return decided_moves;
    }

    // The chain took the outcome `taken` of move j: the moves after its other outcomes, and
    // every move after those (a move comes after the one it follows), will not be asked for.
    void drop_other_branches(int j, int taken) {
        for (int k = j + 1; k < tree_.made; ++k) {
            DrawnMove& d = drawn_[static_cast<std::size_t>(k)];
            if (d.parent < 0) continue;
            const DrawnMove& q = drawn_[static_cast<std::size_t>(d.parent)];
            d.dropped = d.dropped || q.dropped || (d.parent == j && d.after != taken);
            if (d.dropped) replicas_->drop(k);
        }
    }

    // The draw of a batch's tree of moves, which goes on while the chain decides.
    struct Tree {
        int made = 0;               // moves drawn
        int depth = 0;              // none deeper
        int held = kRoot;           // the model the chain's state holds while it draws
        int decided_model = kRoot;  // the model of the chain's decided state
        // The batch's starting model is in the kept state of the last move drawn from it
        // (SAVE) until a move drawn from another model keeps that one: only then is it copied.
        bool root_copied = false;
        RandomSeeds root_seeds;
    };
    Tree tree_;

    // The chain's state holds the model of `model` (a move's that accepted it, or kRoot).
    void hold(int model) {
        if (tree_.held == model) return;
        const bool kept = model == kRoot && !tree_.root_copied;
        restore_model(v_, kept ? v_.trial_state.model : model == kRoot ? root_ : replicas_->model(model),
                      v_.fit_flags.calib_moves_on);
        tree_.held = model;
    }

    // Draws the first n moves of a batch's tree from the chain's present state and hands them
    // to the threads in the order drawn. The first is the chain's next move whatever the
    // figures, and speaks at once; each next one follows the likeliest outcome not yet drawn
    // of a move drawn (its chance: the product of the outcomes' frequencies along its branch).
    // The chain's state is left as it was found.
    void draw_tree(int n) {
        tree_.root_seeds = v_.run_constants;
        draw_moves(n, -1, kRejected, 1.0f);
        hold(kRoot);
        static_cast<RandomSeeds&>(v_.run_constants) = tree_.root_seeds;
    }

    // After the decision on move j (outcome `taken`), the tree grows below it: while fewer
    // moves ahead of the chain wait for their figures than kAheadPerThread per thread, the
    // likeliest outcome not yet drawn among them (the taken one of j first: the chain's next
    // move) gets its move. The chain's state is left as it was found (its decided model and
    // random numbers).
    void grow_tree(int j, int taken) {
        const DrawnMove& d = drawn_[static_cast<std::size_t>(j)];
        int waiting = 0;
        for (int k = j + 1; k < tree_.made; ++k) {
            if (!drawn_[static_cast<std::size_t>(k)].dropped && !replicas_->evaluated(k)) ++waiting;
        }
        const int wanted = kAheadPerThread * replicas_->threads() - waiting;
        if (wanted <= 0 || tree_.made >= static_cast<int>(drawn_.size())) return;
        if (d.next[taken] == kNone && d.depth >= tree_.depth) return;
        // Chances from here on: the chain reaches its next move for sure.
        const int next = d.next[taken];
        const float base = next >= 0 ? drawn_[static_cast<std::size_t>(next)].chance : d.chance * frequency_[taken];
        const RandomSeeds decided_seeds = v_.run_constants;
        draw_moves(tree_.made + wanted, j, taken, base);
        hold(tree_.decided_model);
        static_cast<RandomSeeds&>(v_.run_constants) = decided_seeds;
    }

    // Draws moves of the tree until `until` are drawn or no outcome not yet drawn is likely
    // enough: each follows the likeliest outcome not yet drawn of a move ahead of the chain's
    // move j (decided, outcome `taken`; j = -1: nothing decided, every move is ahead), its
    // chance relative to `base`, from that outcome's state: the moved model (accepted) or the
    // one the move was drawn from (rejected), and the random numbers after the move (downhill)
    // or after its acceptance number. What a move but the batch's first says waits until the
    // chain reaches it. A move that stops the run is undone and its branch drawn no further:
    // the chain makes it again, for real, if it gets there (the batch's first stops it at once).
    void draw_moves(int until, int j, int taken, float base) {
        const std::shared_ptr<Platform> platform = v_.platform;
        RandomSeeds& seeds = v_.run_constants;
        const int capacity = static_cast<int>(drawn_.size());
        until = std::min(until, capacity);
        while (tree_.made < until) {
            const int made = tree_.made;
            int parent = -1, after = kRejected;
            if (made > 0) {
                float likeliest = kLeastChance;
                for (int p = std::max(j, 0); p < made; ++p) {
                    const DrawnMove& q = drawn_[static_cast<std::size_t>(p)];
                    if (q.depth >= tree_.depth || (p > j && q.dropped) || (p == j && q.next[taken] != kNone)) continue;
                    for (int b = 0; b < kOutcomes; ++b) {
                        if (p == j && b != taken) continue;
                        const float chance = p == j ? 1.0f : q.chance * frequency_[b] / base;
                        if (q.next[b] != kNone || !(chance > likeliest)) continue;
                        likeliest = chance;
                        parent = p;
                        after = b;
                    }
                }
                if (parent < 0) break;
            }
            DrawnMove& d = drawn_[static_cast<std::size_t>(made)];
            if (!d.said) d.said = std::make_shared<RecordingPlatform>();
            d.said->lines.clear();
            std::fill(std::begin(d.next), std::end(d.next), kNone);
            d.parent = parent;
            d.after = after;
            d.dropped = false;
            if (parent < 0) {
                d.start = kRoot;
                d.depth = 1;
                d.chance = 1;
                seeds = tree_.root_seeds;
            } else {
                const DrawnMove& q = drawn_[static_cast<std::size_t>(parent)];
                d.start = after == kRejected ? q.start : parent;
                d.depth = q.depth + 1;
                d.chance = q.chance * frequency_[after];
                seeds = after == kDownhill ? q.moved : q.drawn;
            }
            hold(d.start);
            if (d.start != kRoot && !tree_.root_copied) {
                assign_model(root_, v_.trial_state.model);
                tree_.root_copied = true;
            }
            if (made > 0) v_.platform = d.said;
            try {
                make_move();
            } catch (...) {
                v_.platform = platform;
                if (made == 0) throw;
                drawn_[static_cast<std::size_t>(parent)].next[after] = kFailed;
                tree_.held = kUnknown;
                continue;
            }
            v_.platform = platform;
            d.moved = seeds;
            replicas_->publish(made, v_.model());
            d.u = R(v_);
            d.drawn = seeds;
            // The moved state is the accepted one's: a move drawn after its acceptance starts here.
            tree_.held = made;
            if (parent >= 0) drawn_[static_cast<std::size_t>(parent)].next[after] = made;
            ++tree_.made;
        }
    }

    // A trial move of the chain's state, kept first so that a rejection can undo it.
    void make_move() {
        SAVE(v_);
        hooks_.trial_move(v_);
        if (v_.fit_flags.calib_moves_on) hooks_.calibration_move(v_);
    }

    // The stop test. A figure of merit of 0 is a fit that cannot improve: the relative
    // tolerances below can never pass at 0, so it stops the stage at once, and says so once
    // (a figure over no point compared is none, and said so).
    bool settled() {
        if (fr_.x2best <= 0.0f) {
            if (!said_zero_figure_) {
                say(fr_.nothing_compared ? " No point is compared: the fit has no figure to lower, annealing stops"
                                         : " The figure of merit is 0: the fit cannot improve, annealing stops");
            }
            said_zero_figure_ = true;
            return true;
        }
        const float d12 = std::abs(h1_ - h2_), d23 = std::abs(h2_ - h3_);
        if (d12 < x2_tol_ * h1_ && d23 < x2_tol_ * h2_) return true;
        return d12 < 3 * x2_tol_ * h1_ && d23 < 3 * x2_tol_ * h2_ && low_acceptance_ &&
               acceptance_ < 0.001f;
    }

    // The end of a stage. False when annealing is over; true when the second stage begins.
    bool stop_handling() {
        REVERT_ABSMIN(v_);
        renew_straggling();
        if (!second_stage_ && sch_.run_mode != 0) return false;
        renew_depth_programs(nullptr);
        if (second_stage_) return false;
        second_stage_ = true;
        t_ = t_ / std::pow(fr_.cooling, 5.0f);
        x2_tol_ = sch_.x2_tol_fine;
        h3_ = fr_.x2best;
        h2_ = 10 * fr_.x2best;
        x2cur_ = hooks_.evaluate(v_);
        return true;
    }

    // A temperature that did not stop: every temperature restarts from the best state, with
    // the tables that follow the sample brought up to date.
    void end_of_temperature() {
        const float best = fr_.x2best;
        REVERT_ABSMIN(v_);
        const float restored = hooks_.evaluate(v_);
        const bool stragg = renew_straggling();
        const bool ds = renew_double_scattering();
        const bool ms = renew_depth_programs(&ms_ref_);
        x2cur_ = stragg || ds || ms ? hooks_.evaluate(v_) : restored;
        tell_best_recomputed(best, restored, x2cur_, stragg, ds, ms);
        fr_.x2best = x2cur_;
        best_ref_ = v_.simulation.layer_penalty_ref;
        write_results();
        if (acceptance_ <= 0.15f) low_acceptance_ = true;
        if (acceptance_ <= 0.8f || t_ < fr_.t0 / 100) v_.fit_flags.calib_moves_on = true;
    }

    // The result files of a temperature: composed now, from the state as it is, and written
    // by the writer's thread (in order, the same texts) while the chain goes on. A write that
    // failed ends the run at the next temperature's files, or at the end of the annealing.
    FigureOfMerit evaluator() {
        return [this](Vlkcom& v) { return hooks_.evaluate(v); };
    }

    // The result files of the temperature's state are those of the values they print.
    void write_results() {
        write_printed_state(v_, evaluator(), [this] { write_result_files(); });
    }

    void write_result_files() {
        if (!files_) {
            hooks_.write_results(v_, t_);
            return;
        }
        ResultFileCollector collected;
        const auto hand_over = [&] {
            for (ResultFileText& f : collected.files()) files_->write(std::move(f.path), std::move(f.failure), std::move(f.text));
        };
        try {
            hooks_.write_results(v_, t_);
        } catch (...) {
            // The files composed before the one that stopped the run are written all the same.
            hand_over();
            throw;
        }
        hand_over();
    }

    void finish() {
        // The replicas serve the grid search that follows.
        if (replicas_) keep_replicas(v_, hooks_, std::move(replicas_));
        // The temperatures' files are all written before the last ones (of the same names).
        if (files_) files_->finish();
        // Run mode 0 ends the fit here: the best state's figure is taken under the background
        // computed for it, not for the state of the last renewal, down to the first channel
        // as the final synthesis computes it (which then takes it as it is).
        // Run mode 0 ends on the values its results file prints (fit/printed_state.h); the
        // grid search that follows the others starts from the annealing's own state.
        if (sch_.run_mode == 0) take_printed_state(v_, evaluator());
        const bool ds = sch_.run_mode == 0 && hooks_.renew_double_scattering(v_, DsFloor::kWholeSpectrum);
        fr_.x2best = hooks_.evaluate(v_);
        x2cur_ = fr_.x2best;
        if (ds) v_.best_state.chig0x = v_.spectrum_set.chig;
        if (sch_.run_mode == 0) {
            hooks_.write_results(v_, t_);
        } else {
            write_printed_state(v_, evaluator(), [this] { hooks_.write_results(v_, t_); });
        }
        PRINTFIT(v_, t_, x2cur_);
    }
};

}  // namespace

void SIMANN(Vlkcom& v, float& t, const AnnealHooks& hooks) {
    Annealing(v, t, hooks).run();
}

}  // namespace vlk
