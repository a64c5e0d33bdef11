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
#include <vector>

#include "datamodel/vlkcom.h"
#include "dscatt/ds_screen_prep.h"

namespace vlk {

// The process of one event.
enum class DsProcess { rbs, erd };

// The set-up's directions as the calculation takes them, in the frame of the direction grid
// (z the outward normal, y in the plane of incidence): the beam travels along
// (0, sin alpha, -cos alpha) with alpha >= 0, and `detector` points from the sample to the
// detector. Mirror images of a set-up (the beam or the detector on the other side of the
// normal or of the plane of incidence: the signs of the angles) and the forms that write one
// set-up in another geometry type take the same directions, so they give the same background
// whatever the direction grid's own symmetry. Made by ds_geometry (ds_events.h).
struct DsGeometry {
    float alpha = 0.0f;                      // incidence angle (rad), >= 0
    double detector[3] = {0.0, 0.0, 1.0};    // unit vector towards the detector
};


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
// The scattering directions and the coarseness of the paths' sub-slabs of spectrum g's
// calculation: those of the numeric "ds" line, or a preset's (full, fast, precise, normal)
// from the angles of the state in the model, which a fit may have moved since the geometry
// file was read.
int ds_directions(const Vlkcom& v, int g);
float ds_path_coarseness(const Vlkcom& v, int g);
// The least share of left-out weight that makes a calculation coarse: that of "normal".
inline constexpr float kDsCoarseReject = 0.03f;
// The largest share of the element pairs' weight left out, whatever the directions give up.
inline constexpr float kDsPairReject = 0.001f;
// The largest share of the directions' weight left out ("precise" leaves out this much;
// "normal" and "fast", which give up 3 %, leave out no more of the directions).
inline constexpr float kDsDirectionReject = 0.01f;
// The shares of the weight that spectrum g's calculation leaves out, as the calculation and the
// results file take them: of the directions the keyword's share capped at kDsDirectionReject
// (0 after an element line, which sets no share); of the element pairs, chosen by weight only
// without an element line, the keyword's share capped at kDsPairReject, else 0.
float ds_direction_share(const Vlkcom& v, int g);
float ds_pair_share(const Vlkcom& v, int g);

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
// The depths the counts come from are noted on bands of this many energy bins (16 keV at a
// beam of 2 MeV: finer than the resolution's fold at most energies).
inline constexpr int kDsReachBandBins = 16;
inline constexpr int kDsReachBands = (kDsBins + kDsReachBandBins - 1) / kDsReachBandBins;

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
    FArray<int, 1> first_point;  // (element): the first point whose twice-scattered particle gets out
    FArray<bool, 1> rising;
    FArray<float, 1> slab_atoms, eout_iso, cum_atoms;
    // The first leg's walks of the elements still above the floor while the path is laid
    // (LAYERM_SAMPLE): the element, the energy at the end of the last sub-slab walked, that
    // sub-slab's stopping.
    FArray<int, 1> walk_el;
    FArray<float, 1> walk_e, walk_stop;
    float yield = 0;              // the first-event factor of the current element pair
    int trend[4] = {0, 0, 0, 0};  // [1] rising, [2] falling, [3] trend changed
    // Over every path this scratch projected: the counts of the pieces of path whose deeper
    // event lies in slab q of the first-event grid, per band of kDsReachBandBins energy bins
    // of their detected energy, before the resolution's fold: reach_counts(band, q). What
    // the result files need to know of the depth the background comes from; it outlives
    // the directions.
    FArray<double, 2> reach_counts;

    void allocate(int nels, int slabs = kDsMaxSlabs);
    // Adds y, spread evenly over the detected energies a..b (in bins: bin c holds c - 1..c;
    // either order; the share outside 0..kDsBins left out, as the counts are), to the bands
    // of slab q (clamped to the table).
    void note_counts(int q, double a, double b, float y);
    // Adds y, all in energy bin c (1..kDsBins), to its band of slab q.
    void note_bin(int q, int c, double y) {
        const int top = static_cast<int>(reach_counts.ubound(2));
        reach_counts((c - 1) / kDsReachBandBins + 1, std::clamp(q, 1, top)) += y;
    }
};

// The double-scattering counts of a group of directions (energy bins 1..kDsBins) and the
// bins they reached, lo..hi (none when lo > hi).
struct DsCounts {
    FArray<float, 1> counts;
    int lo = std::numeric_limits<int>::max(), hi = 0;
    // Counts spread evenly over runs of whole bins, kept as the change of the per-bin amount
    // where a run starts and ends (bins steps_lo..steps_hi) until settle(): a piece of path
    // costs the same whatever the number of bins it covers.
    FArray<double, 1> steps;
    int steps_lo = std::numeric_limits<int>::max(), steps_hi = 0;

