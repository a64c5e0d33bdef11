/*
 * Carries the Markov chain one step on: it moves a parameter group, simulates the spectra again,
 * and keeps or undoes the move. TRANSIT_LATENT wraps the caller's figure in a Sweep and calls its
 * group methods in turn; they propose moves and hand Sweep::test the matching SAVE and REVERT
 * calls. The decision falls in ACC_REJ, which simulates every spectrum, or in ACC_REJ_IONG, which
 * takes one spectrum and the later batch-linked ones. The order of the groups counts, since they
 * draw from one random generator and layer_count reads a flag that layers left in the previous
 * sweep.
 */
#include "bayes/sweep.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>

#include "bayes/group_snapshots.h"
#include "bayes/proposals.h"
#include "fit/snapshots.h"
#include "fit/transit.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

int spectra(const Vlkcom& v) { return v.sizing.ngeom(v.isample); }

void mark_all(Vlkcom& v) {
    for (int g = 1; g <= spectra(v); ++g) v.fit_flags.recalc(g) = true;
}

void mark_only(Vlkcom& v, int g) {
    for (int h = 1; h <= spectra(v); ++h) v.fit_flags.recalc(h) = h == g;
}

// The figure of spectrum g simulated again alone, into chi_iongx first.
void simulate_spectrum(Vlkcom& v, int g, float& x2_new, const SweepHooks& hooks) {
    v.trial_state.chi_iongx(g) = v.spectrum_set.chig(g);
    // With the other marks cleared the evaluation simulates this spectrum alone; mark_all then
    // sets them again, so that a later evaluation leaves none out.
    mark_only(v, g);
    x2_new = hooks.evaluate(v);
    mark_all(v);
}

bool has_batch_link(const Vlkcom& v, int h) {
    const BatchEntry& b = v.batch_entry;
    return b.link1(v.isample, h) != 0 || b.link2(v.isample, h) != 0 || b.link3(v.isample, h) != 0;
}

// Which test a group's move goes through.
enum class Test { kAll, kSpectrum };

// The sweep's state while it runs: the chain's figure and what it was handed.
class Sweep {
public:
    Sweep(Vlkcom& v, float& x2, const SweepHooks& hooks) : v_(v), x2_(x2), hooks_(hooks) {}

    // Tests the move just made (of spectrum `spectrum` when kind is kSpectrum); on acceptance
    // the chain's figure follows, the flags are set and `keep` stores the group, otherwise
    // `restore` brings it back. True when accepted.
    template <class Keep, class Restore>
    bool test(Test kind, bool* group_flag, Keep keep, Restore restore, std::string_view lead = {}, int spectrum = 0) {
        float x2_new = 0;
        bool accepted = false;
        if (kind == Test::kAll) ACC_REJ(v_, x2_, x2_new, accepted, hooks_, lead);
        else ACC_REJ_IONG(v_, spectrum, x2_, x2_new, accepted, hooks_);
        // x2_ refers to the caller's figure, so the next test already compares with the accepted
        // value; a rejection leaves it and the flags as they were.
        if (accepted) {
            x2_ = x2_new;
            v_.chain.sweep_acc_any = true;
            if (group_flag) *group_flag = true;
            keep();
        } else {
            restore();
        }
        return accepted;
    }

    void xsec_points();
    void stopping_coefficients();
    void layer_count();
    void molecules();
    void layers();
    void roughness();
    void experiment_parameters();
    void ms_polynomials();

private:
    // A layer-count move of the layers (join or split) tested with the layers' pair.
    bool test_layer_structure() {
        // Without a group flag an accepted layer move shows only in sweep_acc_any. Thickness and
        // amounts are stored and restored as a pair, so both describe the same stack of layers.
        return test(
            Test::kAll, nullptr,
            [this] {
                SAVE_THICK(v_);
                SAVE_MOLAMNT(v_);
            },
            [this] {
                REVERT_THICK(v_);
                REVERT_MOLAMNT(v_);
            });
    }

