// Scalars of the fitting run of one sample: the best figure of merit, the annealing's
// temperature as the result files print it, the thresholds that renew double scattering
// and the outside depth programs, and what the grid-search drivers keep between sweeps.
#pragma once

#include <array>

namespace vlk {

struct FitRunState {
    bool operator==(const FitRunState&) const = default;
    float x2best = 0;             // figure of merit of the state in the model
    float temperature = 0;        // annealing temperature; kept from sample to sample
    float ds_recalc_factor = 5;   // relative move of x2best that renews double scattering
    float ms_recalc_factor = 2;   // ... and the outside depth programs
    bool xnr_grid_on = false;     // the grid search may move the fitted cross-section points
    // Grid steps of the formula parameters a0..a9 (entries 1..10; 0 unused).
    std::array<float, 11> vformula{};
    int nfit_channels = 0;        // fitted points of all spectra of the sample
    // The fit's targets leave no point to compare in any spectrum with a figure of its own
    // (fit_target.h): the figure, a sum over nothing, is shown as Infinity, never as the 0
    // of a perfect fit.
    bool nothing_compared = false;
    // Most sweeps of one grid-search run; the sweeps end earlier when the figure of merit
    // settles.
    int max_sweeps = 100;

    // ---- The annealing schedule of the sample and its working values.
    float t0 = 0;                 // start temperature
    int lmarkov = 0;              // most moves proposed at one temperature
    float cooling = 0;            // cooling factor, 0 < c < 1
    float n_eff = 0;              // effective number of free molecules behind lmarkov
    float var = 1;                // step scale of every trial move
    int naccepted = 0;            // accepted moves at the present temperature
    bool nlay_changed = false;    // the last layer-count move changed the number of layers
    float stop_move_gridls_prob = 0;  // chance of a few grid sweeps inside a chain move
};

}  // namespace vlk
