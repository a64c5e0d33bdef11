// The work state of the double-scattering calculation of one spectrum: the selectors of the
// current pass, the first-event slab grid with its beam energies and paths, the direction
// grid with its per-direction physics, the element-pair tables and the sub-slab grid of the
// path between the two events. One DsWork is made per call of the driver and reused by all
// its passes; nothing in it is allocated inside the slab or direction loops.
//
// Index conventions (kept by every routine of the calculation):
//  - slab k of the first-event grid runs from 2; index 1 stands for the surface;
//  - sub-slab s of a path runs from 2; index 1 stands for the first-event point. Point s of
//    a path is the start of sub-slab s: e2(s) is the detected energy of a second event
//    there, e1(s - 1) the energy the particle arrives with, and the atoms crossed before it
//    are those of sub-slabs 2..s - 1.
#pragma once

#include <algorithm>
#include <limits>
#include <memory>

#include "datamodel/vlkcom.h"
#include "dscatt/ds_screen_prep.h"

namespace vlk {

// The process of one event.
enum class DsProcess { rbs, erd };


// The settings of the double-scattering keywords of spectrum g under the names the
// calculation uses (the data model keeps the names of the geometry-file reader).
struct DsSettings {
    bool grazing = false;           // rebuild the grid at layer boundaries ("precise")
    bool no_small_angle = false;    // "ngr"
    bool no_path_cutoff = false;    // "nco"
    bool no_particle_loss = false;  // "npl"
    bool auto_pairs = false;        // no element line: pairs are chosen by weight
    bool coarse = false;            // "normal", "fast": coarser depth grid and energy walk (ds_reject >= 0.03)
};
DsSettings ds_settings(const Vlkcom& v, int g);
// The least share of left-out weight that makes a calculation coarse: that of "normal".
inline constexpr float kDsCoarseReject = 0.03f;

inline constexpr int kDsMaxSlabs = 2000;
inline constexpr int kDsMaxSubslabs = 2000;
inline constexpr int kDsMaxDirections = 5000;
inline constexpr int kDsSubTable = 2501;  // entries of the per-path tables
inline constexpr int kDsHistBins = 300;
// The energy grid the double scattering is summed on: bins of a fixed share of the beam
// energy (1 keV at 2 MeV), up to 5 % above it, whatever the spectrum's channels. The
// spectrum's channels take their share of the binned counts afterwards.
inline constexpr int kDsBinsPerBeam = 2000;
inline constexpr int kDsBins = kDsBinsPerBeam + kDsBinsPerBeam / 20;

// The path of one slab and direction between the two events, and what the channel
// projection reads of it: the scratch of one thread. Filled by the path routines, read by
// the projection; nothing in it outlives the direction being summed, except the trend
// counters, which the summation collects after every slab.
struct DsPath {
    int nsub = 2;
    FArray<float, 1> sub_len, sub_part, cum_len;
    FArray<float, 2> sub_conc;  // (sub-slab, element)
    FArray<int, 1> sub_layer, sub_slab;
    FArray<float, 2> e1, e2;    // (sub-slab, element)
    FArray<int, 1> nsub_el, esign, last_point;
    FArray<bool, 1> rising;
    FArray<float, 1> slab_atoms, eout_iso, cum_atoms;
    // The first leg's walks of the elements still above the floor while the path is laid
    // (LAYERM_SAMPLE): the energy at the end of the last sub-slab walked, that sub-slab's
    // stopping.
    FArray<float, 1> walk_e, walk_stop;
    float yield = 0;              // the first-event factor of the current element pair
    int trend[4] = {0, 0, 0, 0};  // [1] rising, [2] falling, [3] trend changed

    void allocate(int nels);
};

// The double-scattering counts of a group of directions (energy bins 1..kDsBins) and the
// bins they reached, lo..hi (none when lo > hi).
struct DsCounts {
    FArray<float, 1> counts;
    int lo = std::numeric_limits<int>::max(), hi = 0;
    void add(int c, float y) {
        counts(c) += y;
        lo = std::min(lo, c);
        hi = std::max(hi, c);
    }
    // y spread evenly over bins c..top.
    void add_spread(int c, int top, float y) {
        const float share = y / static_cast<float>(top - c + 1);
        for (int b = c; b <= top; ++b) counts(b) += share;
        lo = std::min(lo, c);
        hi = std::max(hi, top);
    }
    // Zero again, touching only the channels reached.
    void clear() {
        for (int c = lo; c <= hi; ++c) counts(c) = 0.0f;
        lo = std::numeric_limits<int>::max();
        hi = 0;
    }
};

class DsThreads;

struct DsWork {
    // ---- pass selectors
    int g = 0;  // the spectrum (geometry) being calculated
    int ipart = 1;
    DsProcess process[3] = {DsProcess::rbs, DsProcess::rbs, DsProcess::rbs};  // [1], [2]
    int el_lo[3] = {0, 1, 1};
    int el_hi[3] = {0, 0, 0};
    int max_slabs = kDsMaxSlabs;
    int max_subslabs = kDsMaxSubslabs;
    // The longest path (1e15 at/cm2) a once-scattered particle of the pass can travel before
    // its energy falls to the floor, with a margin: a path is cut into sub-slabs no further.
    float path_reach = std::numeric_limits<float>::infinity();

