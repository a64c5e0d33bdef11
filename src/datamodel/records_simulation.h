// Switches and hand-off values of the spectrum simulation that live for the whole run:
// the particle kind of the stopping lookups, the moments of a run the synthesis must
// know about, the figure-of-merit bookkeeping, and the scalars by which the synthesis
// hands one channel's deposit to the depth convolution.
#pragma once

#include <vector>

#include "datamodel/simulation_notes.h"

namespace vlk {

// Stopping of the slabs of the current depth grid on the spectrum's stopping grid: one
// table per leg for every run of slabs of the same material, so that a lookup in the
// loops is one index and one load. Rebuilt with the grid's energies; the sums are those
// of the slab lookup itself, so both give the same value.
struct SlabStopping {
    bool operator==(const SlabStopping&) const = default;
    int points = 0;                 // entries per table: innstop + 1
    float origin[2] = {0, 0};       // grid of leg 1 and leg 2: energy = origin + k * step
    float step[2] = {1, 1};
    int classes = 0;                // tables in use
    std::vector<float> table;       // (points, leg, class), points fastest
    std::vector<int> slab_class;    // class of grid entry j
    std::vector<float> exit_loss;   // factg2 x slab_thick(j): the outgoing path through entry j
    std::vector<int> grid_index;    // (points, leg): table index of each grid energy
    float indexed_origin[2] = {0, 0};  // the grid grid_index was made for (points 0: none)
    float indexed_step[2] = {0, 0};
    int indexed_points = 0;
};

struct SimulationState {
    bool operator==(const SimulationState&) const = default;
    int ipart = 1;                // particle kind of stopping lookups: 1 beam, 2 detected
    bool spread_ready = false;    // the energy-spread tables are valid (set by the cross-section
                                  // loading, cleared around the grid pass that rebuilds them)
    bool nrp_yield_on = false;    // the current EDOUT run produces the resonance yield
    int nrp_ie0 = 0;              // beam energy of the resonance scan being tabulated
    bool flag_final = false;      // final simulation of a sample
    bool flag_newb = false;       // keep the layer partial spectra of the latent model
    bool verbosity2_on = false;   // the latent-spectrum builder writes its verbose tables
    bool flag_verbose3 = false;   // write the verbose dump of every isotope

    // Figure of merit.
    float nspec_eff = 1;          // spectra of the sample that are not summed into another
    float layer_penalty_ref = 0;  // 100 - nlay * layer_penalty at the fit's reference moment
    float npts_x2 = 0;            // points counted by the last per-spectrum figure

    // Deposit handed to the depth convolution: values(0) holds the yield.
    int ich = 0;                  // channel of the deposit
    float slice_energy = 0;       // mean beam energy of the slice, keV
    int npts_conv = 0;            // row of the element's energy-spread table last found
    int spread_row_near = 0;      // bracketing row of the last deposit's width: where the next
                                  // search begins (it does not change the row found)
    bool flag_new_el = false;     // a new element begins: the kernel must be rebuilt
    int rows_fall_g = 0;          // table (spectrum, element) whose row order was checked last,
    int rows_fall_e = 0;          // and whether its energies never rise with the row
    bool rows_fall = false;
    int conv_left = 0;            // values(-conv_left..conv_right) hold the deposit; the
    int conv_right = 0;           // synthesis sets both to 0 (one value) before each deposit

    SlabStopping slab_stopping;

    // Console texts and diagnostic files of the last simulations, written by their caller.
    SimulationNotes notes;
};

}  // namespace vlk
