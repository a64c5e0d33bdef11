// The stopping tables of fitted stopping coefficients, derived from the model: the eight
// coefficients of one element or molecule (stop_fit_index) are fitted values of the model
// (fitted_tables.mcoeff_fit); the stopping table of that entry on every leg that carries the
// fitted particle is built from them into the derived tables (datamodel/records_derived.h),
// never into the set-up, and kept while the coefficients stand still. The set-up's own
// tables and coefficients stay as INIT built them.
#pragma once

#include <array>

#include "datamodel/vlkcom.h"

namespace vlk {

// Whether the sample fits stopping coefficients (of stop_fit_index, taken from the leg
// stop_fit_leg of spectrum stop_fit_geo).
bool fits_stopping(const SampleSetup& setup);

// Whether leg `leg` of spectrum g carries the fitted coefficients: the leg stop_fit_leg of
// every spectrum whose particle on that leg is the fitted spectrum's, and in backscattering
// the other leg too (the detected particle is the beam ion).
bool carries_fitted_stopping(const SampleSetup& setup, int g, int leg);

// The electronic stopping (ZBL 1990 formula) of entry iel at e (keV) for the particle of
// leg `leg` of spectrum g, from the coefficients a; 0 for a particle without charge.
float fitted_electronic_stopping(const SampleSetup& setup, int g, int leg, int iel, float e,
                                 const std::array<float, 8>& a);

// Builds the fitted stopping tables of spectrum g from the model's coefficients: the
// set-up's table build (scaled electronic stopping plus the kept nuclear part on the leg's
// grid, the entry at index 0 repeating that at index 1) on each leg that carries them.
void build_fitted_stopping(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                           DerivedTables& derived);

// Whether the fitted stopping tables of spectrum g were built from the coefficients the
// model holds now (compared bit for bit; no allocation). True for a sample without fitted
// coefficients.
bool fitted_stopping_current(const SampleSetup& setup, const FittedModel& model, int g,
                             const DerivedTables& derived);

// The fitted stopping tables of spectrum g as the evaluation needs them: rebuilt when the
// coefficients have moved since they were built, kept otherwise. True when rebuilt.
bool derive_fitted_stopping(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                            DerivedTables& derived);

// Stopping-fit mode: the electronic stopping of the fitted entry at each measured energy
// (the beam of spectrum 1, the model's coefficients), 0 where the energy is 0.
void derive_fitsc_stopping(const SampleSetup& setup, const FittedModel& model, DerivedTables& derived);

// The stopping table entry of element or molecule el at index i on leg `leg` of spectrum g
// as the objective reads it: the fitted table where the leg carries fitted coefficients,
// the set-up's otherwise.
inline float stopping_power(const SampleSetup& setup, const DerivedTables& derived, int el, int i, int g, int leg) {
    if (el == setup.stopping_fit.stop_fit_index && setup.stopping_fit.stop_fitted && derived.fitted_stopping_on(g, leg))
        return derived.fitted_stopping(i, g, leg);
    return setup.stopping_set.nnstop(el, i, g, leg);
}
inline float stopping_power(const Vlkcom& v, int el, int i, int g, int leg) {
    return stopping_power(v, v.derived_tables, el, i, g, leg);
}

// Coefficient k of the stopping formula of el on leg `leg` of spectrum g: the model's where
// the leg carries fitted coefficients, the set-up's otherwise.
float stopping_coefficient(const Vlkcom& v, int g, int leg, int el, int k);

}  // namespace vlk
