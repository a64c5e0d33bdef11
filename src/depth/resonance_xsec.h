// Cross section of a resonance-profiling element averaged over the energy distribution of
// the beam at a depth: a Gaussian of the beam's spread, or a gamma-shaped energy loss folded
// with the Gaussian spread of the incoming beam; then averaged over the beam energies a slab
// covers (Simpson's rule on panels whose edges include every table energy inside the slab,
// so a narrow resonance is never stepped over).
//
// The table is the resonant element's tabulated cross section (mb/sr against keV) with its
// running integral and equal-step start index, as XsecTableView holds it; means over an
// energy interval follow the table rule of interval_mean.
#pragma once

#include "datamodel/records_detector.h"
#include "physics/xsec_tables.h"
#include "toolbox/constants.h"

namespace vlk {

class ResonanceAverageGrid;

// Why a gamma-shaped average gave 0 instead of a cross section. The interactive program
// paused on these; a batch run logs them and goes on (see NRP_FAULT_LINES).
enum class NrpFault { none = 0, spread_below_beam = 1, energy_above_beam = 2 };

// The two console lines of a fault.
struct NrpFaultLines {
    const char* first;
    const char* second;
};
NrpFaultLines NRP_FAULT_LINES(NrpFault f);

// Weights of a Gaussian of standard deviation s cut into bins of width h: bin 0 is
// [-h/2, h/2], bin b (1 .. nbins) is [b h - h/2, b h + h/2] on either side; each weight is
// Simpson's rule over its bin of the normalised density, so q(0) + 2 sum q(b) is about the
// probability within (nbins + 1/2) h. q needs nbins + 1 entries. s must be > 0.
void gaussian_bin_weights(float h, float s, int nbins, float* q);

// The Gaussian bins of the resonance averaging: 50 bins on each side covering 4.798526
// standard deviations.
inline constexpr int kResonanceBins = 50;
inline constexpr float kResonanceRange = kGaussTail;

// Mean of the table over the interval of width |h| centred on e, clipped at 0 keV (an
// interval clipped to [0, hi] takes the mean over that part). 0 when the interval lies
// entirely at or below 0 keV; the last tabulated value when the interval starts above the
// last table energy or reaches past the equal-step grid.
float INTERP_SIGMA(float e, const XsecTableView& t, float h);

// The table averaged over a Gaussian of mean e and spread s (standard deviation, keV), in
// the bins above, each bin taking the table's mean over it; s <= 0 gives the table at e.
float gaussian_resonance_average(float e, float s, const XsecTableView& t);

// The cross section averaged over the beam energy distribution of mean e and spread s
// (standard deviation, keV). A Gaussian shape: s = 0 gives the table at e. A gamma shape: a
// gamma distribution of the loss e0 - e whose spread is the straggling part of s (s with
// the beam spread sb taken out in quadrature), folded with the Gaussian beam spread sb.
// No shape gives 0. A gamma case with s < sb or e > e0 gives 0 and reports it in *fault
// (when given). With a grid (of table t, depth/resonance_grid.h) the Gaussian shape reads
// the average from it.
float RESONANCE_NRP_SINGLE(float e, float s, StragglingShape shape, float sb, float e0, const XsecTableView& t,
                           NrpFault* fault = nullptr, const ResonanceAverageGrid* grid = nullptr);

// Mean cross section over a slab whose top has mean beam energy e1 and bottom e2 (e1 >= e2),
// spreads s1 and s2 (standard deviations, keV) at top and bottom, linear in energy between.
// w: in, the value at e1 carried from the slab above (negative: none); out, the value at e2.
// n: the number of table points searched for table energies strictly inside the slab.
float RESONANCE_NRP(int n, float e1, float e2, float s1, float s2, float& w, StragglingShape shape, float sb,
                    float e0, const XsecTableView& t, NrpFault* fault = nullptr,
                    const ResonanceAverageGrid* grid = nullptr);

}  // namespace vlk
