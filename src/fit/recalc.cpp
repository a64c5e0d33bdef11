/*
 * Copies the starting stopping coefficients and cross-section points from the set-up tables into
 * the model, and later rebuilds derived tables from the model's values. The copy has to come
 * first, since the rebuilds start from what it stored. Each rebuild targets v.derived_tables and
 * returns at once when its quantity is not fitted.
 */
#include "fit/recalc.h"

#include "physics/fitted_stopping.h"
#include "physics/fitted_xsec.h"

namespace vlk {

namespace {

bool stopping_fitted(const Vlkcom& v) { return fits_stopping(v); }

bool xsec_fitted(const Vlkcom& v) { return fits_xsec_points(v); }

// Points of the fitted cross section: those of its own spectrum's table.
int fitted_points(const Vlkcom& v) {
    return v.xsec_table.nxnr(v.xsec_fit.xnr_fit_el, v.xsec_fit.xnr_fit_geo);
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
        // Entries of ynr_fit beyond n keep their previous contents.
        for (int p = 1; p <= n; ++p) t.ynr_fit(p) = v.xsec_table.ynr(p, x.xnr_fit_el, x.xnr_fit_geo);
    }
    // Runs even when no cross section is fitted; a spectrum whose sensitivity element is below 1
    // keeps its ynr_sens column untouched.
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
        const int el = sensitivity_element(v, g);
        if (el < 1) continue;
        for (int p = 1; p <= v.xsec_table.nxnr(el, g); ++p) t.ynr_sens(p, g) = v.xsec_table.ynr(p, el, g);
    }
}

void RECALC_NONRUTCS(Vlkcom& v) {
    if (!xsec_fitted(v)) return;
    for (int i = 1; i <= v.sizing.ngeom(v.isample); ++i) derive_fitted_xsec(v, v, v, i, v.derived_tables);
}

void RECALC_NONRUTCS_IONG(Vlkcom& v, int g) {
    if (!xsec_fitted(v)) return;
    derive_fitted_xsec(v, v, v, g, v.derived_tables);
}

// iel has no influence: the rebuild goes by what v holds, so passing another index selects no
// other entry.
void RECALC_STOP(Vlkcom& v, [[maybe_unused]] int iel) {
    if (!stopping_fitted(v)) return;
    for (int i = 1; i <= v.sizing.ngeom(v.isample); ++i) derive_fitted_stopping(v, v, v, i, v.derived_tables);
}

void RECALC_FITSC(Vlkcom& v) {
    if (!stopping_fitted(v)) return;
    derive_fitsc_stopping(v, v, v.derived_tables);
}

}  // namespace vlk
