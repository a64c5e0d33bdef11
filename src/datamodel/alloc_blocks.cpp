// The two per-sample allocation blocks and the release of the per-sample arrays, made from
// the lists of datamodel/sample_arrays.h.
#include "datamodel/alloc_blocks.h"

#include <algorithm>

namespace vlk {

namespace {

using enum SampleArrayWhen;

constexpr bool in_block(SampleArrayWhen when, int block) {
    switch (when) {
        case first: return block == 1;
        case both: return true;
        case second:
        case nrp:
        case latent: return block == 2;
        case reader: return false;
    }
    return false;
}

// Allocates every listed array of the block whose condition holds (the resonance-profiling
// and latent-variable groups have their own), with its initial value 0, false or "".
// The sizes are judged first: an array larger than any allocation may be ends the run with
// its name before anything of the block is allocated.
void allocate_block(Vlkcom& v, int block) {
    const SampleExtents x = sample_extents(v, block);
    const bool nrp_on = v.sizing.nrp_ndepth > 0;
    const bool latent_on = v.sizing.flag_newbag;
    const auto wanted = [&](SampleArrayWhen when) {
        return in_block(when, block) && (when != nrp || nrp_on) && (when != latent || latent_on);
    };
#define VLK_CHECK_ARRAY(record, when, type, rank, name, extents)                           \
    if (wanted(when) && !FArray<type, rank>::element_count({VLK_UNPAREN extents}))       \
        allocation_failed(#name);
    VLK_SAMPLE_ARRAYS(VLK_CHECK_ARRAY)
#undef VLK_CHECK_ARRAY
#define VLK_ALLOCATE_ARRAY(record, when, type, rank, name, extents) \
    if (wanted(when)) v.record.name.allocate(#name, VLK_UNPAREN extents);
    VLK_SAMPLE_ARRAYS(VLK_ALLOCATE_ARRAY)
#undef VLK_ALLOCATE_ARRAY
}

}  // namespace

SampleExtents sample_extents(const Vlkcom& v, int block) {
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
    // The channel extent of the spectra's arrays: those a synthesis works on, the file
    // channels of a summed spectrum included.
    x.nchcompr_max = s.channel_extent();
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
    x.element_entries = block == 1 ? x.nels : x.nelstot_final + x.nmols;
    x.scratch = std::max<std::int64_t>(std::max(x.nchcompr_max, x.nelstot_final + x.nmols), 0);
    return x;
}

void ALLOC_VARS_1(Vlkcom& v) {
    allocate_block(v, 1);
    v.synthesis_memory.allocate(sample_extents(v, 1).ngeom);
    v.sample_layer.nprf_start = 0;
    v.isotope_kinematics.fsigfact_ds.fill(true);
    v.detector_setup.factornil.fill(-1.0f);
}

void ALLOC_VARS_2(Vlkcom& v) {
    allocate_block(v, 2);
    v.synthesis_memory.allocate_kernels(sample_extents(v, 2).nchcompr_max);
    v.sizing.flag_newbag = false;
    v.gamma_thickness.npts_gamma.fill(1);
    v.stopping_set.stop_model.fill(StoppingModel::kZbl2000);
    v.stopping_set.scalese.fill(1.0f);
}

void DEALLOC_VARS(Vlkcom& v) {
    // A formula molecule (flag_formula) leaves the translated formula in the interpreter;
    // DESTROYFUNC releases it here. The interpreter state holds no tables of its own yet,
    // so there is nothing to release.

    // Every per-sample array that exists is released. The two conditional groups (the
    // resonance-profiling tables and the latent-variable tables) are released exactly
    // when they were allocated, whatever nrp_ndepth or the Markov-chain settings say now.
    for_each_sample_array(v, [](auto& a) { a.deallocate(); });
    v.synthesis_memory.deallocate();
    v.sizing.flag_newbag = false;

    // The PIXE tables are released with the others: the line data and yields (PIXEDATA,
    // PIXEFIT) are per-sample arrays, and so are the latent-variable tables of the line yields
    // (b_ijk_PIXElay, b_ijk_PIXEtotal, PIXERESULTS_nlay, PIXERESULTS_total). The engine set up
    // for the sample is shared through pixe_records.pixe_link and released by CLOSEPIXE.
}

}  // namespace vlk
