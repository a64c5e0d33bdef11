// The Gaussian average of a resonance scan's cross-section table (gaussian_resonance_average)
// read from a grid of its values instead of being summed afresh at every node of every slab.
//
// A scan evaluates the average at some 900 nodes a beam energy, each at its own mean energy e
// and spread s, and no two alike: summing the 101 bins each time was nearly all of a scan's
// cost. The average is a smooth function of e on the scale of s and of log s, so the grid
// holds it at levels s_k = 2^(k/32) keV and, on each level, at the energies e_i = i h_k, h_k
// the power of two between s_k / 64 and s_k / 32 (an energy exact in single precision); a
// value between is the cubic (four-point Lagrange) interpolation in e on four neighbouring
// levels, then in log s between them. On a node the grid gives the sum itself. Between nodes
// it follows the smooth part of the sums: where the bins are as wide as a narrow line (large
// spreads) their sum ripples by up to a few 1e-3 of its peak as the line crosses a bin edge,
// and single precision scatters it by about 1e-5; the grid follows neither, and the slabs of
// a scan average both out, so a scan's yields agree with the sums to a few 1e-5 of its peak.
//
// The nodes are filled the first time they are needed, 64 at a time, and never change: a
// node's value is the average at its own (e_i, s_k), whoever fills it. Copies of the state
// (spectrum threads, the annealing's replicas, the chain) share one grid: a thread that finds
// a block of nodes empty fills it and publishes it; a race fills it twice with the same values.
// A grid serves one table; a table that differs in anything (a new set-up, a fitted point)
// takes a new grid. Spreads outside the levels, energies below the second node of their level
// or past the table are summed directly; so is a table the fit moves (spectrum_nrp.cpp).
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "datamodel/synthesis_memory.h"
#include "physics/xsec_tables.h"

namespace vlk {

class ResonanceAverageGrid {
public:
    explicit ResonanceAverageGrid(const XsecTableView& t);
    ~ResonanceAverageGrid();
    ResonanceAverageGrid(const ResonanceAverageGrid&) = delete;
    ResonanceAverageGrid& operator=(const ResonanceAverageGrid&) = delete;

    // True when t is, to the bit, the table the grid was made from (its points, running
    // integral, grid step and length; the start index follows from those).
    bool serves(const XsecTableView& t) const;
    // The Gaussian average at mean energy e and spread s (standard deviation), keV.
    float average(float e, float s) const;

    static constexpr int kLevelsPerOctave = 32;
    static constexpr int kNodesPerSpread = 32;  // at least
    static constexpr int kBlock = 64;
    // Levels from 0.125 keV to 256 keV; spreads outside are summed directly.
    static constexpr int kLowestLevel = -3 * kLevelsPerOctave;
    static constexpr int kHighestLevel = 8 * kLevelsPerOctave;

private:
    struct Level;
    // Block b of level l's nodes (filled when it is not yet).
    const float* block(const Level& l, long b) const;
    const Level& level(int k) const;

    // The table, copied: the grid outlives the set-up arrays it was made from.
    std::vector<float> x_, y_, yint_;
    std::vector<int> index_;
    XsecTableView view_;
    float e_limit_ = 0;  // nodes reach up to e_limit_ + 8 s_k
    mutable std::vector<std::atomic<Level*>> levels_;
};

// The grid of table t held by handle h (a spectrum's synthesis memory): the held one when it
// serves t, else a new one, which the handle then holds.
const ResonanceAverageGrid& resonance_grid_of(ResonanceGridHandle& h, const XsecTableView& t);

}  // namespace vlk
