// Internals of the per-sample allocation blocks: the extents of the current sample and the
// helpers that allocate one group of arrays each. Every helper allocates each array of its
// group with the extents written beside the member in the record headers and writes its
// initial value; an array that cannot get its memory ends the run with
// "Memory allocation problem with <name>".
#pragma once

#include <cstdint>

namespace vlk {

struct Vlkcom;

// The sizing variables and fixed maxima as 64-bit numbers, so that sums and products of
// extents cannot overflow before the allocation judges them. A negative extent gives an
// empty array (hi < lo), never a failure.
struct SampleExtents {
    std::int64_t ngeom = 0;  // ngeom(isample)
    std::int64_t nels = 0;
    std::int64_t nmols = 0;
    std::int64_t nelstot_final = 0;
    std::int64_t inlays = 0;
    std::int64_t icross = 0;
    std::int64_t innstop = 0;
    std::int64_t nchcompr_max = 0;
    std::int64_t nch_original = 0;
    std::int64_t nrp_ndepth = 0;
    std::int64_t nrp_ne0 = 0;
    std::int64_t nzeta = 0;
    std::int64_t maxlay = 0;
    std::int64_t maxsubmol = 0;
    std::int64_t maxfoillay = 0;
    std::int64_t npargeo = 0;
    std::int64_t maxnr = 0;
    std::int64_t maxstopfile = 0;
    std::int64_t nfoil_energies = 0;
    std::int64_t max_gamma_points = 0;
};

SampleExtents sample_extents(const Vlkcom& v);

// alloc_block1_setup.cpp
void allocate_ds_setup(Vlkcom& v, const SampleExtents& x);
void allocate_experiment_and_detector(Vlkcom& v, const SampleExtents& x);
void allocate_foil_tables(Vlkcom& v, const SampleExtents& x);
void allocate_particles_and_angles(Vlkcom& v, const SampleExtents& x);
void allocate_isotope_kinematics(Vlkcom& v, const SampleExtents& x);

// alloc_block1_sample.cpp
void allocate_element_data(Vlkcom& v, const SampleExtents& x);
void allocate_layers(Vlkcom& v, const SampleExtents& x);
void allocate_molecules(Vlkcom& v, const SampleExtents& x);
void allocate_molecule_fit_lists(Vlkcom& v, const SampleExtents& x);
void allocate_layer_chain_steps(Vlkcom& v, const SampleExtents& x);
void allocate_energy_terms(Vlkcom& v, const SampleExtents& x);

// alloc_block1_fit.cpp
void allocate_stopping_data(Vlkcom& v, const SampleExtents& x);
void allocate_reaction_settings(Vlkcom& v, const SampleExtents& x);
void allocate_snapshots(Vlkcom& v, const SampleExtents& x);
void allocate_grid_search(Vlkcom& v, const SampleExtents& x);

// alloc_block1_pileup.cpp
void allocate_pileup_setup(Vlkcom& v, const SampleExtents& x);
void allocate_ms_poly(Vlkcom& v, const SampleExtents& x);
void allocate_gamma_thickness(Vlkcom& v, const SampleExtents& x);

// alloc_block1_xsec.cpp
void allocate_xsec_tables(Vlkcom& v, const SampleExtents& x);
void allocate_xsec_fit(Vlkcom& v, const SampleExtents& x);
void allocate_sigmacalc_and_efficiency(Vlkcom& v, const SampleExtents& x);
void allocate_molecule_limits(Vlkcom& v, const SampleExtents& x);

// alloc_block1_spread.cpp
void allocate_spread_settings(Vlkcom& v, const SampleExtents& x);
void allocate_depth_program_settings(Vlkcom& v, const SampleExtents& x);
void allocate_channel_windows(Vlkcom& v, const SampleExtents& x);

// alloc_block2_spectra.cpp
void allocate_spectra(Vlkcom& v, const SampleExtents& x);
void allocate_depth_grid(Vlkcom& v, const SampleExtents& x);
void reallocate_element_tables(Vlkcom& v, const SampleExtents& x);
void allocate_stopping_set(Vlkcom& v, const SampleExtents& x);

// alloc_block2_tables.cpp
void allocate_response_tables(Vlkcom& v, const SampleExtents& x);
void allocate_xsec_grids(Vlkcom& v, const SampleExtents& x);
void allocate_depth_tables(Vlkcom& v, const SampleExtents& x);
void allocate_straggling_tables(Vlkcom& v, const SampleExtents& x);
void allocate_nrp_tables(Vlkcom& v, const SampleExtents& x);

// alloc_block2_mcmc.cpp
void allocate_mcmc_stats(Vlkcom& v, const SampleExtents& x);
void allocate_mcmc_work(Vlkcom& v, const SampleExtents& x);
void allocate_roughness(Vlkcom& v, const SampleExtents& x);
void allocate_latent_tables(Vlkcom& v, const SampleExtents& x);
void allocate_scratch_buffers(Vlkcom& v, const SampleExtents& x);

// alloc_block1_flags.cpp
void allocate_switches(Vlkcom& v, const SampleExtents& x);
void allocate_codes_and_names(Vlkcom& v, const SampleExtents& x);
void allocate_file_names(Vlkcom& v, const SampleExtents& x);
void allocate_pixe_records(Vlkcom& v, const SampleExtents& x);

}  // namespace vlk
