#include "fit/gridls.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cmath>
#include <memory>
#include <vector>

#include "datamodel/simulation_notes.h"
#include "dscatt/double_scattering.h"
#include "elements/layer_limits.h"
#include "elements/molecule_density.h"
#include "fit/correction_limits.h"
#include "fit/experiment_limits.h"
#include "fit/line_search.h"
#include "fit/recalc.h"
#include "fit/snapshots.h"
#include "fit/structure_limits.h"
#include "fit/trial_replicas.h"
#include "input/structure_init.h"
#include "simulation/objective.h"
#include "spread/straggling.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

constexpr float kSmallestXsec = 1e-20f;

std::atomic<std::uint64_t> taken_ahead = 0;

int spectra(const Vlkcom& v) { return v.sizing.ngeom(v.isample); }

// ---- The lists.

void list_element_fractions(const Vlkcom& v, std::vector<FittedQuantity>& out) {
    const MoleculeFitList& fl = v.molecule_fit_list;
    for (int n = 1; n <= fl.nfitcomp; ++n) {
        const int m = fl.fitcomp_mol(n);
        for (int j = 1; j <= v.sample_molecule.nsubmol(m); ++j) {
            for (int k = 1; k <= fl.fitcomp_n(n, j); ++k) {
                out.push_back({FitKind::kElementFraction, m, j, fl.fitcomp_el(n, j, k)});
            }
        }
    }
}

void list_submolecule_fractions(const Vlkcom& v, std::vector<FittedQuantity>& out) {
    const MoleculeFitList& fl = v.molecule_fit_list;
    for (int n = 1; n <= fl.nfitsub; ++n) {
        for (int j = 1; j <= fl.fitsub_n(n); ++j) {
            out.push_back({FitKind::kSubmoleculeFraction, fl.fitsub_mol(n), fl.fitsub_sub(n, j)});
        }
    }
}

void list_layers(const Vlkcom& v, std::vector<FittedQuantity>& out) {
    const RunOptions& ro = v.run_options;
    for (int i = 1; i <= v.sample.nlay; ++i) {
        if (ro.fit_thickness == 1) out.push_back({FitKind::kThickness, i});
        if (ro.fit_composition != 1) continue;
        for (int j = 1; j <= v.sizing.nmols; ++j) out.push_back({FitKind::kConcentration, i, j});
    }
}

void list_formula(const Vlkcom& v, std::vector<FittedQuantity>& out) {
    const Sample& sa = v.sample;
    for (int n = 2; n <= sa.n_formula_vars; ++n) {
        if (sa.formula_fit(n - 1) == 1) out.push_back({FitKind::kFormulaParameter, n - 1});
    }
}

// The beam-energy offset of a resonance scan: every point of its excitation curve moves with
// it at once.
bool scan_offset(const Vlkcom& v, int k, int g) {
    return k == exp_slot::kBeamEnergy && v.geometry_setup.is_nrp(g);
}

void list_experiment_parameters(const Vlkcom& v, std::vector<FittedQuantity>& out) {
    for (int k = 1; k <= v.run_constants.npargeo; ++k) {
        for (int g = 1; g <= spectra(v); ++g) {
            if (v.geo_params.fit_par(k, g) && !scan_offset(v, k, g))
                out.push_back({FitKind::kExperimentParameter, k, g});
        }
    }
}

void list_scan_offsets(const Vlkcom& v, std::vector<FittedQuantity>& out) {
    for (int g = 1; g <= spectra(v); ++g) {
        if (v.geo_params.fit_par(exp_slot::kBeamEnergy, g) && scan_offset(v, exp_slot::kBeamEnergy, g))
            out.push_back({FitKind::kExperimentParameter, exp_slot::kBeamEnergy, g});
    }
}

void list_roughness(const Vlkcom& v, std::vector<FittedQuantity>& out) {
    const Sample& sa = v.sample;
    for (int r = 1; r <= 3; ++r) {
        if (sa.rough_code(r) != 1) continue;
        for (int i = 1; i <= sa.rough_slots(r); ++i) {
            if (v.sample_layer.roughpar_fit(r, i) == 1) out.push_back({FitKind::kRoughness, r, i});
        }
    }
}

