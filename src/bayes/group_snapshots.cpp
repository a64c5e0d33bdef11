/*
 * Lets the chain undo a step on one parameter group by copying just that group between the live
 * model and one shared snapshot, v.trial_state. The save half copies live values into it; the
 * revert half copies them back and, for cross-section points, stopping coefficients and spectrum
 * slots, also calls the routines that recalculate or limit. Figures of merit travel with the
 * values, so that chig matches the restored parameters again. Both halves take their ranges from
 * live settings such as the fit flags and isample, so these must not change between a save and its
 * revert. The layer count is read back from the snapshot instead.
 */
#include "bayes/group_snapshots.h"

#include <algorithm>

#include "fit/experiment_limits.h"
#include "fit/recalc.h"
#include "physics/channels.h"

namespace vlk {

namespace {

// Number of spectra of the current sample; every loop over spectra here ends at it.
int spectra(const Vlkcom& v) { return v.sizing.ngeom(v.isample); }

// The figures of merit of spectra first..last into the snapshot, or back.
void keep_figures(Vlkcom& v, int first, int last) {
    for (int g = first; g <= last; ++g) v.trial_state.chi_iongx(g) = v.spectrum_set.chig(g);
}
void restore_figures(Vlkcom& v, int first, int last) {
    for (int g = first; g <= last; ++g) v.spectrum_set.chig(g) = v.trial_state.chi_iongx(g);
}
void keep_all_figures(Vlkcom& v) { keep_figures(v, 1, spectra(v)); }
void restore_all_figures(Vlkcom& v) { restore_figures(v, 1, spectra(v)); }

// The densities of molecule i, from the live model into the snapshot (`keep`) or back.
void copy_densities(Vlkcom& v, int i, bool keep) {
    // Both directions share one loop, so a save and a revert cover the same sub-molecules as long
    // as nsubmol(i) stays the same.
    FArray<float, 2>& live = v.sample_submolecule.moldens;
    FArray<float, 2>& kept = v.trial_state.model.sample_submolecule.moldens;
    for (int j = 1; j <= v.sample_molecule.nsubmol(i); ++j) {
        if (keep) kept(i, j) = live(i, j);
        else live(i, j) = kept(i, j);
    }
}

// A slot restored from the snapshot and sent through LIMIT3 with `oldval`.
void restore_slot(Vlkcom& v, int k, int h, float oldval) {
    // The rejected value is overwritten before LIMIT3 runs, so the caller has to pass it as oldval
    // if LIMIT3 is to know it.
    v.geo_params.exp_par(k, h) = v.trial_state.model.geo_params.exp_par(k, h);
    LIMIT3(v, oldval, k, h);
}

// Spectra whose multiple-scattering polynomials are fitted: every one but PIXE.
template <class Each>
void for_fitted_mspoly(Vlkcom& v, Each each) {
    for (int g = 1; g <= spectra(v); ++g) {
        if (v.geometry_setup.is_pixe(g)) continue;
        for (int e = 1; e <= v.sizing.nels; ++e) {
            if (v.ms_poly.ms_fit(e, g) == 1) each(e, g);
        }
    }
}

// Tests the fit flags only; the callers exclude PIXE themselves.
bool spectrum_has_fitted_mspoly(const Vlkcom& v, int g) {
    for (int e = 1; e <= v.sizing.nels; ++e) {
        if (v.ms_poly.ms_fit(e, g) == 1) return true;
    }
    return false;
}

}  // namespace

void SAVE_YNR(Vlkcom& v, int lo, int hi) {
    const int n = v.xsec_table.nxnr(v.xsec_fit.xnr_fit_el, v.xsec_fit.xnr_fit_geo);
    FArray<float, 1>& kept = v.trial_state.model.fitted_tables.ynr_fit;
    // lo and hi count positions in innr, not table points, and hi may run past the table: with lo
    // = 3, hi = 7 and n = 5, positions 3, 4 and 5 are copied.
    for (int i = lo; i <= std::min(hi, n); ++i) {
        const int p = v.xsec_fit.innr(i);
        kept(p) = v.fitted_tables.ynr_fit(p);
    }
    keep_all_figures(v);
}

void REVERT_YNR(Vlkcom& v, int lo, int hi) {
    const int n = v.xsec_table.nxnr(v.xsec_fit.xnr_fit_el, v.xsec_fit.xnr_fit_geo);
    const FArray<float, 1>& kept = v.trial_state.model.fitted_tables.ynr_fit;
    for (int i = lo; i <= std::min(hi, n); ++i) {
        const int p = v.xsec_fit.innr(i);
        v.fitted_tables.ynr_fit(p) = kept(p);
    }
    restore_all_figures(v);
    // Has to come after the loop, since the tables must be rebuilt from the kept points and not
    // from the rejected ones.
    RECALC_NONRUTCS(v);
}

void SAVE_MCOEFF(Vlkcom& v) {
    for (int d = 1; d <= 8; ++d) v.trial_state.model.fitted_tables.mcoeff_fit(d) = v.fitted_tables.mcoeff_fit(d);
    keep_all_figures(v);
}

void REVERT_MCOEFF(Vlkcom& v) {
    for (int d = 1; d <= 8; ++d) v.fitted_tables.mcoeff_fit(d) = v.trial_state.model.fitted_tables.mcoeff_fit(d);
    restore_all_figures(v);
    // Runs once all eight coefficients are back; called earlier it would work on a mix of kept and
    // rejected ones.
    RECALC_STOP(v, v.stopping_fit.stop_fit_index);
}

void SAVE_MOLCOMP(Vlkcom& v, int i, int j) {
    FArray<float, 3>& kept = v.trial_state.model.sample_submolecule.molcomp;
    for (int e = 1; e <= v.sample_submolecule.nelsubmol(i, j); ++e) kept(i, j, e) = v.sample_submolecule.molcomp(i, j, e);
    copy_densities(v, i, true);
    keep_all_figures(v);
}

void REVERT_MOLCOMP(Vlkcom& v, int i, int j) {
    const FArray<float, 3>& kept = v.trial_state.model.sample_submolecule.molcomp;
    for (int e = 1; e <= v.sample_submolecule.nelsubmol(i, j); ++e) v.sample_submolecule.molcomp(i, j, e) = kept(i, j, e);
    // The densities are copied back rather than derived again from the restored stoichiometries,
    // so they return exactly as they were saved.
    copy_densities(v, i, false);
    restore_all_figures(v);
}

void SAVE_MOLSUBCOMP(Vlkcom& v, int i) {
    FArray<float, 2>& kept = v.trial_state.model.sample_submolecule.molsubcomp;
    // Fractions are kept for the whole molecule, not for a single sub-molecule as in SAVE_MOLCOMP.
    for (int j = 1; j <= v.sample_molecule.nsubmol(i); ++j) kept(i, j) = v.sample_submolecule.molsubcomp(i, j);
    copy_densities(v, i, true);
    keep_all_figures(v);
}

void REVERT_MOLSUBCOMP(Vlkcom& v, int i) {
    const FArray<float, 2>& kept = v.trial_state.model.sample_submolecule.molsubcomp;
    for (int j = 1; j <= v.sample_molecule.nsubmol(i); ++j) v.sample_submolecule.molsubcomp(i, j) = kept(i, j);
    copy_densities(v, i, false);
    restore_all_figures(v);
}

void SAVE_MOLDENS(Vlkcom& v, int i) {
    copy_densities(v, i, true);
    keep_all_figures(v);
}

void REVERT_MOLDENS(Vlkcom& v, int i) {
    copy_densities(v, i, false);
    restore_all_figures(v);
}

void SAVE_THICK(Vlkcom& v) {
    FittedModel& kept = v.trial_state.model;
    const int nlay = v.sample.nlay;
    // The thickness, concentration and roughness groups share this one kept count. After a change
    // of nlay, a save of one group refreshes the count but only its own layer rows.
    kept.sample.nlay = nlay;
    McmcSteps& st = v.mcmc_steps;
    // Starts at 0 because the entry before the first layer is kept too; the concentrations start
    // at layer 1.
    for (int l = 0; l <= nlay; ++l) {
        kept.sample_layer.thick(l) = v.sample_layer.thick(l);
        kept.sample_layer.thick_int(l) = v.sample_layer.thick_int(l);
        st.sl_thickr(l) = st.sl_thick(l);
    }
    keep_all_figures(v);
}

void REVERT_THICK(Vlkcom& v) {
    const FittedModel& kept = v.trial_state.model;
    // The kept count sets the loop as well as the model: if a move went from 4 layers to 5, the
    // revert sets nlay to 4 and copies entries 0 to 4, leaving entry 5 unused beyond the last
    // layer.
    const int nlay = kept.sample.nlay;
    v.sample.nlay = nlay;
    McmcSteps& st = v.mcmc_steps;
    for (int l = 0; l <= nlay; ++l) {
        v.sample_layer.thick(l) = kept.sample_layer.thick(l);
        v.sample_layer.thick_int(l) = kept.sample_layer.thick_int(l);
        st.sl_thick(l) = st.sl_thickr(l);
    }
    restore_all_figures(v);
}

void SAVE_MOLAMNT(Vlkcom& v) {
    FittedModel& kept = v.trial_state.model;
    const int nlay = v.sample.nlay;
    kept.sample.nlay = nlay;
    McmcSteps& st = v.mcmc_steps;
    for (int l = 1; l <= nlay; ++l) {
        for (int m = 1; m <= v.sizing.nmols; ++m) {
            kept.sample_layer.atconc(m, l) = v.sample_layer.atconc(m, l);
            // The step lengths go back with the concentrations, so a rejected move leaves no trace
            // in either. Their copy lies in mcmc_steps, not in the kept model.
            st.sl_atconcr(m, l) = st.sl_atconc(m, l);
        }
    }
    keep_all_figures(v);
}

void REVERT_MOLAMNT(Vlkcom& v) {
    const FittedModel& kept = v.trial_state.model;
    const int nlay = kept.sample.nlay;
    v.sample.nlay = nlay;
    McmcSteps& st = v.mcmc_steps;
    for (int l = 1; l <= nlay; ++l) {
        for (int m = 1; m <= v.sizing.nmols; ++m) {
            v.sample_layer.atconc(m, l) = kept.sample_layer.atconc(m, l);
            st.sl_atconc(m, l) = st.sl_atconcr(m, l);
        }
    }
    restore_all_figures(v);
}

void SAVE_ROUGHPAR(Vlkcom& v) {
    Sample& sa = v.sample;
    FittedModel& kept = v.trial_state.model;
    kept.sample.nlay = sa.nlay;
    // Parameter 1 has one value per layer, so its slot count must follow nlay before the loop
    // below uses it.
    if (sa.rough_code(1) == 1) sa.rough_slots(1) = sa.nlay;
    for (int p = 1; p <= 3; ++p) {
        if (sa.rough_code(p) != 1) continue;
        kept.sample.rough_slots(p) = sa.rough_slots(p);
        for (int j = 1; j <= sa.rough_slots(p); ++j) kept.sample_layer.roughpar(p, j) = v.sample_layer.roughpar(p, j);
    }
    keep_all_figures(v);
}

void REVERT_ROUGHPAR(Vlkcom& v) {
    Sample& sa = v.sample;
    const FittedModel& kept = v.trial_state.model;
    // The count comes first, because the slot count of parameter 1 is taken from it and bounds the
    // copy.
    sa.nlay = kept.sample.nlay;
    if (sa.rough_code(1) == 1) sa.rough_slots(1) = sa.nlay;
    for (int p = 1; p <= 3; ++p) {
        if (sa.rough_code(p) != 1) continue;
        for (int j = 1; j <= sa.rough_slots(p); ++j) v.sample_layer.roughpar(p, j) = kept.sample_layer.roughpar(p, j);
    }
    restore_all_figures(v);
}

void SAVE_PAR_IONG_1(Vlkcom& v, int g) {
    const GeoParams& gp = v.geo_params;
    for (int h = g; h <= spectra(v); ++h) {
        for (int k = 1; k <= 5; ++k) {
            if (gp.fit_par(k, h)) v.trial_state.model.geo_params.exp_par(k, h) = gp.exp_par(k, h);
        }
    }
    // Figures of spectra before g stay as earlier saves left them. With g = 3 of 5 spectra, 3 to 5
    // are refreshed here, while the revert restores 1 to 5 and so relies on those earlier saves
    // for 1 and 2.
    keep_figures(v, g, spectra(v));
}

void REVERT_PAR_IONG_1(Vlkcom& v, int g) {
    for (int h = g; h <= spectra(v); ++h) {
        // Slots return one at a time in rising order, so when LIMIT3 runs for slot 2, slots 3 to 5
        // of that spectrum are not yet restored.
        for (int k = 1; k <= 5; ++k) {
            if (v.geo_params.fit_par(k, h)) restore_slot(v, k, h, 0.0f);
        }
    }
    // Comes after the LIMIT3 calls, so the kept figures are what stands in chig at the end.
    restore_all_figures(v);
}

void SAVE_PAR_IONG_2(Vlkcom& v, int g) {
    const GeoParams& gp = v.geo_params;
    for (int k = 6; k <= v.run_constants.npargeo; ++k) {
        if (gp.fit_par(k, g)) v.trial_state.model.geo_params.exp_par(k, g) = gp.exp_par(k, g);
    }
    keep_figures(v, g, g);
}

void REVERT_PAR_IONG_2(Vlkcom& v, int g) {
    // Every slot is back before any goes through LIMIT3: the limits hold an angle of a
    // general geometry where it forms a set-up with the other two as they are, and the kept
    // angles form one together, not with the rejected ones.
    GeoParams& gp = v.geo_params;
    const int last = std::min(v.run_constants.npargeo, static_cast<int>(exp_slot::kCount));
    // Indexed by slot number from 1, hence the extra element; last keeps k within it.
    float rejected[exp_slot::kCount + 1] = {};
    for (int k = 6; k <= last; ++k) {
        if (!gp.fit_par(k, g)) continue;
        rejected[k] = gp.exp_par(k, g);
        gp.exp_par(k, g) = v.trial_state.model.geo_params.exp_par(k, g);
    }
    // The same fit_par test as above picks the slots, so each value passed was filled in by the
    // first pass.
    for (int k = 6; k <= last; ++k) {
        if (gp.fit_par(k, g)) LIMIT3(v, rejected[k], k, g);
    }
    // Waits until every slot has been restored and limited, so that it works from the final values
    // of spectrum g.
    XFINMAX(v, g);
    restore_figures(v, g, g);
}

void SAVE_PAR_IONG_CORR(Vlkcom& v, int g) {
    const GeoParams& gp = v.geo_params;
    FArray<float, 2>& kept = v.trial_state.model.geo_params.exp_par;
    for (int h = g; h <= spectra(v); ++h) {
        for (const int k : {exp_slot::kGain, exp_slot::kOffset}) {
            if (gp.fit_par(k, h)) kept(k, h) = gp.exp_par(k, h);
        }
    }
    // Only spectrum g gives its beam energy, whereas gain and offset are taken from the later
    // spectra too.
    if (gp.fit_par(exp_slot::kBeamEnergy, g)) kept(exp_slot::kBeamEnergy, g) = gp.exp_par(exp_slot::kBeamEnergy, g);
    keep_figures(v, g, spectra(v));
}

void REVERT_PAR_IONG_CORR(Vlkcom& v, int g) {
    for (int h = g; h <= spectra(v); ++h) {
        for (const int k : {exp_slot::kGain, exp_slot::kOffset}) {
            if (v.geo_params.fit_par(k, h)) restore_slot(v, k, h, 0.0f);
        }
    }
    if (v.geo_params.fit_par(exp_slot::kBeamEnergy, g)) restore_slot(v, exp_slot::kBeamEnergy, g, 0.0f);
    restore_all_figures(v);
}

void SAVE_MSPOLY(Vlkcom& v) {
    FArray<float, 3>& kept = v.trial_state.model.ms_poly.mspoly;
    for_fitted_mspoly(v, [&](int e, int g) {
        for (int c = 1; c <= 4; ++c) kept(e, c, g) = v.ms_poly.mspoly(e, c, g);
    });
    // A separate pass, so that a spectrum with several fitted elements has its figure copied once.
    // Spectra without a fitted polynomial keep the figure already in the snapshot.
    for (int g = 1; g <= spectra(v); ++g) {
        if (!v.geometry_setup.is_pixe(g) && spectrum_has_fitted_mspoly(v, g)) keep_figures(v, g, g);
    }
}

void REVERT_MSPOLY(Vlkcom& v) {
    const FArray<float, 3>& kept = v.trial_state.model.ms_poly.mspoly;
    for_fitted_mspoly(v, [&](int e, int g) {
        for (int c = 1; c <= 4; ++c) v.ms_poly.mspoly(e, c, g) = kept(e, c, g);
    });
    // Restores figures for the same spectra as the save, not for all as most other reverts do; the
    // figures of the rest stay as they are.
    for (int g = 1; g <= spectra(v); ++g) {
        if (!v.geometry_setup.is_pixe(g) && spectrum_has_fitted_mspoly(v, g)) restore_figures(v, g, g);
    }
}

}  // namespace vlk
