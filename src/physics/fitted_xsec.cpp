/*
 * Puts the model's fitted cross-section points into derived tables for each spectrum that uses
 * them. derive_fitted_xsec checks the built mark, the flag and the point keys, and calls
 * build_fitted_xsec when they are out of date. The build first fills the shared buffer
 * fitted_points from the fitted spectrum, then derives the values, integral, intervals and grid
 * values of spectrum g from it.
 */
#include "physics/fitted_xsec.h"

#include <algorithm>

#include "physics/model_keys.h"
#include "physics/xsec_tables.h"

namespace vlk {

namespace {

// The fitted spectrum's table of the fitted element with the model's points in place of its
// own (points 1..nxnr of that table; the others as the set-up holds them).
void fitted_spectrum_points(const SampleSetup& setup, const FittedModel& model, DerivedTables& derived) {
    const XsecFit& x = setup.xsec_fit;
    const XsecTable& t = setup.xsec_table;
    const int el = x.xnr_fit_el, fit_geo = x.xnr_fit_geo;
    const int n = t.nxnr(el, fit_geo);
    // One buffer serves all spectra and is overwritten by each build, so builds on the same
    // derived tables must not overlap.
    FArray<float, 1>& y = derived.fitted_points;
    for (auto p = y.lbound(1); p <= y.ubound(1); ++p) {
        const int i = static_cast<int>(p);
        // With nxnr 5, points 1 to 5 come from the model, while 0 and 6 keep the set-up's values.
        y(i) = i >= 1 && i <= n ? model.fitted_tables.ynr_fit(i) : t.ynr(i, el, fit_geo);
    }
}

}  // namespace

bool fits_xsec_points(const SampleSetup& setup) {
    const XsecFit& x = setup.xsec_fit;
    return x.xnr_fitted && x.xnr_fit_el >= 1 && x.xnr_fit_geo >= 1;
}

bool carries_fitted_xsec(const SampleSetup& setup, int g) {
    if (!fits_xsec_points(setup)) return false;
    return !setup.geometry_setup.is_pixe(g) && setup.xsec_table.nonrut_on(setup.xsec_fit.xnr_fit_el, g);
}

void build_fitted_xsec(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                       DerivedTables& derived) {
    const bool on = carries_fitted_xsec(setup, g);
    derived.fitted_xsec_on(g) = on;
    const int maxnr = run.run_constants.maxnr;
    // Keys cover all maxnr points, not just the nxnr in use, and fitted_xsec_current must compare
    // the same range.
    for (int p = 1; p <= maxnr; ++p) derived.xsec_key(p, g) = on ? key_bits(model.fitted_tables.ynr_fit(p)) : 0u;
    // Marked before the early return, so a spectrum without fitted points counts as built and is
    // not built again on each call.
    derived.xsec_built(g) = true;
    if (!on) return;
    const XsecTable& t = setup.xsec_table;
    const int el = setup.xsec_fit.xnr_fit_el, fit_geo = setup.xsec_fit.xnr_fit_geo;
    fitted_spectrum_points(setup, model, derived);
    // The spectrum's own values: its points 1..nxnr taken from the fitted spectrum's table.
    const int n = t.nxnr(el, g);
    const FArray<float, 1>& y = derived.fitted_points;
    for (auto p = y.lbound(1); p <= y.ubound(1); ++p) {
        const int i = static_cast<int>(p);
        // The count here is that of g's own table: if it has 4 points and the fitted one 6, points
        // 5 and 6 stay the set-up's.
        derived.fitted_ynr(i, g) = i >= 1 && i <= n ? y(i) : t.ynr(i, el, g);
    }
    // The source gets the whole buffer and fit_geo, not the values just cut to g's count.
    const XsecSource src = xsec_source(run, setup, el, fit_geo, g, y.flat());
    build_xsec_tables_over_setup(src, t, el, g, derived.fitted_yintnr.column(g), derived.fitted_indexnr.column(g),
                                 derived.fitted_nonrutcs.column(g));
}

bool fitted_xsec_current(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                         const DerivedTables& derived) {
    if (!fits_xsec_points(setup)) return true;
    if (!derived.xsec_built(g)) return false;
    if (!derived.fitted_xsec_on(g)) return true;  // the set-up decides, and it stands still
    const int maxnr = run.run_constants.maxnr;
    for (int p = 1; p <= maxnr; ++p)
        if (derived.xsec_key(p, g) != key_bits(model.fitted_tables.ynr_fit(p))) return false;
    return true;
}

bool derive_fitted_xsec(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                        DerivedTables& derived) {
    if (fitted_xsec_current(run, setup, model, g, derived)) return false;
    build_fitted_xsec(run, setup, model, g, derived);
    return true;
}

}  // namespace vlk