    void allocate();
    void add(int c, float y) {
        counts(c) += y;
        lo = std::min(lo, c);
        hi = std::max(hi, c);
    }
    // y spread evenly over the positions a..b (in bins: bin c holds c - 1..c), the share
    // outside 0..kDsBins left out; a and b in either order; a piece of a single position
    // goes whole to its bin.
    void add_even(double a, double b, float y);
    // Moves the runs of add_even into counts.
    void settle();
    // Zero again, touching only the channels reached.
    void clear();
};

inline void DsCounts::add_even(double a, double b, float y) {
    if (!(y != 0.0f)) return;
    if (b < a) std::swap(a, b);
    const int n = counts.ubound(1);
    const double top = n;
    if (!(b > a)) {
        if (a >= 0.0 && a <= top) add(std::clamp(static_cast<int>(a) + 1, 1, n), y);
        return;
    }
    const double per_bin = static_cast<double>(y) / (b - a);
    const double from = std::max(a, 0.0), to = std::min(b, top);
    if (!(to > from)) return;
    // Bins first..last (from 1) hold the piece; the end bins take their shares.
    const int first = std::min(static_cast<int>(from), n - 1) + 1;
    const int last = std::min(static_cast<int>(to), n - 1) + 1;
    if (first == last) {
        add(first, static_cast<float>(per_bin * (to - from)));
        return;
    }
    add(first, static_cast<float>(per_bin * (static_cast<double>(first) - from)));
    add(last, static_cast<float>(per_bin * (to - static_cast<double>(last - 1))));
    if (last > first + 1) {
        steps(first + 1) += per_bin;
        steps(last) -= per_bin;
        steps_lo = std::min(steps_lo, first + 1);
        steps_hi = std::max(steps_hi, last);
    }
}

class DsThreads;

struct DsWork {
    // ---- pass selectors
    int g = 0;  // the spectrum (geometry) being calculated
    DsGeometry geo;  // its directions (ds_geometry), made once per spectrum
    int ipart = 1;
    DsProcess process[3] = {DsProcess::rbs, DsProcess::rbs, DsProcess::rbs};  // [1], [2]
    int el_lo[3] = {0, 1, 1};
    int el_hi[3] = {0, 0, 0};
    // The first-event grid holds slabs 2..max_slabs (the run's internal depth slabs, made
    // in allocate), a path sub-slabs 2..max_subslabs.
    int max_slabs = kDsMaxSlabs;
    int max_subslabs = kDsMaxSubslabs;
    // The length (1e15 at/cm2 along the path) of the sub-slabs of the paths between the
    // events: the run's step (path cutoff times the beam's range step), lengthened where the
    // reach of the paths would take more than max_subslabs of them at it.
    float sub_step = 0;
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
    // The depth (1e15 at/cm2) the grid had to reach where its slabs at the step would run out
    // above the sample's bottom (0: they would not), the factors by which the layers' steps
    // grew to reach it (index L; depth/grid_stretch.h), and the planning's slabs per layer.
    float needed_depth = 0;
    std::vector<float> layer_stretch, layer_need;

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

    // ---- progress of the summation: every tenth slab summed, and the last slab summed (the
    // sum can end early in the last layer), from which the shares done are printed
    FArray<int, 1> progress_slab;  // (1..max_slabs / 10)
    int nprogress = 0;
    int last_slab = 1;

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
    // exit_floor(c): the least energy with which a particle leaving the bottom of slab c
    // reaches the surface with the cut energy exit_cut (c = 1: the cut energy itself). Between
    // the floor and the first node above it that gets out, the exit energy rises from the cut
    // energy: the table's nodes alone would round the floor up to a node at every slab.
    FArray<float, 1> exit_floor;  // (1..max_slabs)
    float exit_cut = 0;

    // ---- the energy bins of the sum: bin b holds the detected energies (b - 1) bin_width ..
    // b bin_width (keV), b = 1..kDsBins
    float bin_width = 1.0f;
    FArray<float, 1> bins;

    // ---- scattered beam through the stopping foil
    FArray<float, 1> ehist;  // (0..300)

    // Allocates every table for nels elements and a first-event grid of `slabs` slabs.
    void allocate(int nels, int slabs = kDsMaxSlabs);
};

}  // namespace vlk
