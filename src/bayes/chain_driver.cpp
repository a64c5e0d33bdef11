#include "bayes/chain_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>

#include "bayes/chain_start.h"
#include "bayes/chain_statistics.h"
#include "bayes/error_results.h"
#include "bayes/perturb_comp.h"
#include "bayes/perturbation.h"
#include "bayes/sweep.h"
#include "datamodel/file_names.h"
#include "fit/fit_target.h"
#include "fit/oldbag.h"
#include "fit/snapshots.h"
#include "output/fit_progress.h"
#include "output/write.h"
#include "physics/channels.h"
#include "platform/replace_file.h"
#include "platform/run_stop.h"
#include "simulation/surface_yield.h"
#include "spread/straggling.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

constexpr int kInitialPerturbPasses = 3;
constexpr int kCfileValuesPerLine = 90;
constexpr int kHfileValuesPerLine = 92;

// A chain file: written under a temporary name while the chain runs and renamed to its own
// name when closed, so that a chain cut short leaves the previous file as it was.
class ChainFile {
public:
    explicit ChainFile(std::filesystem::path path) : path_(std::move(path)), temporary_(path_) {
        out_.open(temporary_.path(), std::ios::binary | std::ios::trunc);
        if (!out_) fatal("Error opening the Markov-chain file " + path_.string());
    }
    void write(const std::string& line) { out_ << line << '\n'; }
    void close() {
        out_.flush();
        const bool written = static_cast<bool>(out_);
        out_.close();
        if (!written) fatal("Error writing the Markov-chain file " + path_.string());
        std::error_code ec;
        if (!temporary_.rename_to(path_, ec))
            fatal("Error writing the Markov-chain file " + path_.string() + ": " + ec.message());
    }

private:
    std::filesystem::path path_;
    TemporaryFile temporary_;
    std::ofstream out_;
};

// The driver's own state: chain lengths, counts, the open chain files and a line buffer
// that every record reuses.
class ChainDriver {
public:
    ChainDriver(Vlkcom& v, const ChainHooks& hooks)
        : v_(v), p_(*v.platform), hooks_(hooks), ngeom_(v.sizing.ngeom(v.isample)),
          xnr_on_(v.xsec_fit.xnr_fitted), stop_on_(v.stopping_fit.stop_fitted) {
    }

    ChainRun run();

private:
    float recompute();
    void refresh_straggling(bool skip_sims);
    void set_perturb_modes(bool apply, bool check);
    void perturb();
    void open_files(int part);
    void close_files();
    void start();
    void initial_perturbation();
    void say_initial_figure();
    bool step(bool burn_in);
    void record(bool burn_in);
    void write_e_record();
    void write_c_record(bool burn_in);
    void write_h_record();
    void write_xsec_sample_file(char letter);
    bool idle_step(bool recorded);
    void burn_in();
    void end_of_burn_in_cycle(int cycle);
    void main_chain();
    void end_of_main_cycle();
    void finish();

    Vlkcom& v_;
    Platform& p_;
    const ChainHooks& hooks_;
    const int ngeom_;
    const bool xnr_on_;
    const bool stop_on_;
    ChainLengths len_;
    ChainRun run_;
    float x2_ = 0;            // the chain's figure of merit
    int naccepted_ = 0;       // samples recorded in the present chain
    int cycle_steps_ = 0;     // steps of the present cycle
    int cycle_recorded_ = 0;  // recorded steps of the present cycle
    int idle_ = 0;            // steps in a row that recorded nothing
    int idle_cap_ = 0;
    int open_part_ = -2;      // part of the open chain files; -1 burn-in, -2 none
    std::unique_ptr<ChainFile> cfile_, efile_, hfile_;
    std::string line_;
};

float ChainDriver::recompute() {
    for (int g = 1; g <= ngeom_; ++g) v_.fit_flags.recalc(g) = true;
    return hooks_.fom ? hooks_.fom(v_) : sample_figure_of_merit(v_);
}

void ChainDriver::refresh_straggling(bool skip_sims) {
    for (int g = 1; g <= ngeom_; ++g) {
        if (v_.geometry_setup.is_pixe(g) || (skip_sims && v_.geometry_setup.is_sims(g))) continue;
        if (v_.spread_setup.stragg_state(g) != StragglingState::kStraggling) continue;
        STRAGGLING(v_, g);
    }
}

void ChainDriver::set_perturb_modes(bool apply, bool check) {
    if (hooks_.perturb_modes) {
        hooks_.perturb_modes(v_, apply, check);
        return;
    }
    v_.latent.latent_apply = apply;
    v_.latent.perturbl_check = check;
}

