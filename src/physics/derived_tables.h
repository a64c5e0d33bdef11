// The tables derived from the fitted model, built from (run settings, set-up, model): the
// one place that turns model values into the tables the objective reads
// (datamodel/records_derived.h).
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Builds the calibration tables of spectrum g (the highest channel of every element's
// signal) from the set-up and the model, and records the model values they were built from.
// Reaction and PIXE spectra have none: their entries are 0.
void build_calibration_tables(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                              DerivedTables& derived);

// Whether the calibration tables of spectrum g were built from the model values that
// `model` holds now (compared bit for bit; no allocation).
bool calibration_tables_current(const FittedModel& model, int g, const DerivedTables& derived);

// Builds the energy-spread tables of spectrum g: the set-up's spread tables
// (depth_tables.depth) with, for every element whose spread comes from a table, the widths
// moved from the detector FWHM they were stored with (depth_fwhm) to the model's. Records
// the model's FWHM they were built with. A sample without spread tables has none to build.
void build_spread_tables(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                         DerivedTables& derived);

// Whether the spread tables of spectrum g were built with the detector FWHM the model
// holds now (compared bit for bit).
bool spread_tables_current(const FittedModel& model, int g, const DerivedTables& derived);

// The spread table of element iel of spectrum g has just been made with the model's
// detector resolution: that FWHM is recorded with it.
void record_spread_fwhm(const FittedModel& model, int g, int iel, DepthTables& tables);

// The derived tables of spectrum g as the evaluation needs them: rebuilt when the model
// values they read have moved since they were built, kept otherwise. True when any was
// rebuilt.
bool derive_tables(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                   DerivedTables& derived);

}  // namespace vlk
