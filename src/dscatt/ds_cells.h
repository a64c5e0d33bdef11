// The cells of the direction grid: the cross-section factors of both events averaged over
// each direction's cell, the cells near a divergent angle (kept in part, or dropped), and
// the ranking of the directions by their expected contribution.
#pragma once

#include <vector>

#include "dscatt/ds_work.h"

namespace vlk {

// Scratch of the cell integration: the factors of one row of seven azimuth points and the
// row averages, per element.
struct CellScratch {
    std::vector<float> f1, f2, g1, g2;  // (element, point) with 7 points each
    explicit CellScratch(int nels);
};

// Integrates the angular factors of both events over the part of the cell [t0, t0 + dt] x
// [p0, p0 + dp] of direction j outside the cut-off cones of the divergent angles: sig1(j, .)
// the first event's integral over that part per unit solid angle of the cell (with wdir and
// wring), sig2(j, .) the second event's mean over it. Clears regular(j) when the cell's
// centre lies within a cone; returns the part's share of the cell (0 to 1).
float INTEGRA_CS_J(const Vlkcom& v, DsWork& w, CellScratch& s, float t0, float dt, float p0, float dp, int j);

// Prepares every direction of the grid: event angles, reference cosine, the path-ratio
// test, the cell integrals, reduced cells, importance weights and the selection dir_ok.
void ANGLES_DS(const Vlkcom& v, DsWork& w);

}  // namespace vlk