void ChainDriver::perturb() {
    if (hooks_.perturb) {
        hooks_.perturb(v_, x2_);
        return;
    }
    CALL_PERTURBL(v_, x2_);
}

// After a sweep's accepted layer merge: the step lengths of the thicknesses and
// concentrations are estimated afresh for the new layers (the fitted values stay, since the
// chain runs the perturbations without applying them).
void reestimate_layer_steps(Vlkcom& v) {
    if (v.run_options.fit_thickness == 1) PERTURBL_THICKNESS(v);
    if (v.run_options.fit_composition == 1) PERTURBL_COMP(v);
}

void ChainDriver::open_files(int part) {
    close_files();
    cfile_ = std::make_unique<ChainFile>(sample_file_path(v_, chain_file_name(v_, 'c', part)));
    efile_ = std::make_unique<ChainFile>(sample_file_path(v_, chain_file_name(v_, 'e', part)));
    // Surface yields when the stopping of an element is fitted from other spectra than the
    // one whose stopping is searched.
    if (stop_on_ && !v_.geometry_setup.stop_fit_on(v_.stopping_fit.stop_fit_geo))
        hfile_ = std::make_unique<ChainFile>(sample_file_path(v_, chain_file_name(v_, 'h', part)));
    open_part_ = part;
}

void ChainDriver::close_files() {
    for (auto* f : {&cfile_, &efile_, &hfile_}) {
        if (*f) (*f)->close();
        f->reset();
    }
    open_part_ = -2;
}

void ChainDriver::start() {
    // The spectra in hand are those of the fit's last evaluation, which need not be the fitted
    // state (a line search ends on a trial point). The fake data and the variances from the
    // misfit are built from them, and the figures kept for the end are theirs: simulate the
    // fitted state first.
    recompute();
    v_.sample.mcmc_running = true;
    v_.chain.mcmc_step_scale = std::cbrt(static_cast<float>(ngeom_));
    p_.message(fmt::list("Start MCMC error calculation"));
    v_.chain.no_laycomp_moves = true;
    INIT_NXRIDODA(v_);
    for (int g = 1; g <= ngeom_; ++g) v_.best_state.chig0x(g) = v_.spectrum_set.chig(g);
    refresh_straggling(false);
    SAVE_ABSMIN(v_);
    MCMC_INI_MCMC(v_);
    x2_ = recompute();
    SAVE(v_);

    const McmcSettings& ms = v_.mcmc_settings;
    len_ = chain_lengths(ms.mcmc_length, ms.bi_profile_search, stop_on_, xnr_on_);
    v_.fit_run.stop_move_gridls_prob = len_.stop_move_gridls_prob;
    idle_cap_ = hooks_.idle_step_cap > 0 ? hooks_.idle_step_cap : std::max(10 * len_.n_prop, 1000);
    p_.message(fmt::Line().text(" Minimum number of burn-in LM =").i(len_.n_burn_min, 6)
                   .text(" Minimum number of burn-in cycles =").i(len_.n_burn_cycles, 3)
                   .text(" Proposed per cycle =").i(len_.n_prop, 5).str());

    v_.fit_flags.calib_moves_on = true;
    naccepted_ = 0;
    open_files(-1);
    if (stop_on_) {
        OLDBAG_MCMC(v_, hooks_.fom);
        refresh_straggling(false);
        for (int k = 1; k <= 8; ++k) v_.grid_search.dmcoeff(k) = 0.05f * v_.fitted_tables.mcoeff_fit(k);
        x2_ = recompute();
        SAVE(v_);
    }
    say_initial_figure();
}

// "initial X2" and the chain's figure; a figure over no point compared is none, as the
// results file of the fit says, not the 0 of a perfect fit that a sum over nothing gives.
void ChainDriver::say_initial_figure() {
    if (v_.fit_run.nothing_compared) {
        p_.message(fmt::list("initial X2 none, no point compared"));
    } else {
        p_.message(fmt::list("initial X2 ", x2_));
    }
}

// Up to three passes that move the fitted quantities by their least-squares corrections: a
// pass that worsens the figure is undone, one that improves it by less than the fine
// tolerance is the last.
void ChainDriver::initial_perturbation() {
    set_perturb_modes(true, true);
    for (int pass = 1; pass <= kInitialPerturbPasses; ++pass) {
        perturb();
        for (int g = 1; g <= ngeom_; ++g) {
            if (!v_.geometry_setup.is_pixe(g) && !v_.geometry_setup.is_sims(g)) XFINMAX(v_, g);
        }
        const float check = recompute();
        if (check <= x2_) {
            const float rel = x2_ != 0.0f ? std::abs((x2_ - check) / x2_) : 0.0f;
            x2_ = check;
            SAVE(v_);
            if (rel < v_.run_options.schedule.x2_tol_fine) break;
        } else {
            REVERT(v_);
            p_.message(fmt::list("reverting (yes)"));
            break;
        }
    }
    say_initial_figure();
}

