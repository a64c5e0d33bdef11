// The trial moves of the annealing. Each draws its random numbers from the run's one
// generator in a fixed order (unused draws included, so that a fit is repeatable from its
// seeds), changes the fitted model of the current sample in place, and clamps what it
// changed through the limit routines.
#pragma once

#include "datamodel/vlkcom.h"
#include "fit/gridls.h"

namespace vlk {

// One trial move of the sample: layer count, thicknesses and compositions, the molecules,
// one formula parameter, the fitted stopping coefficients or cross-section points. The
// figure of merit is used only by the few grid sweeps a move may run (empty: the sample's).
void TRANSIT(Vlkcom& v, const FigureOfMerit& fom = {});

// A layer-count move: join two neighbouring layers, split one, or insert a thin one
// between two; sets fit_run.nlay_changed.
void TRANSIT_JOINSPLIT(Vlkcom& v);

// Merges layers k and k+1 (1 <= k < nlay); draws no random number.
void TRANSIT_JOIN(Vlkcom& v, int k);

// Moves the molecule concentrations of one layer.
void TRANSIT_LAYCOMP(Vlkcom& v);

// Moves points of the fitted cross-section table (points 9 and up, centres below the
// highest beam energy) and hands the new values to every spectrum that uses the table.
void TRANSIT_XNR(Vlkcom& v);

// The fewest points a fitted cross-section table may have when a fit moves its points at
// random: the centres of a change run from point 11 to the last but two.
inline constexpr int kLeastFittedXsecPoints = 13;

// Stops the run with a message naming the element, the spectrum and the file when the
// fitted cross-section table has fewer than kLeastFittedXsecPoints points; nothing when no
// table is fitted. Called when an annealing fit starts, once the tables are read.
void check_fitted_xsec_points(Vlkcom& v);

// Moves the fitted experiment parameters, the NDP background and the multiple-scattering
// polynomial of every spectrum, and brings their dependent set-up up to date.
void TRANSIT_CALIB(Vlkcom& v);

}  // namespace vlk
