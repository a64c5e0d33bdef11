// The two per-sample allocation blocks and the release of the per-sample arrays.
#include "datamodel/alloc_blocks.h"

#include "datamodel/alloc_internal.h"

namespace vlk {

SampleExtents sample_extents(const Vlkcom& v) {
    const Sizing& s = v.sizing;
    const RunConstants& rc = v.run_constants;
    SampleExtents x;
    x.ngeom = s.ngeom(v.isample);
    x.nels = s.nels;
    x.nmols = s.nmols;
    x.nelstot_final = s.nelstot_final;
    x.inlays = s.inlays;
    x.icross = s.icross;
    x.innstop = s.innstop;
    x.nchcompr_max = s.nchcompr_max;
    x.nch_original = s.nch_original;
    x.nrp_ndepth = s.nrp_ndepth;
    x.nrp_ne0 = s.nrp_ne0;
    x.nzeta = s.nzeta;
    x.maxlay = rc.maxlay;
    x.maxsubmol = rc.maxsubmol;
    x.maxfoillay = rc.maxfoillay;
    x.npargeo = rc.npargeo;
    x.maxnr = rc.maxnr;
    x.maxstopfile = rc.maxstopfile;
    x.nfoil_energies = rc.nfoil_energies;
    x.max_gamma_points = rc.max_gamma_points;
    return x;
}

void ALLOC_VARS_1(Vlkcom& v) {
    const SampleExtents x = sample_extents(v);
    allocate_ds_setup(v, x);
    allocate_experiment_and_detector(v, x);
    allocate_foil_tables(v, x);
    allocate_particles_and_angles(v, x);
    allocate_isotope_kinematics(v, x);

    allocate_element_data(v, x);
    allocate_layers(v, x);
    allocate_molecules(v, x);
    allocate_molecule_fit_lists(v, x);
    allocate_layer_chain_steps(v, x);
    allocate_energy_terms(v, x);

    allocate_stopping_data(v, x);
    allocate_reaction_settings(v, x);
    allocate_snapshots(v, x);
    allocate_grid_search(v, x);

    allocate_pileup_setup(v, x);
    allocate_ms_poly(v, x);
    allocate_gamma_thickness(v, x);

    allocate_xsec_tables(v, x);
    allocate_xsec_fit(v, x);
    allocate_sigmacalc_and_efficiency(v, x);
    allocate_molecule_limits(v, x);

    allocate_spread_settings(v, x);
    allocate_depth_program_settings(v, x);
    allocate_channel_windows(v, x);

    allocate_switches(v, x);
    allocate_codes_and_names(v, x);
    allocate_file_names(v, x);
    allocate_pixe_records(v, x);
}

void ALLOC_VARS_2(Vlkcom& v) {
    const SampleExtents x = sample_extents(v);
    allocate_spectra(v, x);
    allocate_depth_grid(v, x);
    reallocate_element_tables(v, x);
    allocate_stopping_set(v, x);
    if (v.sizing.nrp_ndepth > 0) allocate_nrp_tables(v, x);

    allocate_response_tables(v, x);
    allocate_xsec_grids(v, x);
    allocate_depth_tables(v, x);
    allocate_straggling_tables(v, x);

    allocate_mcmc_stats(v, x);
    allocate_mcmc_work(v, x);
    allocate_roughness(v, x);
    if (v.sizing.flag_newbag) allocate_latent_tables(v, x);
    v.sizing.flag_newbag = false;

    allocate_scratch_buffers(v, x);
}

void DEALLOC_VARS(Vlkcom& v) {
    // A formula molecule (flag_formula) leaves the translated formula in the interpreter;
    // DESTROYFUNC releases it here. The interpreter state holds no tables of its own yet,
    // so there is nothing to release.

    // Every per-sample array that exists is released. The two conditional groups (the
    // resonance-profiling tables and the latent-variable tables) are released exactly
    // when they were allocated, whatever nrp_ndepth or the Markov-chain settings say now.
    for_each_sample_array(v, [](auto& a) { a.deallocate(); });
    v.sizing.flag_newbag = false;

    // The PIXE set-up releases PIXECALC, PIXERESULTS and its five work tables here, each
    // group when it is allocated; the tables it keeps for the whole run (b_ijk_PIXElay,
    // b_ijk_PIXEtotal, PIXERESULTS_nlay, PIXERESULTS_total) stay. The PIXE set-up does not
    // hold tables in the shared state yet.
}

}  // namespace vlk