void ChainDriver::write_e_record() {
    char count[16];
    std::snprintf(count, sizeof count, "%7d", run_.record_count);
    line_.assign(count);
    for (int g = 1; g <= ngeom_; ++g) {
        for (int k = 1; k <= v_.run_constants.npargeo; ++k) {
            if (!v_.geo_params.fit_par(k, g)) continue;
            // Nine figures, every digit of a float: a chain of a beam energy whose deviation
            // is 0.1 keV moves within the fifth figure.
            line_ += ' ';
            fmt::append_E(line_, v_.geo_params.exp_par(k, g), 15, 9);
        }
    }
    line_ += ' ';
    efile_->write(line_);
}

void ChainDriver::write_c_record(bool burn_in) {
    char count[16];
    std::snprintf(count, sizeof count, "%7d ", run_.record_count);
    line_.assign(count);
    int on_line = 0;
    const auto value = [&](float x) {
        if (on_line == kCfileValuesPerLine) {
            cfile_->write(line_);
            line_.clear();
            on_line = 0;
        }
        fmt::append_E(line_, x, 11, 5);
        line_ += ' ';
        ++on_line;
    };
    if (stop_on_) {
        for (int k = 1; k <= 8; ++k) value(v_.fitted_tables.mcoeff_fit(k));
        value(x2_);
        if (!burn_in) {
            for (int g = 1; g <= ngeom_; ++g) value(v_.spectrum_set.chig(g));
        }
    } else {
        value(x2_);
        for (int g = 1; g <= ngeom_; ++g) value(v_.spectrum_set.chig(g));
    }
    cfile_->write(line_);
}

void ChainDriver::write_h_record() {
    char count[16];
    std::snprintf(count, sizeof count, "%7d", run_.record_count);
    line_.assign(count);
    int on_line = 0;
    for (int g = 1; g <= ngeom_; ++g) {
        if (on_line == kHfileValuesPerLine) {
            hfile_->write(line_);
            line_.clear();
            on_line = 0;
        }
        line_ += ' ';
        fmt::append_E(line_, SURFACE_YIELD(v_, g, v_.stopping_fit.stop_fit_index), 10, 5);
        line_ += ' ';
        ++on_line;
    }
    hfile_->write(line_);
}

void ChainDriver::write_xsec_sample_file(char letter) {
    const XsecFit& xf = v_.xsec_fit;
    const int np = v_.xsec_table.nxnr(xf.xnr_fit_el, xf.xnr_fit_geo);
    replace_file(sample_file_path(v_, xsec_sample_file_name(v_, letter, naccepted_)),
                 "Error writing the Markov-chain file ", [&](std::ostream& out) {
                     for (int i = 1; i <= np; ++i) {
                         out << fmt::Line().f(v_.xsec_table.xnr(i, xf.xnr_fit_el, xf.xnr_fit_geo), 8, 2).x(1)
                                    .f(v_.fitted_tables.ynr_fit(i), 8, 3).str()
                             << '\n';
                     }
                 });
}

void ChainDriver::record(bool burn_in) {
    ++run_.record_count;
    ++cycle_recorded_;
    ++naccepted_;
    write_e_record();
    write_c_record(burn_in);
    if (hfile_) write_h_record();
    if (!burn_in) ERMEDAV(v_);
    if (xnr_on_) {
        write_xsec_sample_file(burn_in ? 'b' : 'm');
        if (!v_.chain.sweep_acc_ynr) {
            // Recorded for its stopping move alone: the figure is checked afresh.
            const float check = recompute();
            const std::string line = fmt::list("problem somewhere. Old/real x2 are ", x2_, check);
            p_.console_write(line);
            cfile_->write(line);
            p_.log_write(line);
            x2_ = check;
        }
    }
}

