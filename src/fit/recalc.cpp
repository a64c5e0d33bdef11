#include "fit/recalc.h"

#include "physics/stopping_grid.h"
#include "physics/xsec_tables.h"
#include "physics/zbl_stopping.h"

namespace vlk {

namespace {

bool stopping_fitted(const Vlkcom& v) {
    const StoppingFit& f = v.stopping_fit;
    return f.stop_fitted && f.stop_fit_index >= 1 && f.stop_fit_geo >= 1 && f.stop_fit_leg >= 1;
}

bool xsec_fitted(const Vlkcom& v) {
    const XsecFit& x = v.xsec_fit;
    return x.xnr_fitted && x.xnr_fit_el >= 1 && x.xnr_fit_geo >= 1;
}

// Points of the fitted cross section: those of its own spectrum's table.
int fitted_points(const Vlkcom& v) {
    return v.xsec_table.nxnr(v.xsec_fit.xnr_fit_el, v.xsec_fit.xnr_fit_geo);
}

// The model's fitted coefficients into the set-up of the spectrum whose geometry file asked
// for the fit.
void put_fitted_stopping(Vlkcom& v) {
    const StoppingFit& f = v.stopping_fit;
    for (int k = 1; k <= 8; ++k) {
        v.stopping_set.mcoeff(f.stop_fit_geo, f.stop_fit_leg, f.stop_fit_index, k) = v.fitted_tables.mcoeff_fit(k);
    }
}

// The model's fitted points into the table of the spectrum whose geometry file asked for
// the fit.
void put_fitted_xsec(Vlkcom& v) {
    const XsecFit& x = v.xsec_fit;
    const int n = fitted_points(v);
    for (int p = 1; p <= n; ++p) v.xsec_table.ynr(p, x.xnr_fit_el, x.xnr_fit_geo) = v.fitted_tables.ynr_fit(p);
}

// Rebuilds the stopping table of iel on leg `leg` of spectrum g as the set-up builds it:
// scaled electronic stopping plus the kept nuclear part on the leg's energy grid, the entry
// at index 0 repeating that at index 1.
void rebuild_stopping_leg(Vlkcom& v, int g, int iel, int leg) {
    StoppingSet& st = v.stopping_set;
    const StoppingGrid grid = stopping_grid(v, g, leg);
    const float scale = st.scalese(g, iel, leg);
    const int last = v.sizing.innstop;
    for (int j = 0; j <= last; ++j) {
        const float s = zbl90_stopping_of_spectrum(v, g, iel, grid.energy(j), leg);
        st.nnstop(iel, j, g, leg) = s * scale + st.nuclearstopping(g, j, leg);
    }
    if (last >= 1) st.nnstop(iel, 0, g, leg) = st.nnstop(iel, 1, g, leg);
}

}  // namespace

void TAKE_FITTED_TABLES(Vlkcom& v) {
    FittedTables& t = v.fitted_tables;
    if (stopping_fitted(v)) {
        const StoppingFit& f = v.stopping_fit;
        for (int k = 1; k <= 8; ++k) {
            t.mcoeff_fit(k) = v.stopping_set.mcoeff(f.stop_fit_geo, f.stop_fit_leg, f.stop_fit_index, k);
        }
    }
    if (xsec_fitted(v)) {
        const XsecFit& x = v.xsec_fit;
        const int n = fitted_points(v);
        for (int p = 1; p <= n; ++p) t.ynr_fit(p) = v.xsec_table.ynr(p, x.xnr_fit_el, x.xnr_fit_geo);
    }
}

void RECALC_NONRUTCS(Vlkcom& v) {
    if (!xsec_fitted(v)) return;
    v.setup_revision.bump();
    put_fitted_xsec(v);
    const XsecFit& x = v.xsec_fit;
    const GeometrySetup& gs = v.geometry_setup;
    XsecTable& t = v.xsec_table;
    const int el = x.xnr_fit_el, fit_geo = x.xnr_fit_geo;
    for (int i = 1; i <= v.sizing.ngeom(v.isample); ++i) {
        if (!gs.recalc(i) || gs.is_pixe(i) || !t.nonrut_on(el, i)) continue;
        if (i != fit_geo) {
            const int n = t.nxnr(el, i);
            for (int p = 1; p <= n; ++p) t.ynr(p, el, i) = t.ynr(p, el, fit_geo);
        }
        MAKE_NONRUTCS(v, el, fit_geo, i);
    }
}

void RECALC_NONRUTCS_IONG(Vlkcom& v, int g) {
    if (!xsec_fitted(v)) return;
    v.setup_revision.bump();
    put_fitted_xsec(v);
    const int el = v.xsec_fit.xnr_fit_el;
    const GeometrySetup& gs = v.geometry_setup;
    if (gs.recalc(g) && !gs.is_pixe(g) && v.xsec_table.nonrut_on(el, g)) MAKE_NONRUTCS(v, el, v.xsec_fit.xnr_fit_geo, g);
}

void RECALC_STOP(Vlkcom& v, int iel) {
    if (!stopping_fitted(v)) return;
    v.setup_revision.bump();
    put_fitted_stopping(v);
    const StoppingFit& f = v.stopping_fit;
    const GeometrySetup& gs = v.geometry_setup;
    StoppingSet& st = v.stopping_set;
    const int g = f.stop_fit_geo, leg = f.stop_fit_leg, el = f.stop_fit_index;
    const int other = 3 - leg;
    for (int i = 1; i <= v.sizing.ngeom(v.isample); ++i) {
        // The fitted coefficients belong to the particle of the fitted leg.
        if (gs.z1(i, leg) != gs.z1(g, leg) || gs.m1(i, leg) != gs.m1(g, leg)) continue;
        for (int k = 1; k <= 8; ++k) {
            st.mcoeff(i, leg, el, k) = st.mcoeff(g, leg, el, k);
            // In backscattering the detected particle is the beam ion.
            if (gs.is_rbs(i)) st.mcoeff(i, other, el, k) = st.mcoeff(g, leg, el, k);
        }
        rebuild_stopping_leg(v, i, iel, leg);
        if (gs.is_rbs(i)) {
            for (int j = 0; j <= v.sizing.innstop; ++j) st.nnstop(iel, j, i, other) = st.nnstop(iel, j, i, leg);
        }
    }
}

void RECALC_FITSC(Vlkcom& v) {
    if (!stopping_fitted(v)) return;
    v.setup_revision.bump();
    put_fitted_stopping(v);
    const StoppingFit& f = v.stopping_fit;
    const int el = f.stop_fit_index;
    // The measured curve belongs to the beam of spectrum 1.
    for (int k = 1; k <= 8; ++k) v.stopping_set.mcoeff(1, 1, el, k) = v.fitted_tables.mcoeff_fit(k);
    for (int i = 1; i <= f.fitsc_npts; ++i) {
        const float e = f.e_fitsc(i);
        v.stopping_set.nnstop(el, i, 1, 1) = e == 0 ? 0.0f : zbl90_stopping_of_spectrum(v, 1, el, e, 1);
    }
}

}  // namespace vlk
