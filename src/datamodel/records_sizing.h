// The sizing variables: every extent of a batch table or a sample array is written in
// these counts and in the fixed maxima of RunConstants (maxlay, maxsubmol, maxfoillay,
// npargeo, maxnr, maxstopfile, nfoil_energies, max_gamma_points).
#pragma once

#include "toolbox/farray.h"

namespace vlk {

struct Sizing {
    bool operator==(const Sizing&) const = default;
    // Counts of the batch, set by the batch pre-scan.
    int nspec = 0;    // samples of the batch
    int ngeomax = 0;  // largest number of entries of one sample, at least 1

    // Spectra (geometries) of each sample, 1..nspec; a batch table filled by the batch-file
    // reader. An extent written ngeom means ngeom(isample).
    FArray<int, 1> ngeom;

    // Counts of the current sample.
    int nels = 0;           // distinct element names of the structure file
    int nmols = 0;          // molecules of the structure file (the extent the arrays got)
    int nelstot_final = 0;  // nels plus the elements that only the geometry files name
    // Running count of the extended element list while the geometry files are read: nels
    // before the first spectrum, raised by each element a keyword section adds; never above
    // nelstot_final.
    int nelstot = 0;
    int inlays = 0;         // internal depth slabs; slab tables run 1..inlays+1
    int icross = 0;         // steps of the cross-section grids 0..icross
    int innstop = 0;        // steps of the stopping-power grids 0..innstop
    int nchcompr_max = 0;   // largest channel count of the sample's spectra after compression
    int nch_original = 0;   // largest channel count before compression
    // Largest channel count the syntheses work on: a summed spectrum is simulated on the
    // channels of its data file that its channels sum (nch times its summing factor); at
    // least nchcompr_max. The spectra's channel arrays take it as their extent.
    int nch_synthesis_max = 0;
    // The channel extent of the spectra's arrays: the larger of the two.
    int channel_extent() const { return nchcompr_max > nch_synthesis_max ? nchcompr_max : nch_synthesis_max; }
    int nrp_ndepth = 0;     // first extent of the resonance-profiling tables; 0 when none
    int nrp_ne0 = 0;        // beam energies of resonance-profiling data
    int nzeta = 0;          // energy steps of the straggling tables

    // Starting values and limit of the grid sizes, set by the control-file reader.
    int inlays_default = 0;
    int icross_default = 0;
    int innstop_default = 0;
    int icross_limit = 0;

    // Switches that decide which conditional groups of sample arrays exist.
    bool flag_newbag = false;   // the latent-variable tables are used for this sample
    bool flag_formula = false;  // the structure file has a formula molecule
};

}  // namespace vlk
