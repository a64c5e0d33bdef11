// The energy-spread tables the synthesis of a spectrum reads for one element: the rows the
// low-energy pass rebuilt from its variances in this synthesis (work, depth_slab.lowe_*),
// or else the set-up's tables, whose widths carry the model's detector resolution in the
// derived tables. The set-up's tables are never rewritten by a synthesis.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Whether the low-energy pass holds element el's spread rows (energies, widths, variances)
// for spectrum g.
inline bool low_energy_spread_held(const DepthSlab& ds, int g, int el) {
    return ds.lowe_rows.allocated() && ds.lowe_rows(g, el, 1) != 0;
}

// Whether it holds the element's beam-spread rows (standard deviation, variance).
inline bool low_energy_beam_held(const DepthSlab& ds, int g, int el) {
    return ds.lowe_rows.allocated() && ds.lowe_rows(g, el, 2) != 0;
}

// Number of valid rows of element el's spread table.
inline int spread_npts(const DepthSlab& ds, const DepthTables& t, int g, int el) {
    return low_energy_spread_held(ds, g, el) ? ds.lowe_rows(g, el, 3) : t.depth_npts(g, el);
}

// The spread table (layout of derived_tables.spread) that holds element el's rows, with the
// model's detector resolution.
inline const FArray<float, 4>& spread_table(const DepthSlab& ds, const DerivedTables& d, int g, int el) {
    return low_energy_spread_held(ds, g, el) ? ds.lowe_spread : d.spread;
}

// The table whose row 1 holds element el's energies (layout of depth_tables.depth).
inline const FArray<float, 4>& spread_energy_table(const DepthSlab& ds, const DepthTables& t, int g, int el) {
    return low_energy_spread_held(ds, g, el) ? ds.lowe_spread : t.depth;
}

// The beam-spread table (layout of depth_tables.de_depth) that holds element el's rows.
inline const FArray<float, 4>& beam_spread_table(const DepthSlab& ds, const DepthTables& t, int g, int el) {
    return low_energy_beam_held(ds, g, el) ? ds.lowe_beam : t.de_depth;
}

}  // namespace vlk