void list_ms_coefficients(const Vlkcom& v, std::vector<FittedQuantity>& out) {
    const MsPoly& ms = v.ms_poly;
    for (int e = 1; e <= v.sizing.nels; ++e) {
        for (int g = 1; g <= spectra(v); ++g) {
            if (ms.ms_fit(e, g) != 1) continue;
            const int nk = ms.ms_mode(e, g) == 2 ? 4 : 3;
            for (int k = 1; k <= nk; ++k) out.push_back({FitKind::kMsCoefficient, e, k, g});
        }
    }
}

void list_sensitivities(const Vlkcom& v, std::vector<FittedQuantity>& out) {
    const XsecFit& xf = v.xsec_fit;
    for (int g = 1; g <= spectra(v); ++g) {
        if (!v.geometry_setup.is_sims(g)) continue;
        if (!v.geo_params.flag_function_data(g)) {
            const int el = v.geometry_setup.sims_el(g);
            for (int i = 1; i <= v.xsec_table.nxnr(el, g); ++i) {
                if (xf.change_sigma_function(g, i) == 1) out.push_back({FitKind::kSensitivityPoint, i, g});
            }
        } else {
            for (int q = 1; q <= 3; ++q) {
                if (xf.change_sigma_function(g, q) == 1) out.push_back({FitKind::kSensitivityParameter, q, g});
            }
        }
    }
}

bool any_ndp(const Vlkcom& v) {
    for (int g = 1; g <= spectra(v); ++g) {
        if (v.geometry_setup.is_ndp(g)) return true;
    }
    return false;
}

void list_ndp(const Vlkcom& v, std::vector<FittedQuantity>& out) {
    if (!any_ndp(v)) return;
    if (v.run_options.ndp_amp_fit == 1) out.push_back({FitKind::kNdpBackground, 1});
    if (v.run_options.ndp_slope_fit == 1) out.push_back({FitKind::kNdpBackground, 2});
}

void list_xsec_points(const Vlkcom& v, std::vector<FittedQuantity>& out) {
    const XsecFit& xf = v.xsec_fit;
    if (!xf.xnr_fitted || !v.fit_run.xnr_grid_on) return;
    const int el = xf.xnr_fit_el, geo = xf.xnr_fit_geo;
    for (int i = 1; i <= v.xsec_table.nxnr(el, geo); ++i) {
        const float e = v.xsec_table.xnr(i, el, geo);
        if (e < xf.xnr_fit_emin || e > xf.xnr_fit_emax || e > v.sample.max_beam_energy) continue;
        out.push_back({FitKind::kXsecPoint, i});
    }
}

void list_densities(const Vlkcom& v, std::vector<FittedQuantity>& out) {
    if (!v.fit_flags.moldens_fit_on) return;
    const MoleculeFitList& fl = v.molecule_fit_list;
    for (int n = 1; n <= fl.nfitdens; ++n) {
        for (int j = 1; j <= fl.fitdens_n(n); ++j) {
            out.push_back({FitKind::kDensity, fl.fitdens_mol(n), fl.fitdens_sub(n, j)});
        }
    }
}

// ---- The sweep.

auto no_clamp = [](float) {};

// The sweep's state: the figure of merit, the marks, the saved layer structure.
struct Sweep {
    Vlkcom& v;
    const FigureOfMerit& fom;
    float& x2;
    TrialReplicas* ahead = nullptr;  // the threads of the states evaluated beforehand
    long evaluations = 0;
    bool pure_layer = false;  // the layer being walked holds a molecule of concentration 1
    // The kind searched changes the model alone through its limits: its next states may be
    // evaluated beforehand.
    bool model_limits = false;

    float evaluate() {
        ++evaluations;
        return fom ? fom(v) : sample_figure_of_merit(v);
    }
    void mark_all() {
        for (int g = 1; g <= spectra(v); ++g) v.fit_flags.recalc(g) = true;
    }
    void clear_marks() {
        for (int g = 1; g <= spectra(v); ++g) v.fit_flags.recalc(g) = false;
    }
    // Spectrum g and the spectra linked to it.
    void mark(int g) {
        v.fit_flags.recalc(g) = true;
        CHECK_RECALC_IONG(v, g);
    }
    void mark_only(int g) {
        clear_marks();
        mark(g);
    }