    Vlkcom& v_;
    float& x2_;
    const SweepHooks& hooks_;
};

// Blocks of w + 5 points (w = n / 50): fewer than 50 tests for any table. Point 1 stays.
void Sweep::xsec_points() {
    if (!v_.xsec_fit.xnr_fitted) return;
    const int n = v_.xsec_table.nxnr(v_.xsec_fit.xnr_fit_el, v_.xsec_fit.xnr_fit_geo);
    const int w = n / 50;
    const int blocks = (n - 1) / (w + 5) + 1;
    for (int k = 1; k <= blocks; ++k) {
        // For n = 120, w is 2 and the blocks start 7 points apart, 18 in all: 2..8, 8..14, 15..21
        // and so on to the single point 120. The first block is shifted to spare point 1, which is
        // why it shares point 8 with the second.
        const int lo = std::max(2, 1 + (k - 1) * (w + 5));
        const int hi = std::min(n, lo + w + 4);
        SL_SUB_YNR(v_, lo, hi);
        // A block in which no value moved is passed over, which saves a simulation of every
        // spectrum.
        if (!v_.chain.move_made) continue;
        test(Test::kAll, &v_.chain.sweep_acc_ynr, [&] { SAVE_YNR(v_, lo, hi); }, [&] { REVERT_YNR(v_, lo, hi); });
    }
}

void Sweep::stopping_coefficients() {
    if (!v_.stopping_fit.stop_fitted) return;
    mark_all(v_);
    std::string lead = "zbl ";
    for (int d = 1; d <= 8; ++d) {
        // Cuts the text back to "zbl " so that the numbers of earlier coefficients do not pile up
        // in the trace.
        lead.resize(4);
        lead += fmt::I(d, 2);
        SL_SUB_MCOEFF(v_, d);
        test(Test::kAll, &v_.chain.sweep_acc_mcoeff, [this] { SAVE_MCOEFF(v_); }, [this] { REVERT_MCOEFF(v_); },
             lead);
    }
}

void Sweep::layer_count() {
    const RunOptions& o = v_.run_options;
    if (o.fit_nlayers != 1 || (o.fit_thickness != 1 && o.fit_composition != 1)) return;
    if (R(v_) < 0.9f) {
        // The layers are stored before the move, so a rejection brings back the stack as it stood
        // just before it.
        SAVE_THICK(v_);
        SAVE_MOLAMNT(v_);
        TRANSIT_JOINSPLIT(v_);
        v_.chain.move_made = v_.fit_run.nlay_changed;
        if (v_.chain.move_made) test_layer_structure();
    }
    // The merge pass is twice as likely once the stack reaches half its limit: with a limit of 20,
    // 9 layers give 0.03 and 10 give 0.06.
    const float p = v_.sample.layer_limit / 2 > v_.sample.nlay ? 0.03f : 0.06f;
    if (R(v_) >= p) return;
    v_.platform->log_write(" merge layers as possible");
    int joins = 0;
    // Passes run from the last pair of layers down and are repeated until one accepts no join; two
    // layers are always left. Each join is tested by itself, so a rejected one does not undo those
    // accepted before it.
    for (bool again = true; again;) {
        again = false;
        for (int l = v_.sample.nlay - 1; l >= 1; --l) {
            if (v_.sample.nlay <= 2) break;
            SAVE_THICK(v_);
            SAVE_MOLAMNT(v_);
            TRANSIT_JOIN(v_, l);
            v_.chain.move_made = true;
            if (test_layer_structure()) {
                ++joins;
                again = true;
            }
        }
    }
    // layer_moves_accepted still holds the result of the previous sweep here, because layers()
    // runs later in the sweep and resets it there.
    if (joins > 0 && !v_.chain.layer_moves_accepted) {
        v_.platform->log_write(" recalculate thickness and composition transitions");
        if (hooks_.after_merge) hooks_.after_merge(v_);
    }
}

