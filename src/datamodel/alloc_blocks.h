// Allocation and release of the per-sample arrays. ALLOC_VARS calls the two blocks once
// per sample; DEALLOC_VARS releases everything at the end of the sample, so that the next
// sample starts from the initial values with arrays shaped by its own counts.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// First block: every array of the detector, foil, kinematic, element, layer, molecule,
// stopping, snapshot, pile-up, cross-section, spread, window, flag, name and PIXE groups,
// sized by ngeom(isample), nels, nmols, nelstot_final and the fixed maxima. Sets
// nprf_start to 0.
void ALLOC_VARS_1(Vlkcom& v);

// Second block, after the grid sizes are final: spectra, depth grid, the element tables at
// their final size nelstot_final+nmols (replacing those of the first block, values not
// kept), stopping, cross-section, straggling, depth and response tables, Markov-chain
// tables and the work vectors. The resonance-profiling tables are allocated only when
// nrp_ndepth > 0, the latent-variable tables only when flag_newbag is set on entry (the
// caller decides it with CHECK_FLAGNEWB right before this block). Leaves flag_newbag false.
void ALLOC_VARS_2(Vlkcom& v);

// Releases every per-sample array that is allocated, conditional groups included, and
// leaves flag_newbag false. Safe to call when some or none of the arrays exist.
void DEALLOC_VARS(Vlkcom& v);

// Calls f(array) for every per-sample array of every record (allocated or not).
template <class F>
void for_each_sample_array(Vlkcom& v, F&& f) {
    v.geometry_setup.for_each_array(f);
    v.geo_params.for_each_array(f);
    v.detector_setup.for_each_array(f);
    v.foil_tables.for_each_array(f);
    v.pileup_setup.for_each_array(f);
    v.ds_setup.for_each_array(f);
    v.spread_setup.for_each_array(f);
    v.response_tables.for_each_array(f);
    v.sample_element.for_each_array(f);
    v.sample_layer.for_each_array(f);
    v.gamma_thickness.for_each_array(f);
    v.sample_molecule.for_each_array(f);
    v.sample_submolecule.for_each_array(f);
    v.molecule_fit_list.for_each_array(f);
    v.isotope_kinematics.for_each_array(f);
    v.xsec_table.for_each_array(f);
    v.xsec_work.for_each_array(f);
    v.xsec_fit.for_each_array(f);
    v.sigmacalc_table.for_each_array(f);
    v.nrp_xsec.for_each_array(f);
    v.stopping_set.for_each_array(f);
    v.stopping_fit.for_each_array(f);
    v.straggling_tables.for_each_array(f);
    v.depth_tables.for_each_array(f);
    v.ms_poly.for_each_array(f);
    v.thin_film_ps.for_each_array(f);
    v.spectrum_set.for_each_array(f);
    v.partial_spectra.for_each_array(f);
    v.channel_work.for_each_array(f);
    v.depth_slab.for_each_array(f);
    v.fit_target.for_each_array(f);
    v.smoothing_work.for_each_array(f);
    v.scratch_buffers.for_each_array(f);
    v.trial_state.for_each_array(f);
    v.best_state.for_each_array(f);
    v.grid_search.for_each_array(f);
    v.mcmc_steps.for_each_array(f);
    v.mcmc_deltas.for_each_array(f);
    v.mcmc_stats.for_each_array(f);
    v.pixe_records.for_each_array(f);
}

}  // namespace vlk
