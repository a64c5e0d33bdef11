// The slab stopping tables of the current depth grid (datamodel SlabStopping): built from
// the slab lookup SE on every point of the stopping grid, shared by runs of slabs of the
// same layer and composition, and read with the same nearest-point rounding as SE.
#pragma once

#include <cstddef>

#include "datamodel/spectrum_evaluation.h"
#include "physics/stopping_grid.h"

namespace vlk {

// Builds the tables of the grid entries 1..nslab+1 of spectrum g into the evaluation's work.
void build_slab_stopping(const SpectrumEvaluation& ev);
void build_slab_stopping(Vlkcom& v, int g);

// Stopping (eV per 1e15 at/cm2) of grid entry j at energy e on leg 1 or 2: SE(v, g, e, j, leg).
inline float slab_se(const SlabStopping& s, float e, int j, int leg) {
    const int l = leg - 1;
    const int i = StoppingGrid{s.origin[l], s.step[l]}.index(e, s.points - 1);
    const std::size_t at = (static_cast<std::size_t>(s.slab_class[static_cast<std::size_t>(j)]) * 2 +
                            static_cast<std::size_t>(l)) * static_cast<std::size_t>(s.points) +
                           static_cast<std::size_t>(i);
    return s.table[at];
}

// The table index of each grid energy and the index floors of both legs of the grid
// whose origin, step and points g holds; floors only for a grid with a positive finite
// step and a finite origin.
void index_grid(GridIndexing& g);

// The table index of energy e on leg 1 or 2, found from the index k of a nearby energy
// by stepping across the floors: the index slab_se rounds e to, when floors_valid[leg -
// 1]. A NaN energy has index 0.
inline int slab_index_from(const GridIndexing& g, float e, int k, int leg) {
    const float* floor = g.index_floor.data() + static_cast<std::size_t>(leg - 1) * static_cast<std::size_t>(g.points + 1);
    if (e != e) return 0;
    while (e < floor[k]) --k;
    while (e >= floor[k + 1]) ++k;
    return k;
}

// Stopping of grid entry j at table index k of leg 1 or 2.
inline float slab_se_at(const SlabStopping& s, int k, int j, int leg) {
    return s.table[(static_cast<std::size_t>(s.slab_class[static_cast<std::size_t>(j)]) * 2 +
                    static_cast<std::size_t>(leg - 1)) * static_cast<std::size_t>(s.points) +
                   static_cast<std::size_t>(k)];
}

}  // namespace vlk