// One Metropolis sweep; true when it was recorded.
bool ChainDriver::step(bool burn_in) {
    if (burn_in) set_perturb_modes(false, false);
    if (hooks_.sweep) {
        hooks_.sweep(v_, x2_);
    } else {
        TRANSIT_LATENT(v_, x2_, SweepHooks{.fom = hooks_.fom, .after_merge = reestimate_layer_steps});
    }
    ++cycle_steps_;
    const ChainState& c = v_.chain;
    const bool recorded = (c.sweep_acc_ynr && xnr_on_) || (c.sweep_acc_mcoeff && stop_on_) ||
                          (!xnr_on_ && !stop_on_ && c.sweep_acc_any);
    // A trace of every sweep that moved something but no fitted point: the log's alone.
    if (!recorded && (xnr_on_ || stop_on_) && c.sweep_acc_any) p_.log_write(fmt::list("no good transition!"));
    if (recorded) record(burn_in);
    return recorded;
}

// Counts a step that recorded nothing; true when the chain must give up.
bool ChainDriver::idle_step(bool recorded) {
    idle_ = recorded ? 0 : idle_ + 1;
    if (idle_ < idle_cap_) return false;
    run_.gave_up = true;
    p_.message(fmt::list("No Markov-chain sample recorded in", idle_cap_,
                         "steps: the chain ends after", naccepted_, "samples"));
    return true;
}

void ChainDriver::end_of_burn_in_cycle(int cycle) {
    perturb();
    SAVE(v_);
    const float penalty = v_.run_options.schedule.layer_penalty;
    v_.simulation.layer_penalty_ref = 100.0f - static_cast<float>(v_.sample.nlay) * penalty;
    const RunOptions& o = v_.run_options;
    if (stop_on_ || o.fit_thickness == 1 || o.fit_composition == 1) refresh_straggling(false);
    const std::string line =
        fmt::Line().text(" Burn-in ")
            .e(static_cast<float>(cycle_recorded_) / static_cast<float>(len_.n_prop), 9, 4).x(1)
            .i(cycle_recorded_, 4).x(1).i(naccepted_, 6).x(1).e(shown_figure(v_, x2_), 9, 4).x(5)
            .i(v_.sample.nlay, 2).str();
    p_.console_write(line);
    p_.log_write(line);
    if (hooks_.write) {
        hooks_.write(v_, v_.fit_run.var);
    } else {
        WRITE(v_, v_.fit_run.var);
    }
    x2_ = recompute();
    for (int g = 1; g <= ngeom_; ++g) v_.trial_state.chi_iongx(g) = v_.spectrum_set.chig(g);
    run_.burn_cycles = cycle;
}

void ChainDriver::burn_in() {
    int cycle = 0;
    do {
        ++cycle;
        cycle_steps_ = 0;
        cycle_recorded_ = 0;
        for (int s = 1; s <= len_.n_prop; ++s) {
            if (idle_step(step(true))) {
                run_.burn_recorded = naccepted_;
                return;
            }
        }
        end_of_burn_in_cycle(cycle);
    } while (cycle < len_.n_burn_cycles || naccepted_ < len_.n_burn_min);
    run_.burn_recorded = naccepted_;
}

void ChainDriver::end_of_main_cycle() {
    p_.console_write(fmt::list("Done ", naccepted_, " transitions out of ", v_.mcmc_settings.mcmc_length));
    perturb();
    const float penalty = v_.run_options.schedule.layer_penalty;
    v_.simulation.layer_penalty_ref = 100.0f - static_cast<float>(v_.sample.nlay) * penalty;
    refresh_straggling(true);
    p_.log_write(fmt::list("change nprop etc", cycle_recorded_, penalty, v_.simulation.layer_penalty_ref,
                           naccepted_, v_.sample.nlay));
    x2_ = recompute();
    for (int g = 1; g <= ngeom_; ++g) v_.trial_state.chi_iongx(g) = v_.spectrum_set.chig(g);
    cycle_steps_ = 0;
    cycle_recorded_ = 0;
}

void ChainDriver::main_chain() {
    v_.fit_run.stop_move_gridls_prob = 0.001f;
    naccepted_ = 0;
    cycle_steps_ = 0;
    cycle_recorded_ = 0;
    idle_ = 0;
    const int per_part = std::max(hooks_.records_per_part, 1);
    const int n = v_.mcmc_settings.mcmc_length;
    while (true) {
        const int part = naccepted_ / per_part;
        if (naccepted_ % per_part == 0 && open_part_ != part) open_files(part);
        const bool recorded = step(false);
        run_.main_recorded = naccepted_;
        if (naccepted_ >= n) break;
        if (idle_step(recorded)) break;
        if (cycle_steps_ == len_.n_prop) end_of_main_cycle();
    }
}