    bool all_marked() const {
        for (int g = 1; g <= spectra(v); ++g) {
            if (!v.fit_flags.recalc(g)) return false;
        }
        return true;
    }

    template <class Clamp, class Reverse, class Restore>
    void search(float& p, float& inc, Clamp&& clamp, Reverse&& reverse, Restore&& restore) {
        if (ahead && model_limits && !fom && all_marked()) {
            search_ahead(p, inc, clamp, reverse, restore);
            return;
        }
        x2 = search_scalar(p, inc, [&] { return evaluate(); }, clamp, reverse, restore).x2;
    }

    // The search's likely states, drawn before it starts as it would reach them: the present
    // one, one increment on, then steps on from there (the figure kept falling) and steps the
    // other way (the first step rose). What the limits say meanwhile is not told (the search
    // tells it of the states it reaches). The state is left as it was; false when a limit
    // stopped the run (the search then reaches that state for real, or not).
    FittedModel start_{}, first_{};
    std::vector<FittedModel> forward_{}, backward_{};
    template <class Clamp, class Reverse>
    bool draw_search(float& p, float inc, int steps, Clamp& clamp, Reverse& reverse) {
        const std::shared_ptr<Platform> platform = v.platform;
        v.platform = std::make_shared<RecordingPlatform>();
        assign_model(start_, v.model());
        try {
            draw_states(p, inc, steps, clamp, reverse);
        } catch (...) {
            assign_model(v.model(), start_);
            v.platform = platform;
            return false;
        }
        v.platform = platform;
        return true;
    }
    template <class Clamp, class Reverse>
    void draw_states(float& p, float inc, int steps, Clamp& clamp, Reverse& reverse) {
        forward_.resize(static_cast<std::size_t>(steps));
        backward_.resize(static_cast<std::size_t>(steps));
        float before = p;
        p += inc;
        clamp(before);
        assign_model(first_, v.model());
        const auto step_on = [&](std::vector<FittedModel>& into, float d) {
            for (int n = 1; n <= steps; ++n) {
                if (n % 5 == 0) d *= 2;
                before = p;
                p += d;
                clamp(before);
                assign_model(into[static_cast<std::size_t>(n - 1)], v.model());
            }
        };
        step_on(forward_, inc);
        assign_model(v.model(), first_);
        before = p;
        p -= inc;
        reverse(before);
        step_on(backward_, -inc);
        assign_model(v.model(), start_);
    }

    // search_scalar, the states it likely reaches evaluated in the threads of `ahead`
    // beforehand: an evaluation in the stepping takes a thread's figure (and what the
    // evaluation had to say) when the model is the one drawn for it; the evaluations after
    // the stepping are the sweep's own, so the state ends with its own simulation.
    template <class Clamp, class Reverse, class Restore>
    void search_ahead(float& p, float& inc, Clamp& clamp, Reverse& reverse, Restore& restore) {
        TrialReplicas& r = *ahead;
        const SpectraInOneThread serial(v);
        r.run_batch(v, r.threads(), [&] {
            // A step each way for every two threads besides the start's and the first's.
            const int steps = std::max(std::min(r.threads() - 1, r.batch_capacity() - 2) / 2, 0);
            if (!draw_search(p, inc, steps, clamp, reverse)) {
                x2 = search_scalar(p, inc, [&] { return evaluate(); }, clamp, reverse, restore).x2;
                return;
            }
            // Handed over in the order the search most likely asks for them: the start, one
            // increment on, then a step each way by turns.
            std::vector<const FittedModel*> order{&start_, &first_};
            for (int n = 0; n < steps; ++n) {
                order.push_back(&backward_[static_cast<std::size_t>(n)]);
                order.push_back(&forward_[static_cast<std::size_t>(n)]);
            }
            for (std::size_t j = 0; j < order.size(); ++j) r.publish(static_cast<int>(j), *order[j]);
            int asked = 0;  // evaluations in the stepping so far
            const auto evaluate_ahead = [&](bool settled) -> float {
                if (settled) return evaluate();
                const int k = asked++;
                int candidates[2] = {-1, -1};
                if (k < 2) {
                    candidates[0] = k;
                } else if (k - 2 < steps) {
                    candidates[0] = 2 + 2 * (k - 2);
                    candidates[1] = candidates[0] + 1;
                }
                for (const int j : candidates) {
                    if (j < 0 || !(r.model(j) == v.model())) continue;
                    ++evaluations;
                    taken_ahead.fetch_add(1, std::memory_order_relaxed);
                    const float x = r.figure(j);
                    r.write_notes_of(j, v);
                    return x;
                }
                return evaluate();
            };
            x2 = search_scalar(p, inc, evaluate_ahead, clamp, reverse, restore).x2;
        });
    }