    // ---- first-event grid
    FArray<float, 1> dx, rem, path_in, path_out, ebeam, trans, loss;
    FArray<float, 2> conc;  // (slab, element)
    FArray<int, 1> slab_layer;
    int nslab = 2;
    int grid_end = 2;        // first free slab index (or the limit)
    bool grid_cut = false;   // the grid stopped at max_slabs before the sample's bottom

    // The first event of slab k happens at the beam energy at the slab's top, or, on the
    // thicker slabs of a coarse calculation, at the mean of its top and bottom energies
    // (the slab's mean cross section rather than its top's: the top's underestimates it).
    bool coarse = false;
    float first_energy(int k) const { return coarse ? 0.5f * (ebeam(k) + ebeam(k + 1)) : ebeam(k); }

    // ---- direction grid (Part: equal-area grids)
    int np = 0;
    int nc = 0;
    float mid_width = 0;
    FArray<int, 1> ring_n, np_c_cum;             // ring_n(1..nc), np_c_cum(0..nc)
    FArray<float, 1> ring_area, ring_edge;        // (0..nc)
    FArray<float, 1> theta, phi, theta_in, wdir, wring, psi1, psi2, pathfac, cosref, weight;
    FArray<bool, 1> keep, regular, cut, dir_ok, forward;
    FArray<float, 2> sig1, sig2;      // (direction, element)
    FArray<float, 2> cs1, cs2;        // (element, direction)
    FArray<float, 2> recoi1, recoi2;  // (element, direction)
    FArray<ScreenPrep, 2> scr1, scr2;  // (element, direction): screening of both events
    FArray<int, 1> order;             // sort index of the directions or pairs
    float domega = 0;
    float ycoef = 0;
    int trend[4] = {0, 0, 0, 0};  // the pass's paths: [1] rising, [2] falling, [3] trend changed

    // ---- element pairs
    FArray<bool, 2> prec_fwd, prec_bwd;  // (i1, i2)
    FArray<bool, 1> allow1;

    // ---- the path of the serial callers (the grazing test of the grid, the stopping foil)
    DsPath path;

    // ---- progress of the summation: the share done, printed every tenth slab
    FArray<float, 1> progress;  // (1..kDsMaxSlabs / 10)
    int nprogress = 0;

    // ---- the threads of the direction sum (made at the first pass that needs them)
    std::shared_ptr<DsThreads> threads;

    // ---- mixture stopping of every layer at the nodes of the stopping grids, as the paths
    // read it (max(0, sum of concentration times table entry)): stop_in(node, layer) on the
    // pass's leg of the path between the events, stop_out(node, layer) on the detected
    // particle's leg; made by DOUBLE_SCATT_CALC (layer_stops false until then).
    FArray<float, 2> stop_in, stop_out;
    bool layer_stops = false;

    // ---- exit energies: exit(n, c) is the energy at the surface of a particle that leaves
    // the bottom of slab c (c = 1: the surface itself) with the energy of node n of the
    // detected particle's stopping grid, crossing slabs c..2; 0 when it stops on the way.
    FArray<float, 2> exit;  // (0..exit_nodes, 1..max_slabs)
    int exit_nodes = 0;
    float exit_origin = 0, exit_step = 1;

    // ---- the energy bins of the sum: bin b holds the detected energies (b - 1) bin_width ..
    // b bin_width (keV), b = 1..kDsBins
    float bin_width = 1.0f;
    // The walk of a path over the bins steps bin_stride bins at a time and spreads each
    // step's counts evenly over its bins (1: bin by bin).
    int bin_stride = 1;
    FArray<float, 1> bins;

    // ---- scattered beam through the stopping foil
    FArray<float, 1> ehist;  // (0..300)

    // Allocates every table for nels elements.
    void allocate(int nels);
};

}  // namespace vlk