void Sweep::molecules() {
    const MoleculeFitList& fl = v_.molecule_fit_list;
    if (v_.run_options.fit_composition == 1) {
        for (int k = 1; k <= fl.nfitcomp; ++k) {
            // Two indices are in play: the proposal takes the list entry k, while SAVE and REVERT
            // take the molecule i it points to. The fraction and density loops below do the same.
            const int i = fl.fitcomp_mol(k);
            for (int j = 1; j <= v_.sample_molecule.nsubmol(i); ++j) {
                SL_SUB_MOLCOMP(v_, k, j);
                test(Test::kAll, nullptr, [&] { SAVE_MOLCOMP(v_, i, j); }, [&] { REVERT_MOLCOMP(v_, i, j); });
            }
        }
        for (int k = 1; k <= fl.nfitsub; ++k) {
            const int i = fl.fitsub_mol(k);
            SL_SUB_MOLSUBCOMP(v_, k);
            test(Test::kAll, nullptr, [&] { SAVE_MOLSUBCOMP(v_, i); }, [&] { REVERT_MOLSUBCOMP(v_, i); });
        }
    }
    if (v_.fit_flags.moldens_fit_on) {
        for (int k = 1; k <= fl.nfitdens; ++k) {
            const int i = fl.fitdens_mol(k);
            SL_SUB_MOLDENS(v_, k);
            test(Test::kAll, nullptr, [&] { SAVE_MOLDENS(v_, i); }, [&] { REVERT_MOLDENS(v_, i); });
        }
    }
}

void Sweep::layers() {
    if (v_.run_options.fit_thickness != 1 && v_.run_options.fit_composition != 1) return;
    v_.chain.layer_moves_accepted = false;
    mark_all(v_);
    for (int l = 1; l <= v_.sample.nlay; ++l) {
        SL_SUB_LAYER(v_, l, l);
        if (test_layer_structure()) v_.chain.layer_moves_accepted = true;
    }
}

void Sweep::roughness() {
    if (!v_.sample.roughness_on) return;
    mark_all(v_);
    SL_SUB_ROUGHPAR(v_);
    if (!v_.chain.move_made) return;
    test(Test::kAll, &v_.chain.sweep_acc_rough, [this] { SAVE_ROUGHPAR(v_); }, [this] { REVERT_ROUGHPAR(v_); });
}

void Sweep::experiment_parameters() {
    bool* flag = &v_.chain.sweep_acc_geo;
    const GeoParams& gp = v_.geo_params;
    for (int g = 1; g <= spectra(v_); ++g) {
        SL_SUB_PAR_IONG_1(v_, g);
        if (v_.chain.move_made)
            test(Test::kSpectrum, flag, [&] { SAVE_PAR_IONG_1(v_, g); }, [&] { REVERT_PAR_IONG_1(v_, g); }, {}, g);
    }
    for (int g = 1; g <= spectra(v_); ++g) {
        SL_SUB_PAR_IONG_2(v_, g);
        if (v_.chain.move_made)
            test(Test::kSpectrum, flag, [&] { SAVE_PAR_IONG_2(v_, g); }, [&] { REVERT_PAR_IONG_2(v_, g); }, {}, g);
    }
    for (int g = 1; g <= spectra(v_); ++g) {
        const int fitted = int{gp.fit_par(exp_slot::kGain, g)} + int{gp.fit_par(exp_slot::kOffset, g)} +
                           int{gp.fit_par(exp_slot::kBeamEnergy, g)};
        // A correlated move needs a second fitted parameter to follow the first: gain and beam
        // energy fitted give 1 + 0 + 1 = 2 and pass, gain alone does not.
        if (fitted < 2) continue;
        SL_SUB_PAR_IONG_CORR(v_, g);
        if (v_.chain.move_made)
            test(Test::kSpectrum, flag, [&] { SAVE_PAR_IONG_CORR(v_, g); }, [&] { REVERT_PAR_IONG_CORR(v_, g); }, {},
                 g);
    }
}