    // The whole layer structure, saved before each layer search and put back after a failed
    // one (LIMIT can change the number of layers meanwhile).
    int saved_nlay = 0;
    void save_layers() {
        saved_nlay = v.sample.nlay;
        for (int i = 1; i <= saved_nlay; ++i) {
            v.grid_search.thickg(i) = v.sample_layer.thick(i);
            for (int j = 1; j <= v.sizing.nmols; ++j) v.grid_search.atconcg(j, i) = v.sample_layer.atconc(j, i);
        }
    }
    void restore_layers() {
        v.sample.nlay = saved_nlay;
        for (int i = 1; i <= saved_nlay; ++i) {
            v.sample_layer.thick(i) = v.grid_search.thickg(i);
            for (int j = 1; j <= v.sizing.nmols; ++j) v.sample_layer.atconc(j, i) = v.grid_search.atconcg(j, i);
        }
    }
};

void search_element_fraction(Sweep& s, const FittedQuantity& q, bool first_of_group) {
    Vlkcom& v = s.v;
    SampleSubmolecule& sm = v.sample_submolecule;
    const int m = q.i, j = q.j;
    if (first_of_group) LIMIT(v);
    const int ne = sm.nelsubmol(m, j);
    for (int e = 1; e <= ne; ++e) v.grid_search.molcompg(m, j, e) = sm.molcomp(m, j, e);
    float& p = sm.molcomp(m, j, q.k);
    auto clamp = [&](float) {
        p = std::max(p, 0.0f);
        NORM_MOLCOMP(v, m, j);
    };
    s.search(p, v.grid_search.vmolcomp(m, j, q.k), clamp, clamp, [&](float) {
        for (int e = 1; e <= ne; ++e) sm.molcomp(m, j, e) = v.grid_search.molcompg(m, j, e);
    });
}

void search_submolecule_fraction(Sweep& s, const FittedQuantity& q) {
    Vlkcom& v = s.v;
    SampleSubmolecule& sm = v.sample_submolecule;
    const int m = q.i;
    const int ns = v.sample_molecule.nsubmol(m);
    LIMIT(v);
    for (int t = 1; t <= ns; ++t) v.grid_search.molsubcompg(m, t) = sm.molsubcomp(m, t);
    float& p = sm.molsubcomp(m, q.j);
    auto clamp = [&](float) {
        p = std::max(p, 0.0f);
        NORM_MOLSUBCOMP(v, m);
    };
    s.search(p, v.grid_search.vmolsubcomp(m, q.j), clamp, clamp, [&](float) {
        for (int t = 1; t <= ns; ++t) sm.molsubcomp(m, t) = v.grid_search.molsubcompg(m, t);
    });
}

void search_thickness(Sweep& s, int i) {
    Vlkcom& v = s.v;
    LIMIT(v);
    s.save_layers();
    float& p = v.sample_layer.thick(i);
    s.search(
        p, v.grid_search.vthick(i), [&](float) { LIMIT(v); },
        [&](float) { p = std::max(p, v.sample.thick_min); },
        [&](float) {
            s.restore_layers();
            LIMIT(v);
        });
}

// The step that takes molecule j off 0 in layer i: a tenth of its largest concentration in
// the layers where it is mixed with others (the scale at which the fit moves it; a dopant is
// tried at a dopant's scale, not at the layer's). 0 when it is mixed nowhere (a molecule the
// profile holds at 0 or in layers of its own stays so), or when LIMIT would put it back.
float step_off_zero(const Vlkcom& v, int j, int i) {
    const SampleLayer& sl = v.sample_layer;
    float largest = 0;
    for (int k = 1; k <= v.sample.nlay; ++k) {
        const float c = sl.atconc(j, k);
        if (c > 0 && c < 1) largest = std::max(largest, c);
    }
    if (largest == 0 || !molecule_may_enter(v, j, i)) return 0;
    return largest / 10;
}

