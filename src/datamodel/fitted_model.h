// The fitted model: every quantity a fit or a Markov chain moves, as one value. A snapshot
// is a copy of it, a restore an assignment; the objective reads it only.
#pragma once

#include "datamodel/array_list.h"
#include "datamodel/records_geometry.h"
#include "datamodel/records_physics.h"
#include "datamodel/records_sample.h"
#include "datamodel/records_structure.h"
#include "toolbox/farray.h"

namespace vlk {

// The per-sample arrays of fitted_tables (see datamodel/sample_arrays.h).
#define VLK_FITTED_TABLES_ARRAYS(X)                                                                \
    /* Fitted table values. */                                                                     \
    /* (8) the fitted stopping coefficients: mcoeff(stop_fit_geo, stop_fit_leg, */                 \
    /* stop_fit_index, 1..8) of the set-up is built from them */                                   \
    X(fitted_tables, first, float, 1, mcoeff_fit, (8))                                             \
    /* (maxnr) the fitted points of the tabulated cross section: ynr(1..nxnr, xnr_fit_el, */       \
    /* xnr_fit_geo) of the set-up is built from them */                                            \
    X(fitted_tables, first, float, 1, ynr_fit, (x.maxnr))

// fitted_tables: the fitted values behind two set-up tables, kept with the model so that a
// snapshot holds them; RECALC_STOP and RECALC_NONRUTCS (fit/recalc.h) copy them into the
// set-up and rebuild the tables.
struct FittedTables {
    bool operator==(const FittedTables&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_FITTED_TABLES_ARRAYS(VLK_DECLARE_ARRAY)
};

// The records that hold what a fit or a Markov chain moves: layer thicknesses and
// concentrations, roughness and inclusion parameters, the number of layers and the formula
// parameters (sample), molecule compositions and densities, the experiment parameters
// exp_par and the parameters of function-form cross sections, the multiple-scattering
// polynomial, and the fitted stopping coefficients and cross-section points behind two
// set-up tables.
struct FittedModel {
    Sample sample;
    SampleLayer sample_layer;
    SampleSubmolecule sample_submolecule;
    GeoParams geo_params;
    MsPoly ms_poly;
    FittedTables fitted_tables;
    bool operator==(const FittedModel&) const = default;
};

}  // namespace vlk
