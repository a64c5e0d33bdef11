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
    /* (8) the fitted stopping coefficients, which start from mcoeff(stop_fit_geo, */              \
    /* stop_fit_leg, stop_fit_index, 1..8) of the set-up */                                        \
    X(fitted_tables, first, float, 1, mcoeff_fit, (8))                                             \
    /* (maxnr) the fitted points of the tabulated cross section, which start from */               \
    /* ynr(1..nxnr, xnr_fit_el, xnr_fit_geo) of the set-up */                                      \
    X(fitted_tables, first, float, 1, ynr_fit, (x.maxnr))                                          \
    /* (maxnr, ngeom) the sensitivity points of each depth-profile spectrum given as a table, */   \
    /* at the energies xnr(1..nxnr, sims_el(g), g) of the set-up, whose ynr they start from */     \
    X(fitted_tables, first, float, 2, ynr_sens, (x.maxnr, x.ngeom))

// fitted_tables: the fitted values of tables, kept with the model so that a snapshot holds
// them; the tables the objective reads are derived from them (fit/recalc.h,
// physics/fitted_stopping.h, physics/fitted_xsec.h), and the set-up keeps its own.
struct FittedTables {
    bool operator==(const FittedTables&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_FITTED_TABLES_ARRAYS(VLK_DECLARE_ARRAY)
};

// The records that hold what a fit or a Markov chain moves: layer thicknesses and
// concentrations, roughness and inclusion parameters, the number of layers and the formula
// parameters (sample), molecule compositions and densities, the experiment parameters
// exp_par and the parameters of function-form cross sections, the multiple-scattering
// polynomial, and the fitted stopping coefficients, cross-section points and depth-profile
// sensitivity points behind the derived tables.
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