void search_concentration(Sweep& s, int i, int j) {
    Vlkcom& v = s.v;
    if (j == 1) {
        s.pure_layer = false;
        for (int m = 1; m <= v.sizing.nmols; ++m) s.pure_layer = s.pure_layer || v.sample_layer.atconc(m, i) == 1.0f;
    }
    // A layer of one molecule: its steps (a tenth of each value) cannot move it, and it is
    // searched only for the molecules at 0 that are mixed elsewhere and may enter it (a
    // layer that a concentration's search left at 0, say). The molecule at 1 is not searched:
    // any step of it alone comes back to 1 when the layer is renormalised.
    float& p = v.sample_layer.atconc(j, i);
    if (s.pure_layer && (p == 1.0f || (p == 0.0f && step_off_zero(v, j, i) == 0))) return;
    LIMIT2(v, j, i);
    LIMIT(v);
    s.save_layers();
    // A concentration at 0 whose step is 0 would stay at 0 for good.
    float& inc = v.grid_search.vamnt(j, i);
    if (p == 0.0f && inc == 0.0f) inc = step_off_zero(v, j, i);
    auto clamp = [&](float) {
        LIMIT2(v, j, i);
        LIMIT(v);
    };
    s.search(p, inc, clamp, no_clamp, [&](float) {
        s.restore_layers();
        LIMIT2(v, j, i);
        LIMIT(v);
    });
}

void search_experiment_parameter(Sweep& s, int k, int g) {
    Vlkcom& v = s.v;
    s.mark_only(g);
    float& p = v.geo_params.exp_par(k, g);
    // A general geometry's exit angle may move along with its scattering or incidence angle:
    // it is put back with them.
    float& exit = v.geo_params.exp_par(exp_slot::kExitAngle, g);
    const float saved = p, saved_exit = exit;
    auto clamp = [&](float before) {
        move_exit_angle_along(v, v, k, g, before, v);
        LIMIT3(v, before, k, g);
    };
    s.search(p, v.grid_search.vpar(k, g), clamp, clamp, [&](float) {
        // The stored widths and depth tables follow the value in place when the old one is
        // restored: the restore passes that value as the old one (for the detector
        // resolution, slots 10 and 11, the only slots that read it).
        const float current = p;
        p = saved;
        exit = saved_exit;
        LIMIT3(v, current, k, g);
    });
}

void search_ms_coefficient(Sweep& s, int e, int k, int g) {
    Vlkcom& v = s.v;
    MsPoly& ms = v.ms_poly;
    s.mark_only(g);
    float saved[4];
    for (int c = 1; c <= 4; ++c) saved[c - 1] = ms.mspoly(e, c, g);
    s.search(ms.mspoly(e, k, g), ms.vms(e, k, g), [&](float) { LIMITMS(v, e, g); }, no_clamp, [&](float) {
        for (int c = 1; c <= 4; ++c) ms.mspoly(e, c, g) = saved[c - 1];
        LIMITMS(v, e, g);
    });
}

void search_sensitivity_point(Sweep& s, int i, int g) {
    Vlkcom& v = s.v;
    s.mark_only(g);
    const int el = v.geometry_setup.sims_el(g);
    float& p = v.fitted_tables.ynr_sens(i, g);
    const float saved = p;
    s.search(p, v.grid_search.dynr(i, g), [&](float) { LIMIT_SIGMA_DATA(v, i, el, g); }, no_clamp, [&](float) {
        p = saved;
        LIMIT_SIGMA_DATA(v, i, el, g);
    });
}

void search_sensitivity_parameter(Sweep& s, int q, int g) {
    Vlkcom& v = s.v;
    GeoParams& gp = v.geo_params;
    s.mark_only(g);
    float saved[3];
    for (int t = 1; t <= 3; ++t) saved[t - 1] = gp.vals_sigma_function(g, t, 1);
    s.search(gp.vals_sigma_function(g, q, 1), gp.v_sigma_function(g, q), [&](float) { LIMIT_SIGMA_FUNCTION(v, g); },
             no_clamp, [&](float) {
                 for (int t = 1; t <= 3; ++t) gp.vals_sigma_function(g, t, 1) = saved[t - 1];
                 LIMIT_SIGMA_FUNCTION(v, g);
             });
}

