// Tables derived from the fitted model and the set-up: what a fit that moves the model
// changes in the tables the objective reads. They are built by one function of (set-up,
// model) (physics/derived_tables.h) and kept with the values of the model they were built
// from, so that an evaluation rebuilds them only when those values have moved, and a model
// put back (a rejected move, a restored snapshot) gives back its own tables.
#pragma once

#include <cstdint>

#include "datamodel/array_list.h"
#include "toolbox/farray.h"

namespace vlk {

// The model values the channel tables of one spectrum are built from: its energy
// calibration, its beam energy and its scattering angle (through the kinematic factors).
inline constexpr int kCalibrationKeys = 5;

// The per-sample arrays of derived_tables (see datamodel/sample_arrays.h).
#define VLK_DERIVED_TABLES_ARRAYS(X)                                                               \
    /* Tables of the energy calibration. */                                                        \
    /* (nels, ngeom) highest channel of the element's signal in the spectrum */                    \
    X(derived_tables, first, int, 2, surface_channel, (x.nels, x.ngeom))                           \
    /* (kCalibrationKeys, ngeom) the model values the spectrum's calibration tables were built */ \
    /* from, as bit patterns (a NaN compares equal to itself, -0 differs from +0) */               \
    X(derived_tables, first, std::uint32_t, 2, calibration_key, (kCalibrationKeys, x.ngeom))       \
    /* (ngeom) the spectrum's calibration tables have been built */                                \
    X(derived_tables, first, bool, 1, calibration_built, (x.ngeom))                                \
    /* Energy-spread tables with the model's detector resolution. */                               \
    /* (ngeom, nels, 4, inlays+1) the spread tables of depth_tables.depth, their widths */          \
    /* carrying the model's detector FWHM instead of the one they were stored with */             \
    X(derived_tables, second, float, 4, spread, (x.ngeom, x.nels, 4, x.inlays + 1))                \
    /* (ngeom) the detector FWHM of the model the spread tables were built with, as bits */       \
    X(derived_tables, first, std::uint32_t, 1, spread_key, (x.ngeom))                              \
    /* (ngeom) the spectrum's spread tables have been built */                                     \
    X(derived_tables, first, bool, 1, spread_built, (x.ngeom))

struct DerivedTables {
    bool operator==(const DerivedTables&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_DERIVED_TABLES_ARRAYS(VLK_DECLARE_ARRAY)
};

}  // namespace vlk
