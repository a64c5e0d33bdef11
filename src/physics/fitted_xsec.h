// The cross-section tables of fitted points, derived from the model: the points of the
// tabulated cross section of one element (xnr_fit_el) in one spectrum (xnr_fit_geo) are
// fitted values of the model (fitted_tables.ynr_fit). Every spectrum that uses a table for
// that element (not PIXE) reads the fitted spectrum's table with the model's points: its
// values, running integral, start intervals and grid values are built from them into the
// derived tables (datamodel/records_derived.h), never into the set-up, and kept while the
// points stand still. The set-up's own tables stay as the loaders built them. The
// sensitivity points of depth-profile spectra given as tables are the model's too
// (fitted_tables.ynr_sens).
#pragma once

#include <algorithm>

#include "datamodel/vlkcom.h"

namespace vlk {

// Whether the sample fits the points of a tabulated cross section.
bool fits_xsec_points(const SampleSetup& setup);

// Whether spectrum g reads the fitted element's table from the fitted points.
bool carries_fitted_xsec(const SampleSetup& setup, int g);

// Builds the fitted cross-section tables of spectrum g from the model's points.
void build_fitted_xsec(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                       DerivedTables& derived);

// Whether the fitted cross-section tables of spectrum g were built from the points the model
// holds now (compared bit for bit; no allocation). True for a sample without fitted points.
bool fitted_xsec_current(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                         const DerivedTables& derived);

// The fitted cross-section tables of spectrum g as the evaluation needs them: rebuilt when
// the points have moved since they were built, kept otherwise. True when rebuilt.
bool derive_fitted_xsec(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                        DerivedTables& derived);

// Whether element el of spectrum g reads the derived tables.
inline bool reads_fitted_xsec(const SampleSetup& setup, const DerivedTables& derived, int el, int g) {
    return el == setup.xsec_fit.xnr_fit_el && setup.xsec_fit.xnr_fitted && derived.fitted_xsec_on(g);
}

// Whether element el of spectrum g reads the built-in recoil table at the model's recoil
// angle from the derived tables (physics/builtin_xsec.h).
inline bool reads_recoil_xsec(const SampleSetup& setup, const DerivedTables& derived, int el, int g) {
    return derived.recoil_xsec_on(g) && el == setup.geometry_setup.recoil_el(g);
}

// Whether element el of spectrum g reads its table made at the model's angle from the
// derived tables (physics/angle_xsec.h).
inline bool reads_state_xsec(const DerivedTables& derived, int el, int g) { return derived.state_xsec_on(el, g); }

// The cross section of element el on grid point j of spectrum g as the objective reads it
// (nonrutcs): the fitted table's where the element's points are fitted, the built-in
// recoil table's or the table made at the model's angle, the set-up's otherwise.
inline float xsec_on_grid(const SampleSetup& setup, const DerivedTables& derived, int el, int j, int g) {
    if (reads_fitted_xsec(setup, derived, el, g)) return derived.fitted_nonrutcs(j, g);
    if (reads_recoil_xsec(setup, derived, el, g)) return derived.recoil_nonrutcs(j, g);
    if (reads_state_xsec(derived, el, g)) return derived.state_nonrutcs(j, el, g);
    return setup.xsec_table.nonrutcs(el, j, g);
}
inline float xsec_on_grid(const Vlkcom& v, int el, int j, int g) { return xsec_on_grid(v, v.derived_tables, el, j, g); }

// The same for the double-scattering sum (nonrutcs_ds).
inline float xsec_on_grid_ds(const Vlkcom& v, int el, int j, int g) {
    if (v.ds_setup.ds_on(g) && reads_fitted_xsec(v, v.derived_tables, el, g))
        return v.derived_tables.fitted_nonrutcs(j, g);
    if (v.ds_setup.ds_on(g) && reads_recoil_xsec(v, v.derived_tables, el, g))
        return v.derived_tables.recoil_nonrutcs(j, g);
    if (v.ds_setup.ds_on(g) && reads_state_xsec(v.derived_tables, el, g))
        return v.derived_tables.state_nonrutcs(j, el, g);
    return v.xsec_table.nonrutcs_ds(el, j, g);
}

// The element whose table of sensitivity points depth-profile spectrum g fits (the model's
// ynr_sens(., g)); 0 for any other spectrum, and for one whose sensitivity is a function.
inline int sensitivity_element(const SampleSetup& setup, const FittedModel& model, int g) {
    const GeometrySetup& gs = setup.geometry_setup;
    if (!gs.is_sims(g) || model.geo_params.flag_function_data(g)) return 0;
    return std::max(gs.sims_el(g), 0);
}
inline int sensitivity_element(const Vlkcom& v, int g) { return sensitivity_element(v, v, g); }

// Point p (1..nxnr) of the table of element el in spectrum g (ynr) as the objective reads
// it: the model's sensitivity points of a depth-profile spectrum, the fitted points' table,
// the built-in recoil table or the table made at the model's angle, or the set-up's.
inline float xsec_point(const SampleSetup& setup, const FittedModel& model, const DerivedTables& derived, int p,
                        int el, int g) {
    if (el == sensitivity_element(setup, model, g)) return model.fitted_tables.ynr_sens(p, g);
    if (reads_fitted_xsec(setup, derived, el, g)) return derived.fitted_ynr(p, g);
    if (reads_recoil_xsec(setup, derived, el, g)) return derived.recoil_ynr(p, g);
    if (reads_state_xsec(derived, el, g)) return derived.state_ynr(p, el, g);
    return setup.xsec_table.ynr(p, el, g);
}
inline float xsec_point(const Vlkcom& v, int p, int el, int g) { return xsec_point(v, v, v.derived_tables, p, el, g); }

}  // namespace vlk