void search_ndp_background(Sweep& s, int q) {
    GeoParams& gs = s.v.geo_params;
    const float saved[2] = {gs.ndp_amp, gs.ndp_slope};
    s.search(q == 1 ? gs.ndp_amp : gs.ndp_slope, s.v.grid_search.vndpback(q), no_clamp, no_clamp, [&](float) {
        gs.ndp_amp = saved[0];
        gs.ndp_slope = saved[1];
    });
}

// In the stopping-fit mode the measured stopping values are recomputed instead of the
// stopping tables.
void search_stopping_coefficient(Sweep& s, int k) {
    Vlkcom& v = s.v;
    const bool fitsc = v.stopping_fit.fitsc_mode;
    auto recompute = [&] {
        if (fitsc) {
            RECALC_FITSC(v);
        } else {
            RECALC_STOP(v, v.stopping_fit.stop_fit_index);
        }
    };
    float& p = v.fitted_tables.mcoeff_fit(k);
    const float saved = p;
    s.search(
        p, v.grid_search.dmcoeff(k),
        [&](float) {
            p = std::abs(p);
            recompute();
        },
        [&](float) { p = std::abs(p); },
        [&](float) {
            p = saved;
            recompute();
        });
}

// A point of the fitted cross section: the spectra whose beam reaches the point's
// neighbourhood are simulated again.
void search_xsec_point(Sweep& s, int i) {
    Vlkcom& v = s.v;
    const XsecFit& xf = v.xsec_fit;
    s.clear_marks();
    const float reach = v.xsec_table.xnr(std::max(i - 1, 2), xf.xnr_fit_el, xf.xnr_fit_geo);
    for (int g = 1; g <= spectra(v); ++g) {
        if (v.geo_params.exp_par(exp_slot::kBeamEnergy, g) >= reach) s.mark(g);
    }
    float& p = v.fitted_tables.ynr_fit(i);
    const float saved = p;
    s.search(
        p, v.grid_search.dynr(i, xf.xnr_fit_geo),
        [&](float) {
            p = std::max(p, kSmallestXsec);
            RECALC_NONRUTCS(v);
        },
        [&](float) { p = std::max(p, kSmallestXsec); },
        [&](float) {
            p = saved;
            RECALC_NONRUTCS(v);
        });
}

void search_density(Sweep& s, int m, int sub) {
    Vlkcom& v = s.v;
    LIMIT(v);
    v.grid_search.moldensg(m, sub) = v.sample_submolecule.moldens(m, sub);
    float& p = v.sample_submolecule.moldens(m, sub);
    auto clamp = [&](float) {
        p = std::max(p, 0.0f);
        NORM_MOLDENS(v, m, sub);
    };
    s.search(p, v.grid_search.vmoldens(m, sub), clamp, clamp, [&](float) { p = v.grid_search.moldensg(m, sub); });
}

// The kinds whose limits change the model alone: the experiment parameters rebuild tables of
// the set-up's spectra, the fitted stopping, cross-section and sensitivity points theirs.
bool limits_change_model_alone(FitKind kind) {
    switch (kind) {
    case FitKind::kExperimentParameter:
    case FitKind::kSensitivityPoint:
    case FitKind::kSensitivityParameter:
    case FitKind::kStoppingCoefficient:
    case FitKind::kXsecPoint: return false;
    default: return true;
    }
}

