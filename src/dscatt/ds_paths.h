// The path of a once-scattered particle from the first event at the top of slab k along
// direction j of the grid: its sub-slabs, where each lies in the first-event grid, the
// particle's energy along it, and the energy at the detector after a second event in each
// sub-slab (through the detector's absorber foil or dead layer).
#pragma once

#include "dscatt/ds_work.h"

namespace vlk {

// Width (keV) of the energy bins of the sum of spectrum g: the beam energy over
// kDsBinsPerBeam (1 keV at 2 MeV); independent of the spectrum's channels.
float ds_bin_width(const Vlkcom& v, int g);

// The presets "normal" and "fast" (DsSettings::coarse) trade a little accuracy for time:
// their first-event slabs are kDsCoarseDepth times the thickness the depth coarseness gives
// (each slab's first events at the mean of its top and bottom beam energies, the paths'
// energy lost at the stopping of each sub-slab's middle), and a path goes onto the energy
// bins point to point, each piece between two of its points spread evenly over the
// energies it covers (EXPAND_DS), where the others cut it at every bin.
inline constexpr float kDsCoarseDepth = 3.0f;
// A layer keeps at least the slabs of the keyword's depth coarseness, up to this many, on
// the coarser grid: the first events of a slab happen at its top, and a film of two slabs
// then has half its atoms with nothing of it above them (990e15 at/cm2 of Pt on SiO2 at
// 120 degrees lost a fifth of the counts at 200-400 keV).
inline constexpr int kDsCoarseKeepSlabs = 8;

// The depth coarseness of spectrum g's first-event slabs: the keyword's, times
// kDsCoarseDepth when coarse.
float ds_slab_coarseness(const Vlkcom& v, int g);

// Lowest energy any path is followed to: ten bin widths (10 keV at 2 MeV) above the
// calibration's offset, or above 0 when the offset is below 0. The background below a few
// times this energy depends on where the paths end: it grows without limit as the floor
// falls (the density of two-event energies goes as 1/E there).
float ds_cut_energy(const Vlkcom& v, int g);

// Fills w.stop_in (leg w.ipart) and w.stop_out (leg 2) for every layer of the sample and
// sets w.layer_stops.
void build_layer_stopping(const Vlkcom& v, DsWork& w);

// Builds w.exit for the slab grid of the pass, up to the energy emax (keV), on the nodes of
// the detected particle's stopping grid: every path's exit energy is then one look-up
// instead of a walk back to the surface.
void build_exit_table(const Vlkcom& v, DsWork& w, float emax);

// The energy at the surface of a particle that leaves the bottom of slab c with energy e,
// interpolated in the table; 0 when it stops on the way (at or below the slab's exit floor).
// Between the floor and the first node above it that gets out, linear from the cut energy.
float exit_energy(const DsWork& w, int c, float e);

// The longest path (1e15 at/cm2) that a particle of at most the beam energy can travel on
// leg `leg` of the pass before its energy falls to ds_cut_energy, in the layer of least
// stopping at every energy; infinity when some layer does not stop it. Paths are walked with
// the stopping of the nearest grid node at the energy of each sub-slab's start: the
// caller's margin covers the steps.
float ds_path_reach(const Vlkcom& v, int g, int leg);

// The sub-slabs a path keeps spare below max_subslabs when its sub-slabs lengthen.
inline constexpr int kDsSubSlabsSpare = 10;

// The length (1e15 at/cm2 along the path) of the sub-slabs of pass `leg` of spectrum g: the
// path cutoff times the beam's range step of the leg, or, where the reach `walk` of the
// paths would take more than max_subslabs less kDsSubSlabsSpare and ten of them at that,
// the length at which it takes that many.
float ds_sub_step(const Vlkcom& v, int g, int leg, float walk, int max_subslabs);

// Cuts the path from slab k along direction j (deeper when `forward`) into sub-slabs,
// assigns each to a slab of the first-event grid and fills cum_len. The path ends at the
// sub-slab limit, at w.path_reach, forward after the first sub-slab in a slab from which no
// second event leaves above the floor, and once the first leg's energy of every element
// ELOSS_SAMPLE follows has fallen to the floor: one sub-slab past the furthest such point
// (at least point 2), which is all that ELOSS_SAMPLE and ELOSS_OUT read. The first leg's
// energies after each sub-slab, walked on the way, are left in e1 for ELOSS_SAMPLE.
void LAYERM_SAMPLE(const Vlkcom& v, const DsWork& w, DsPath& path, int k, bool forward, int j);

// The energy e1 of the particle along the path for every first-event element present in
// slab k, 0 past its last point up to the path's end; lowers nsub to the furthest usable
// point. An element absent from slab k gets last_point 2 and no energies. Reads the
// energies LAYERM_SAMPLE walked for the same slab and direction just before.
void ELOSS_SAMPLE(const Vlkcom& v, const DsWork& w, DsPath& path, int k, int j);

// The detected energy e2 of a second event in each sub-slab for every second-event element
// after first scatterer i1, with its trend (rising or falling along the path; a path whose
// trend changes is straightened between its ends), the first usable point (first_point: on
// a path back towards the surface the first points' particles may stop on their way out
// while later ones get out) and the last usable point. With `pairs`
// (the direction's table of element pairs), a second element the pair table leaves out
// after i1 is followed only to its third point: far enough to count its trend, which
// decides where the sum over the slabs ends (DOUBLE_SCATT_CALC), and no further; the
// furthest point (nsub_el) is that of the others.
void ELOSS_OUT(const Vlkcom& v, const DsWork& w, DsPath& path, int i1, int j, const FArray<bool, 2>* pairs = nullptr);

}  // namespace vlk
