// The tables derived from the fitted model, built from (run settings, set-up, model): the
// one place that turns model values into the tables the objective reads
// (datamodel/records_derived.h).
#pragma once

#include <cmath>

#include "datamodel/vlkcom.h"
#include "toolbox/constants.h"

namespace vlk {

// Builds the calibration tables of spectrum g (the highest channel of every element's
// signal) from the set-up and the model, and records the model values they were built from.
// Reaction and PIXE spectra have none: their entries are 0.
void build_calibration_tables(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                              DerivedTables& derived);

// Whether the calibration tables of spectrum g were built from the model values that
// `model` holds now (compared bit for bit; no allocation).
bool calibration_tables_current(const FittedModel& model, int g, const DerivedTables& derived);

// Adds change(p) (keV^2, a change of the squared detector FWHM) to the squared widths of
// rows 1 .. n of element iel's spread table of spectrum g (the variance row its share too,
// with roughness). A row without width, or with less spread than the change takes away,
// takes a small width, or that of the row above.
template <class Change>
void move_spread_widths(FArray<float, 4>& t, int g, int iel, int n, bool rough, Change&& change) {
    for (int p = 1; p <= n; ++p) {
        const float d = change(p);
        const float w = t(g, iel, 2, p);
        if (w == 0.0f || w * w + d < 0.0f) {
            t(g, iel, 2, p) = p == 1 ? 0.01f : t(g, iel, 2, p - 1);
            t(g, iel, 3, p) = p == 1 ? 1e-4f : t(g, iel, 3, p - 1);
            continue;
        }
        t(g, iel, 2, p) = std::sqrt(w * w + d);
        if (rough) t(g, iel, 3, p) += d / kFwhmSquaredPerVariance;
    }
}

// Builds the energy-spread tables of spectrum g: the renewed spread tables
// (depth_tables.depth) with, for every element whose spread comes from a table, the widths
// moved from the detector resolution they were stored with (the FWHM depth_fwhm plus
// depth_fwhm_slope times each row's detected energy depth_edet) to the model's. While the
// resolution has no energy-proportional term, before and after, the change is the same for
// every row. A straggling file's table is taken as read; an outside program's, made for the
// constant FWHM alone, moves by its change. Records the model's resolution and the renewed tables' generation they were
// built with. A sample without spread tables has none to build.
void build_spread_tables(const RunSettings& run, const RenewedTables& renewed, const FittedModel& model, int g,
                         DerivedTables& derived);

// Whether the spread tables of spectrum g were built from the renewed spread tables as
// they stand (their generation: a fit renews them between evaluations, and a copy of the
// derived tables that another state renewed them for must follow) and with the detector
// resolution (FWHM and energy-proportional term) the model holds now (compared bit for bit).
bool spread_tables_current(const RenewedTables& renewed, const FittedModel& model, int g,
                           const DerivedTables& derived);

// The spread table of element iel of spectrum g has just been made with the model's
// detector resolution: that FWHM and energy-proportional term are recorded with it.
void record_spread_fwhm(const FittedModel& model, int g, int iel, DepthTables& tables);

// The detected energies edet(1 .. n, iel) of the rows of element iel's spread table of
// spectrum g, where the table took the energy-proportional term of the resolution.
void record_spread_energies(const FArray<float, 2>& edet, int n, int g, int iel, DepthTables& tables);

// The cross-section tables of spectrum g that follow its scattering angle, from the model's
// angle and the kinematic tables: the screening factors of Andersen's screening, the
// built-in recoil cross section of a recoil spectrum and the tables the set-up made at its
// angle (physics/angle_xsec.h). Built with the kinematic tables, and by the spectrum's set-up
// once its own tables are made.
void build_angle_xsec_tables(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                             DerivedTables& derived);

// The angle terms and the kinematic tables that follow the scattering angle
// (physics/kinematics.h) of spectrum g, and the built-in recoil cross section of a recoil
// spectrum (physics/builtin_xsec.h), rebuilt when the model's angles have moved since
// they were built, kept otherwise; a SIMS spectrum has no angle terms, only the header's
// transmission flag. True when they were rebuilt.
bool derive_angle_tables(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                         DerivedTables& derived);

// The derived tables of spectrum g as the evaluation needs them: rebuilt when the model
// values they read have moved since they were built, kept otherwise. True when any was
// rebuilt.
bool derive_tables(const RunSettings& run, const SampleSetup& setup, const RenewedTables& renewed,
                   const FittedModel& model, int g, DerivedTables& derived);

}  // namespace vlk