void search_one(Sweep& s, const FittedQuantity& q, const FittedQuantity* previous) {
    Vlkcom& v = s.v;
    s.model_limits = limits_change_model_alone(q.kind);
    switch (q.kind) {
    case FitKind::kElementFraction:
        // LIMIT once per sub-molecule of a fit-list entry.
        search_element_fraction(s, q, !previous || previous->i != q.i || previous->j != q.j);
        break;
    case FitKind::kSubmoleculeFraction: search_submolecule_fraction(s, q); break;
    case FitKind::kThickness:
        if (q.i <= v.sample.nlay) search_thickness(s, q.i);  // a merge can leave fewer layers
        break;
    case FitKind::kConcentration:
        if (q.i <= v.sample.nlay) search_concentration(s, q.i, q.j);
        break;
    case FitKind::kFormulaParameter: {
        float& p = v.sample.formula_par(q.i, 1);
        const float saved = p;
        s.search(p, v.fit_run.vformula[static_cast<std::size_t>(q.i)], [&](float) { LIMIT4(v, q.i); }, no_clamp,
                 [&](float) { p = saved; });
        break;
    }
    case FitKind::kExperimentParameter: search_experiment_parameter(s, q.i, q.j); break;
    case FitKind::kRoughness: {
        float& p = v.sample_layer.roughpar(q.i, q.j);
        const float saved = p;
        s.search(p, v.grid_search.vrough(q.i, q.j), [&](float) { LIMITROUGH(v, q.i, q.j); }, no_clamp, [&](float) {
            p = saved;
            LIMITROUGH(v, q.i, q.j);
        });
        break;
    }
    case FitKind::kMsCoefficient: search_ms_coefficient(s, q.i, q.j, q.k); break;
    case FitKind::kSensitivityPoint: search_sensitivity_point(s, q.i, q.j); break;
    case FitKind::kSensitivityParameter: search_sensitivity_parameter(s, q.i, q.j); break;
    case FitKind::kNdpBackground: search_ndp_background(s, q.i); break;
    case FitKind::kStoppingCoefficient: search_stopping_coefficient(s, q.i); break;
    case FitKind::kXsecPoint: search_xsec_point(s, q.i); break;
    case FitKind::kDensity: search_density(s, q.i, q.j); break;
    }
}

void walk_list(Sweep& s, const std::vector<FittedQuantity>& list) {
    const FittedQuantity* previous = nullptr;
    for (const FittedQuantity& q : list) {
        search_one(s, q, previous);
        previous = &q;
    }
}

void walk(Sweep& s, FitKind kind) { walk_list(s, fitted_quantities(s.v, kind)); }

// The beam-energy offsets of resonance scans, searched before the sample in every sweep. The
// offset shifts the whole excitation curve, while the sample can take up only the part of
// it that the surface edge and the first interfaces show: searched after them, the top
// layer's thickness and composition have already bent to the offset, and the search then
// crawls back along the valley of offset against top layer with increments that shrink at
// every sweep, until the relative stop ends it short of the offset. (A scan averaged by 2,
// 8 keV a point against a 3 keV beam spread, sees its surface edge in a single point, which
// the top layer moves as well as the offset does: from 3 keV off it stopped at 2.2 keV.)
void walk_scan_offsets(Sweep& s) {
    std::vector<FittedQuantity> list;
    list_scan_offsets(s.v, list);
    if (list.empty()) return;
    walk_list(s, list);
    s.mark_all();
}

// After the layer searches the straggling tables follow the new structure.
void refresh_straggling(Sweep& s) {
    Vlkcom& v = s.v;
    bool any = false;
    for (int g = 1; g <= spectra(v); ++g) {
        if (v.geometry_setup.is_pixe(g)) continue;
        if (v.spread_setup.stragg_state(g) != StragglingState::kStraggling) continue;
        STRAGGLING(v, g);
        any = true;
    }
    if (!any) return;
    if (s.ahead) s.ahead->take_chain_state();
    s.x2 = s.evaluate();
}

// Before the roughness: the straggling of spectra whose beam energy, angles or resolution
// are fitted, and layer roughness over every present layer.
void prepare_roughness(Vlkcom& v, TrialReplicas* ahead) {
    for (int g = 1; g <= spectra(v); ++g) {
        if (v.geometry_setup.is_pixe(g)) continue;
        bool moved = false;
        for (int k = exp_slot::kBeamEnergy; k <= exp_slot::kFwhm; ++k) moved = moved || v.geo_params.fit_par(k, g);
        if (!moved) continue;
        STRAGGLING(v, g);
        if (ahead) ahead->take_chain_state();
    }
    if (v.sample.rough_code(1) == 1) v.sample.rough_slots(1) = v.sample.nlay;
}

}  // namespace

