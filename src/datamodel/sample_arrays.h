// Every per-sample array of the shared state, from the lists beside the records (the form
// of a list is in datamodel/array_list.h), and what is made from them: the extents of the
// current sample, the allocation of the two blocks, and the walk over every array that the
// release and the tests use.
//
// A new per-sample array is one entry in the list of its record, nothing else: the record
// declares it from there, ALLOC_VARS_1 or ALLOC_VARS_2 allocates it, DEALLOC_VARS releases
// it and for_each_sample_array visits it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datamodel/vlkcom.h"

namespace vlk {

// The sizing variables and fixed maxima of the current sample as 64-bit numbers, so that
// sums and products of extents cannot overflow before the allocation judges them. A
// negative extent gives an empty array (hi < lo), never a failure.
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
    // Entries of the element data tables (isotopes, densities): the elements of the structure
    // file (nels) in the first block, the extended list with the molecules
    // (nelstot_final + nmols) from the second block on.
    std::int64_t element_entries = 0;
    // Length of the scratch vectors: max(nchcompr_max, nelstot_final + nmols), at least 0.
    std::int64_t scratch = 0;
};

// The extents of the current sample (v.isample) for allocation block 1 or 2.
SampleExtents sample_extents(const Vlkcom& v, int block);

}  // namespace vlk

// Calls X(record, when, type, rank, name, (extents)) for every per-sample array.
#define VLK_SAMPLE_ARRAYS(X) \
    VLK_GEOMETRY_SETUP_ARRAYS(X)                                                                   \
    VLK_GEO_PARAMS_ARRAYS(X)                                                                       \
    VLK_DERIVED_TABLES_ARRAYS(X)                                                                   \
    VLK_DETECTOR_SETUP_ARRAYS(X)                                                                   \
    VLK_FOIL_TABLES_ARRAYS(X)                                                                      \
    VLK_PILEUP_SETUP_ARRAYS(X)                                                                     \
    VLK_DS_SETUP_ARRAYS(X)                                                                         \
    VLK_DS_TABLES_ARRAYS(X)                                                                        \
    VLK_SPREAD_SETUP_ARRAYS(X)                                                                     \
    VLK_RESPONSE_TABLES_ARRAYS(X)                                                                  \
    VLK_SAMPLE_ELEMENT_ARRAYS(X)                                                                   \
    VLK_SAMPLE_LAYER_ARRAYS(X)                                                                     \
    VLK_GAMMA_THICKNESS_ARRAYS(X)                                                                  \
    VLK_SAMPLE_MOLECULE_ARRAYS(X)                                                                  \
    VLK_SAMPLE_SUBMOLECULE_ARRAYS(X)                                                               \
    VLK_MOLECULE_FIT_LIST_ARRAYS(X)                                                                \
    VLK_ISOTOPE_KINEMATICS_ARRAYS(X)                                                               \
    VLK_XSEC_TABLE_ARRAYS(X)                                                                       \
    VLK_XSEC_WORK_ARRAYS(X)                                                                        \
    VLK_XSEC_FIT_ARRAYS(X)                                                                         \
    VLK_SIGMACALC_TABLE_ARRAYS(X)                                                                  \
    VLK_NRP_XSEC_ARRAYS(X)                                                                         \
    VLK_STOPPING_SET_ARRAYS(X)                                                                     \
    VLK_STOPPING_FIT_ARRAYS(X)                                                                     \
    VLK_DERIVED_STOPPING_ARRAYS(X)                                                                 \
    VLK_DERIVED_XSEC_ARRAYS(X)                                                                     \
    VLK_STRAGGLING_TABLES_ARRAYS(X)                                                                \
    VLK_DEPTH_TABLES_ARRAYS(X)                                                                     \
    VLK_MS_POLY_ARRAYS(X)                                                                          \
    VLK_FITTED_TABLES_ARRAYS(X)                                                                    \
    VLK_THIN_FILM_PS_ARRAYS(X)                                                                     \
    VLK_SPECTRUM_SET_ARRAYS(X)                                                                     \
    VLK_PARTIAL_SPECTRA_ARRAYS(X)                                                                  \
    VLK_CHANNEL_WORK_ARRAYS(X)                                                                     \
    VLK_DEPTH_SLAB_ARRAYS(X)                                                                       \
    VLK_FIT_TARGET_ARRAYS(X)                                                                       \
    VLK_SMOOTHING_WORK_ARRAYS(X)                                                                   \
    VLK_SCRATCH_BUFFERS_ARRAYS(X)                                                                  \
    VLK_TRIAL_STATE_ARRAYS(X)                                                                      \
    VLK_BEST_STATE_ARRAYS(X)                                                                       \
    VLK_FIT_FLAGS_ARRAYS(X)                                                                        \
    VLK_GRID_SEARCH_ARRAYS(X)                                                                      \
    VLK_MCMC_STEPS_ARRAYS(X)                                                                       \
    VLK_MCMC_DELTAS_ARRAYS(X)                                                                      \
    VLK_MCMC_STATS_ARRAYS(X)                                                                       \
    VLK_PIXE_RECORDS_ARRAYS(X)                                                                     \
    VLK_LATENT_ARRAYS(X)

namespace vlk {

// Calls f(array) for every per-sample array of every record (allocated or not).
template <class F>
void for_each_sample_array(Vlkcom& v, F&& f) {
#define VLK_VISIT_ARRAY(record, when, type, rank, name, extents) f(v.record.name);
    VLK_SAMPLE_ARRAYS(VLK_VISIT_ARRAY)
#undef VLK_VISIT_ARRAY
}

// The per-sample arrays whose shape or values differ between two states, as
// "record.name" in list order: what a routine that should leave a state alone wrote.
inline std::vector<std::string> changed_sample_arrays(const Vlkcom& a, const Vlkcom& b) {
    std::vector<std::string> changed;
#define VLK_COMPARE_ARRAY(record, when, type, rank, name, extents) \
    if (!(a.record.name == b.record.name)) changed.push_back(#record "." #name);
    VLK_SAMPLE_ARRAYS(VLK_COMPARE_ARRAY)
#undef VLK_COMPARE_ARRAY
    return changed;
}

}  // namespace vlk
