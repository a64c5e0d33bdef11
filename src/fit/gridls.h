// The coordinate grid search: one sweep over every fitted quantity of the current sample,
// each searched alone by search_scalar (fit/line_search.h) with the others held fixed. A
// sweep walks lists of named fitted quantities, kind by kind, in a fixed order; each kind
// names its scalar, its increment, the clamp after a change, the clamp after the reversal
// of the first step, and what a failed search puts back.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "datamodel/vlkcom.h"
#include "dscatt/double_scattering.h"

namespace vlk {

// The kinds of fitted quantity, in the order of a sweep; the indices each one uses.
enum class FitKind : int {
    kElementFraction,        // molcomp(i, j, k): molecule, sub-molecule, element position
    kSubmoleculeFraction,    // molsubcomp(i, j): molecule, sub-molecule
    kThickness,              // thick(i)
    kConcentration,          // atconc(j, i): layer i, molecule j
    kFormulaParameter,       // formula_par(i, 1): row i (parameter a(i-1))
    kExperimentParameter,    // exp_par(i, j): slot, spectrum
    kRoughness,              // roughpar(i, j): parameter row, layer
    kMsCoefficient,          // mspoly(i, j, k): element, coefficient, spectrum
    kSensitivityPoint,       // ynr(i, sims_el(j), j): point, depth-profile spectrum
    kSensitivityParameter,   // vals_sigma_function(j, i, 1): parameter, spectrum
    kNdpBackground,          // i = 1 amplitude, 2 slope of the NDP background
    kStoppingCoefficient,    // fitted_tables.mcoeff_fit(i), i = 1..8
    kXsecPoint,              // fitted_tables.ynr_fit(i)
    kDensity,                // moldens(i, j): molecule, sub-molecule
};

struct FittedQuantity {
    FitKind kind;
    int i = 0, j = 0, k = 0;
    bool operator==(const FittedQuantity&) const = default;
};

// The fitted quantities of one kind, in the order a sweep searches them. kThickness lists the
// layers: per layer its thickness (when thicknesses are fitted), then its molecule
// concentrations (when compositions are fitted); a layer of one pure molecule is skipped
// while it is walked. Kinds whose switch is off give an empty list.
std::vector<FittedQuantity> fitted_quantities(const Vlkcom& v, FitKind kind);

// The figure of merit of the present state with the spectra marked in recalc. A test hands
// in its own; empty means the sample's: NXRIDODA, or in the stopping-fit mode RECALC_FITSC
// then X2_FITSC.
using FigureOfMerit = std::function<float(Vlkcom&)>;

// The sample's figure of merit, as above; the simulation's notes are written out.
float sample_figure_of_merit(Vlkcom& v);

// The same, writing nothing: what the simulation had to say stays in v.simulation.notes for
// the caller to write (an evaluation in a thread whose outcome the caller may drop).
float sample_figure_keeping_notes(Vlkcom& v);

// The double-scattering background of every spectrum with a `ds` line (not PIXE) computed
// afresh for the state in the model (refresh_double_scattering, which leaves a depth
// profile's alone), what the calculation says written out. True when some spectrum has
// such a line. The fit's renewal of its background; `floor` kWholeSpectrum for the state a
// fit ends on, whose background the final synthesis then takes as it is.
bool renew_double_scattering_backgrounds(Vlkcom& v, DsFloor floor = DsFloor::kWindows);

class TrialReplicas;

// Figures of grid-search states that the sweeps of this process took from the threads that
// evaluated them beforehand.
std::uint64_t grid_figures_taken_ahead();

// One sweep. On return the model holds the new state and x2 the figure of merit of its last
// evaluation; x2 is left alone when nothing is fitted. Evaluations made are added to
// *evaluations when given. With `ahead` (replicas of the sample's own objective on models
// only; see grid_replicas), the searches of the layers, compositions, densities and the other
// quantities whose limits change the model alone, made while every spectrum is simulated,
// have their likely next states evaluated in its threads beforehand: the search takes a
// thread's figure for a state only where the model is the one that thread evaluated, and
// evaluates the state it ends in itself, so the sweep is the serial one bit for bit.
void GRIDLS(Vlkcom& v, float& x2, const FigureOfMerit& fom = {}, long* evaluations = nullptr,
            TrialReplicas* ahead = nullptr);

}  // namespace vlk
