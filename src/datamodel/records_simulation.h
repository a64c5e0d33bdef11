// Switches and hand-off values of the spectrum simulation that live for the whole run:
// the particle kind of the stopping lookups, the moments of a run the synthesis must
// know about, the figure-of-merit bookkeeping, and the scalars by which the synthesis
// hands one channel's deposit to the depth convolution.
#pragma once

#include <memory>
#include <vector>

#include "datamodel/simulation_notes.h"

namespace vlk {

// The rounding of energies to the stopping grid of one spectrum, made once per grid: the
// table index of each grid energy, and the index floors, by which a path whose energy
// changes little from step to step finds its index with a comparison or two.
struct GridIndexing {
    float origin[2] = {0, 0};       // the grid of leg 1 and leg 2 (points 0: nothing made)
    float step[2] = {0, 0};
    int points = 0;
    std::vector<int> grid_index;    // (points, leg): table index of each grid energy
    // (0 .. points, leg): the lowest energy whose table index is at least k (k = 1 ..
    // points - 1), -inf at k = 0 and NaN at k = points
    std::vector<float> index_floor;
    bool floors_valid[2] = {false, false};  // the grid's rounding never falls as the energy
                                            // rises (a positive finite step), floors set
};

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
    std::vector<GridIndexing> indexing;  // per spectrum g (at g - 1), kept between builds
    int spectrum = 1;               // whose grid the tables are on
    // While a resonance scan runs, its points' grids share the tables of their materials: the
    // set-up, the model and the grid are those of the whole scan. keyed tables are kept from
    // one build to the next, each with the concentrations it was made for (class_conc, nels
    // a class; NaN where a class is not one of a layer's element sum).
    bool scan_reuse = false;
    int keyed = 0;
    std::vector<float> class_conc;
    const GridIndexing& grid() const { return indexing[static_cast<std::size_t>(spectrum - 1)]; }
};

struct SpectrumWorkers;    // simulation/spectrum_workers.cpp
struct GammaPointWorkers;  // simulation/gamma_threads.cpp
class TrialReplicas;       // fit/trial_replicas.h

// The worker threads that simulate the spectra of one sample side by side, each with its
// own copy of the state. A copy of the state starts without workers of its own and never
// shares the original's: copying or assigning leaves the pool as it is.
struct WorkerPool {
    WorkerPool() = default;
    WorkerPool(const WorkerPool&) {}
    WorkerPool& operator=(const WorkerPool&) { return *this; }
    bool operator==(const WorkerPool&) const { return true; }
    std::shared_ptr<SpectrumWorkers> workers;
    // The threads that simulate the combinations of thickness points of layers with
    // gamma-distributed thickness side by side.
    std::shared_ptr<GammaPointWorkers> gamma_points;
    // The annealing's trial replicas, from the start temperature's moves to the chain that
    // follows them (fit/trial_replicas.h): their threads then make their workspaces once.
    std::shared_ptr<TrialReplicas> trial_replicas;
    // The spectra go to the workers whenever that pays. Off where the state is itself one
    // of several evaluated side by side in threads (the annealing's trial replicas and the
    // chain state while a batch of them runs), so that threads do not nest. The workers
    // follow the tables a fit renews through their generations
    // (datamodel/table_generation.h), and the run driver's set-up steps through
    // setup_done (simulation/spectrum_workers.h).
    bool enabled = true;
};

struct SimulationState {
    bool operator==(const SimulationState&) const = default;
    bool spread_ready = false;    // the energy-spread tables are valid (set by the cross-section
                                  // loading, cleared around the grid pass that rebuilds them)
    bool nrp_yield_on = false;    // the current EDOUT run produces the resonance yield
    int nrp_ie0 = 0;              // point of the data file whose beam energy is tabulated
    float nrp_yield = 0;          // its yield (counts), written by the resonance-profiling terms
    bool nrp_scan_on = false;     // a resonance scan runs: the beam energy of its point is
    float nrp_e0 = 0;             // nrp_e0 (keV), not the spectrum's own
    bool flag_final = false;      // final simulation of a sample
    bool note_products = false;   // the synthesis of a fit's start notes, as the final one, what
                                  // reaches a reaction spectrum's foil (SynthesisMemory)
    bool flag_newb = false;       // keep the layer partial spectra of the latent model
    bool verbosity2_on = false;   // the latent-spectrum builder writes its verbose tables
    bool flag_verbose3 = false;   // write the verbose dump of every isotope
    // The energy spread last written by the verbose dump, kept for a slab whose energy the
    // spread table does not bracket.
    float verbose_fwhm = 0;
    float verbose_dfwhm = 0;

    // Figure of merit.
    float nspec_eff = 1;          // spectra of the sample that are not summed into another
    float layer_penalty_ref = 0;  // 100 - nlay * layer_penalty at the fit's reference moment
    float npts_x2 = 0;            // points counted by the last per-spectrum figure

    // What carries from one deposit of the depth convolution to the next (the deposit
    // itself is an argument).
    int npts_conv = 0;            // row of the element's energy-spread table last found
    int spread_row_near = 0;      // bracketing row of the last deposit's width: where the next
                                  // search begins (it does not change the row found)
    bool flag_new_el = false;     // a new element begins: the kernel must be rebuilt
    int rows_fall_g = 0;          // table (spectrum, element) whose row order was checked last,
    int rows_fall_e = 0;          // and whether its energies never rise with the row
    bool rows_fall = false;
    int conv_left = 0;            // channels the last gamma-kernel deposit reached below
    int conv_right = 0;           // and above its own channel
    // The channels whose deposits noted a kernel width for the low-energy shift
    // (scratch_buffers.shift_sigma: shift_bottom..shift_top, empty when the bottom lies
    // above the top), the tail point (sigmas) of those kernels, and the channels a
    // deposit notes its width at: from the first of window 1 (shift_first) to the last
    // synthesised (shift_last).
    int shift_bottom = 1;
    int shift_top = 0;
    float shift_tail = 0;
    int shift_first = 1;
    int shift_last = 0;

    SlabStopping slab_stopping;

    // The stack the depth formula is evaluated on while a grid is made (the interpreter
    // itself is read only).
    std::vector<float> formula_stack;

    // Console texts and diagnostic files of the last simulations, written by their caller.
    SimulationNotes notes;

    WorkerPool worker_pool;
};

}  // namespace vlk
