// Sizing of the per-sample arrays: the pre-scans of a sample's files, the two allocation
// blocks between them, and the grid sizes that the tabulated cross sections of the
// geometries with automatic sublayers ask for.
#pragma once

#include <string>
#include <vector>

#include "datamodel/vlkcom.h"

namespace vlk {

// Sizes and allocates every per-sample array of sample v.isample, before any reader of the
// sample's files runs: installation folder, structure pre-scan, first geometry pre-scan,
// first block, element data, grid defaults, second geometry pre-scan, channel counts,
// cross-section tables, grid sizes (size_internal_grids, size_grid_for_tables), second block (flag_newbag decided
// by CHECK_FLAGNEWB right before it), resonance-profiling beam energies; then the sizing
// summary on the console. Leaves flag_newbag false.
void ALLOC_VARS(Vlkcom& v);

// A sample's start, in a fit as in a simulation, and again in REPEAT mode when a changed
// geometry or batch file sets the sample up anew: ALLOC_VARS, the structure (INITSTRUCTURE)
// and the names of the depth-profile files of every spectrum and element, under which the
// depth profiles of output levels above 0 and of the point-by-point option are written
// (NAMES: the reallocated arrays start with blank names). Returns the name of the sample's
// log.
std::string size_and_name_sample(Vlkcom& v);

// Completes the cross-section file names of every spectrum that is not a reaction
// spectrum with the spectrum's folder path_sigma (a name with a backslash is kept as it
// is) and reads each table once (R33 or two columns). Ends the run when folder and name
// together exceed 132 characters.
void INONRUT_ALLOC(Vlkcom& v);

// The internal grids for every spectrum of the sample, after the second geometry pre-scan
// and INONRUT_ALLOC: sets res_active (and with it auto_sublayers unless switched off);
// for a spectrum with automatic sublayers, icross becomes 5 icross_default raised to what
// the finest energy step of its tables needs (at most icross_limit, with a message), and
// inlays at least inlays_default plus twice the points of its tables (doubled for a
// resonance-profiling spectrum).
void size_internal_grids(Vlkcom& v);

// After size_internal_grids: icross grows to the point count of the longest table that
// INONRUT_ALLOC read, so that the loading takes every point of every table.
void size_grid_for_tables(Vlkcom& v);

// How many times the beam energy the stopping, cross-section and foil grids of the sample
// span in a fit that moves a beam energy (the beam energy raised by twice its amplitude of
// line 4, within what line 4 accepts, over the beam energy; the largest of the spectra); 1
// in a run that fits nothing and in a REPEAT session. The sizing gives those grids as many
// times their points (up to a limit), so that the fit keeps the energy step of a run.
double beam_reach_grid_factor(const Vlkcom& v);

// The console lines of the sizing summary: an empty line, two lines ":", and the two
// lines of counts.
std::vector<std::string> sizing_summary(const Vlkcom& v);

}  // namespace vlk