void Sweep::ms_polynomials() {
    SL_SUB_MSPOLY(v_);
    if (!v_.chain.move_made) return;
    mark_all(v_);
    test(Test::kAll, &v_.chain.sweep_acc_geo, [this] { SAVE_MSPOLY(v_); }, [this] { REVERT_MSPOLY(v_); });
}

// " accept lt" and the like, then each figure after a blank in 7 places with one decimal;
// built in place, as it is written at every test of the chain. A trace: to the sample's
// log, never to the console (a chain makes tens of thousands of tests).
void trace(Vlkcom& v, std::string_view lead, std::string_view what, float x2_old, float x2_new) {
    std::array<char, 96> line{};
    std::size_t n = 0;
    auto put = [&](std::string_view part) {
        // Each part is cut to the room left in the line, so a long lead shortens the trace instead
        // of writing past the array.
        const std::size_t k = std::min(part.size(), line.size() - n);
        std::copy_n(part.begin(), k, line.begin() + static_cast<std::ptrdiff_t>(n));
        n += k;
    };
    put(lead);
    put(what);
    put(" ");
    put(fmt::F_or_E(x2_old, 7, 1));
    put(" ");
    put(fmt::F_or_E(x2_new, 7, 1));
    v.platform->log_write(std::string_view(line.data(), n));
}

}  // namespace

float SweepHooks::evaluate(Vlkcom& v) const { return fom ? fom(v) : sample_figure_of_merit(v); }

bool metropolis_accepts(Vlkcom& v, float x2_old, float x2_new) {
    if (x2_new <= x2_old) return true;
    // Going from 10 to 12 passes with probability exp(-1), about 0.37. A figure that is not a
    // number fails both comparisons and is rejected. The deviate is drawn only on this path, so
    // the random sequence depends on earlier outcomes.
    return std::exp((x2_old - x2_new) * 0.5f) > R(v);
}

void ACC_REJ(Vlkcom& v, float x2_old, float& x2_new, bool& accepted, const SweepHooks& hooks,
             std::string_view lead) {
    // The old figures are copied before the evaluation, as a rejection takes them back from this
    // copy.
    v.trial_state.chi_iongx = v.spectrum_set.chig;
    mark_all(v);
    x2_new = hooks.evaluate(v);
    const bool better = x2_new <= x2_old;
    accepted = metropolis_accepts(v, x2_old, x2_new);
    trace(v, lead, better ? " accept lt" : accepted ? " accept gt" : " reject gt", x2_old, x2_new);
    if (!accepted) v.spectrum_set.chig = v.trial_state.chi_iongx;
}

void ACC_REJ_IONG(Vlkcom& v, int g, float x2_old, float& x2_new, bool& accepted, const SweepHooks& hooks) {
    simulate_spectrum(v, g, x2_new, hooks);
    // Each further simulation overwrites x2_new, so the rule is applied to the figure of the last
    // one.
    for (int h = g + 1; h <= spectra(v); ++h) {
        if (has_batch_link(v, h)) simulate_spectrum(v, h, x2_new, hooks);
    }
    accepted = metropolis_accepts(v, x2_old, x2_new);
    if (!accepted) v.spectrum_set.chig = v.trial_state.chi_iongx;
}

void TRANSIT_LATENT(Vlkcom& v, float& x2, const SweepHooks& hooks) {
    ChainState& c = v.chain;
    c.sweep_acc_geo = c.sweep_acc_rough = c.sweep_acc_mcoeff = c.sweep_acc_ynr = false;
    Sweep sweep(v, x2, hooks);
    sweep.xsec_points();
    sweep.stopping_coefficients();
    sweep.layer_count();
    sweep.molecules();
    sweep.layers();
    sweep.roughness();
    sweep.experiment_parameters();
    sweep.ms_polynomials();
    // The last test may have been a rejection, leaving simulated spectra of a discarded trial;
    // restoring the snapshot and evaluating it makes spectra and x2 belong to the accepted state.
    REVERT(v);
    mark_all(v);
    x2 = hooks.evaluate(v);
}

}  // namespace vlk
