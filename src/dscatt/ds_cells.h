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

// Averages the angular factors of both events over the cell [t0, t0 + dt] x [p0, p0 + dp]
// of direction j into sig1(j, .) (with wdir and wring) and sig2(j, .); clears regular(j)
// when the cell's centre lies within the cut-off angle of a divergent angle. With
// `outside_cones` each event's factor counts only the part of the cell outside that event's
// cut-off cone (each of the 7 x 7 points by the share of its piece of the cell outside the
// cone, a linear ramp over the piece): a cell that straddles a cone gives its share on the
// right side of it, and no more.
void INTEGRA_CS_J(const Vlkcom& v, DsWork& w, CellScratch& s, float t0, float dt, float p0, float dp, int j,
                  bool outside_cones = false);

// Prepares every direction of the grid: event angles, reference cosine, the path-ratio
// test, the cell integrals, reduced cells, importance weights and the selection dir_ok.
void ANGLES_DS(const Vlkcom& v, DsWork& w);

}  // namespace vlk