std::vector<FittedQuantity> fitted_quantities(const Vlkcom& v, FitKind kind) {
    std::vector<FittedQuantity> out;
    switch (kind) {
    case FitKind::kElementFraction: list_element_fractions(v, out); break;
    case FitKind::kSubmoleculeFraction: list_submolecule_fractions(v, out); break;
    case FitKind::kThickness:
    case FitKind::kConcentration: list_layers(v, out); break;
    case FitKind::kFormulaParameter:
        if (v.sizing.flag_formula) list_formula(v, out);
        break;
    case FitKind::kExperimentParameter: list_experiment_parameters(v, out); break;
    case FitKind::kRoughness:
        if (v.sample.roughness_on) list_roughness(v, out);
        break;
    case FitKind::kMsCoefficient: list_ms_coefficients(v, out); break;
    case FitKind::kSensitivityPoint:
    case FitKind::kSensitivityParameter: list_sensitivities(v, out); break;
    case FitKind::kNdpBackground: list_ndp(v, out); break;
    case FitKind::kStoppingCoefficient:
        if (v.stopping_fit.stop_fitted || v.stopping_fit.fitsc_mode) {
            for (int k = 1; k <= 8; ++k) out.push_back({FitKind::kStoppingCoefficient, k});
        }
        break;
    case FitKind::kXsecPoint: list_xsec_points(v, out); break;
    case FitKind::kDensity: list_densities(v, out); break;
    }
    return out;
}

std::uint64_t grid_figures_taken_ahead() { return taken_ahead.load(std::memory_order_relaxed); }

float sample_figure_keeping_notes(Vlkcom& v) {
    float x2 = 0;
    if (v.stopping_fit.fitsc_mode) {
        RECALC_FITSC(v);
        X2_FITSC(v, x2);
    } else {
        NXRIDODA(v, x2);
    }
    return x2;
}

bool renew_double_scattering_backgrounds(Vlkcom& v, DsFloor floor) {
    bool renewed = false;
    for (int g = 1; g <= spectra(v); ++g) {
        if (v.geometry_setup.is_pixe(g) || !v.ds_setup.ds_on(g)) continue;
        MOLLAYERM(v);
        refresh_double_scattering(v, g, floor);
        write_notes(*v.platform, v.simulation.notes);
        renewed = true;
    }
    return renewed;
}

float sample_figure_of_merit(Vlkcom& v) {
    const float x2 = sample_figure_keeping_notes(v);
    // What the simulation had to say goes out after every evaluation.
    write_notes(*v.platform, v.simulation.notes);
    return x2;
}

void GRIDLS(Vlkcom& v, float& x2, const FigureOfMerit& fom, long* evaluations, TrialReplicas* ahead) {
    Sweep s{v, fom, x2, ahead};
    // The tables the threads read may have been renewed since they last evaluated.
    if (ahead) ahead->take_chain_state();
    s.mark_all();
    if (v.stopping_fit.fitsc_mode) {
        walk(s, FitKind::kStoppingCoefficient);
    } else {
        const RunOptions& ro = v.run_options;
        walk_scan_offsets(s);
        if (ro.fit_composition == 1) {
            walk(s, FitKind::kElementFraction);
            walk(s, FitKind::kSubmoleculeFraction);
        }
        if (ro.fit_thickness == 1 || ro.fit_composition == 1) {
            walk(s, FitKind::kThickness);
            s.mark_all();
            refresh_straggling(s);
        }
        if (v.sizing.flag_formula) MAX_FORMUL(v);
        walk(s, FitKind::kFormulaParameter);
        walk(s, FitKind::kExperimentParameter);
        s.mark_all();
        if (v.sample.roughness_on) prepare_roughness(v, ahead);
        walk(s, FitKind::kRoughness);
        walk(s, FitKind::kMsCoefficient);
        s.mark_all();
        walk(s, FitKind::kSensitivityPoint);
        s.mark_all();
        walk(s, FitKind::kNdpBackground);
        if (v.stopping_fit.stop_fitted) walk(s, FitKind::kStoppingCoefficient);
        if (v.xsec_fit.xnr_fitted && v.fit_run.xnr_grid_on) {
            v.platform->log_write(fmt::list("gridls gridls_mcmc_xnr", v.xsec_fit.xnr_fitted, v.fit_run.xnr_grid_on));
            walk(s, FitKind::kXsecPoint);
        }
        for (int g = 1; g <= spectra(v); ++g) v.best_state.chig0x(g) = v.spectrum_set.chig(g);
        s.mark_all();
        walk(s, FitKind::kDensity);
    }
    s.mark_all();
    if (evaluations) *evaluations += s.evaluations;
}

}  // namespace vlk
