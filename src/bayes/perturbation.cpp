// The perturbation pass: the latent moves of every fitted group of the sample, in a fixed
// order. Before the burn-in the pass runs with latent_apply and perturbl_check, shifts each
// group by its least-squares displacements and keeps a group only when the figure of merit
// did not get worse; at the end of every chain cycle it runs with both off and renews the
// step lengths only.
#include <cmath>
#include <string_view>

#include "bayes/perturbation.h"
#include "bayes/perturb_comp.h"
#include "fit/snapshots.h"
#include "simulation/objective.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

// The figures of a group's check: a trace, kept in the sample's log.
void trace(Vlkcom& v, std::string_view line) { v.platform->log_write(line); }

// A disagreement worth a reader's eye: to the console, then to the sample's log.
void console_and_log(Vlkcom& v, std::string_view line) {
    v.platform->console_write(line);
    v.platform->log_write(line);
}

// The figure of merit of the model as it stands, every spectrum simulated again.
float fresh_figure(Vlkcom& v) {
    v.fit_flags.recalc.fill(true);
    float x2 = 0;
    NXRIDODA(v, x2);
    return x2;
}

// The check after a group: the group stays (and becomes the snapshot) when the figure did
// not rise, otherwise the state before it comes back. A figure that is not a number never
// passes.
void judge_group(Vlkcom& v, std::string_view label, float& x2cur) {
    if (!v.latent.perturbl_check) return;
    const float x2new = fresh_figure(v);
    trace(v, fmt::list(label, x2cur, x2new));
    if (x2cur >= x2new) {
        SAVE(v);
        x2cur = x2new;
    } else {
        REVERT(v);
    }
}

}  // namespace

void CALL_PERTURBL(Vlkcom& v, float x2, const PerturbHooks& hooks) {
    SAVE(v);
    float x2cur = x2;
    const RunOptions& ro = v.run_options;
    const MoleculeFitList& fl = v.molecule_fit_list;

    if (v.xsec_fit.xnr_fitted) {
        PERTURBL_SIGMA(v, x2cur);
        if (v.latent.perturbl_check) {
            // The cross-section move keeps or undoes each point itself; its figure is
            // compared with a fresh one, which the pass goes on from.
            const float x2new = fresh_figure(v);
            trace(v, fmt::list("  perturbl_sigma      X2 ", x2, x2new));
            if (x2cur != x2new || std::isnan(x2cur) || std::isnan(x2new)) {
                console_and_log(v, fmt::list("not right!"));
                x2cur = x2new;
            }
        }
    }
    if (v.stopping_fit.stop_fitted) {
        PERTURBL_STOP(v);
        judge_group(v, "  perturbl_stop      X2 ", x2cur);
    }
    if (ro.fit_thickness == 1) {
        PERTURBL_THICKNESS(v);
        judge_group(v, "  perturbl_thickness X2 ", x2cur);
    }
    if (ro.fit_composition == 1) {
        if (hooks.comp) hooks.comp(v);
        else PERTURBL_COMP(v);
        trace(v, fmt::list("save_sl_ta"));
        judge_group(v, "  perturbl_comp      X2 ", x2cur);
    }
    if (ro.fit_composition == 1 && fl.nfitcomp > 0) {
        PERTURBL_MOLCOMP(v);
        judge_group(v, "  perturbl_molcomp      X2 ", x2cur);
    }
    if (ro.fit_composition == 1 && fl.nfitsub > 0) {
        PERTURBL_MOLSUBCOMP(v);
        judge_group(v, "  perturbl_molsubcomp      X2 ", x2cur);
    }
    if (v.fit_flags.moldens_fit_on) {
        PERTURBL_MOLDENS(v);
        judge_group(v, "  perturbl_moldens      X2 ", x2cur);
    }
    if (v.sample.roughness_on) {
        PERTURBL_ROUGH(v);
        judge_group(v, "  perturbl_rough     X2 ", x2cur);
    }
    PERTURBL_PAR(v);
    judge_group(v, "  perturbl_par       X2 ", x2cur);
    PERTURBL_MSPOLY(v);
    judge_group(v, "  perturbl_mspoly    X2 ", x2cur);
    PERTURBL_CHARGE(v);
    judge_group(v, "  perturbl_charge    X2 ", x2cur);
}

}  // namespace vlk