namespace {

// The chain's means and deviations of the stoichiometries, sub-molecule fractions,
// densities and roughness parameters, kept across the restore of the fitted state.
struct ChainMeans {
    explicit ChainMeans(const Vlkcom& v)
        : mcm_comp(v.sample_submolecule.mcm_comp), mcs_comp(v.sample_submolecule.mcs_comp),
          mcm_subcomp(v.sample_submolecule.mcm_subcomp), mcs_subcomp(v.sample_submolecule.mcs_subcomp),
          mcm_moldens(v.sample_submolecule.mcm_moldens), mcs_moldens(v.sample_submolecule.mcs_moldens),
          mcmrough(v.sample_layer.mcmrough), mcsrough(v.sample_layer.mcsrough) {}
    void put_back(Vlkcom& v) const {
        SampleSubmolecule& ss = v.sample_submolecule;
        ss.mcm_comp = mcm_comp;
        ss.mcs_comp = mcs_comp;
        ss.mcm_subcomp = mcm_subcomp;
        ss.mcs_subcomp = mcs_subcomp;
        ss.mcm_moldens = mcm_moldens;
        ss.mcs_moldens = mcs_moldens;
        v.sample_layer.mcmrough = mcmrough;
        v.sample_layer.mcsrough = mcsrough;
    }
    FArray<float, 3> mcm_comp, mcs_comp;
    FArray<float, 2> mcm_subcomp, mcs_subcomp, mcm_moldens, mcs_moldens, mcmrough, mcsrough;
};

}  // namespace

void ChainDriver::finish() {
    close_files();
    ERFINAL(v_, run_.main_recorded);
    for (int g = 1; g <= ngeom_; ++g) v_.spectrum_set.chig(g) = v_.best_state.chig0x(g);
    // The means and deviations live in the sample's records beside the fitted quantities,
    // which the fitted state restores as a whole; they are the chain's, not the fit's.
    ChainMeans means(v_);
    REVERT_ABSMIN(v_);
    means.put_back(v_);
    refresh_straggling(false);
    v_.sample.mcmc_running = false;
}

ChainRun ChainDriver::run() {
    start();
    initial_perturbation();
    burn_in();
    if (!run_.gave_up) main_chain();
    finish();
    return run_;
}

// n with at least `digits` digits, zeros in front.
std::string zero_padded(int n, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", digits, n);
    return text;
}

}  // namespace

ChainLengths chain_lengths(int n, bool profile_search, bool stop_fitted, bool xnr_fitted) {
    ChainLengths c;
    int cycles0 = profile_search ? 22 : 15;
    int burn0 = 1000;
    if (stop_fitted) {
        burn0 = 2000;
        cycles0 = static_cast<int>(1.5f * static_cast<float>(cycles0));
    }
    if (xnr_fitted) {
        burn0 = 2 * burn0;
        cycles0 = static_cast<int>(1.5f * static_cast<float>(cycles0));
    }
    const int k = std::min(std::max(n / 1000, 2), 100);
    int n_prop = static_cast<int>(static_cast<float>(n) / static_cast<float>(k) + 1.0f);
    burn0 = std::max(burn0, n / 5);
    if (xnr_fitted) burn0 = std::max(burn0, n / 4);
    if (burn0 > n / 3) {
        c.n_burn_min = n / 3;
        c.n_burn_cycles = std::min(cycles0, (n / 3) / n_prop);
    } else {
        c.n_burn_min = burn0;
        c.n_burn_cycles = std::min(cycles0, static_cast<int>(1.01f * static_cast<float>(burn0 / n_prop)));
    }
    c.n_burn_cycles = std::max(c.n_burn_cycles, 2);
    // A cycle proposes at least once, or the chain would never move.
    c.n_prop = std::max(std::min(n_prop, c.n_burn_min / 2), 1);
    const float np = static_cast<float>(c.n_prop);
    c.stop_move_gridls_prob = (stop_fitted || xnr_fitted) ? std::min(0.01f, 1.0f / np) : std::min(0.002f, 0.5f / np);
    return c;
}

std::string chain_file_name(const Vlkcom& v, char family, int part) {
    std::string name = batch_prefix(v) + (part < 0 ? "burn" : "main") + family + I3_2_A2(v.isample);
    if (part >= 0) name += zero_padded(part, 2);
    return name + ".dat";
}

std::string xsec_sample_file_name(const Vlkcom& v, char letter, int count) {
    return batch_prefix(v) + letter + I3_2_A2(v.isample) + zero_padded(count, 5) + ".dat";
}

ChainRun NEWBAG_LATENT(Vlkcom& v, const ChainHooks& hooks) {
    ChainDriver driver(v, hooks);
    return driver.run();
}

}  // namespace vlk
