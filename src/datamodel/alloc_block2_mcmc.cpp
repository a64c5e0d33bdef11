// Second allocation block: Markov-chain accumulators and steps, figure-of-merit targets,
// smoothing work, roughness, latent-variable tables and the general work vectors.
#include "datamodel/alloc_internal.h"

#include <algorithm>
#include <cstdint>

#include "datamodel/vlkcom.h"

namespace vlk {

// Names come in pairs, erc with erc2 and mcm with mcs, and the two members of a pair have
// identical shapes so one index addresses both. Change the extents of a pair together.
void allocate_mcmc_stats(Vlkcom& v, const SampleExtents& x) {
    // The second extent is one more than the number of molecules: 4 molecules give 5 columns. The
    // first extent of 500 is shared with erc2, ercount and xerc, so a change to it has to reach
    // the four of them.
    v.mcmc_stats.erc.allocate("erc", 500, x.nmols + 1);
    v.mcmc_stats.erc2.allocate("erc2", 500, x.nmols + 1);
    v.mcmc_stats.ercount.allocate("ercount", 500);
    // The range 0 to x.innstop matches the second index of nnstop in allocate_stopping_set, so the
    // same index can address a point in both.
    v.mcmc_stats.erc_stop.allocate("erc_stop", Bounds{0, x.innstop});
    v.mcmc_stats.erc2_stop.allocate("erc2_stop", Bounds{0, x.innstop});
    v.mcmc_stats.erc_xnr.allocate("erc_xnr", x.maxnr);
    v.mcmc_stats.erc2_xnr.allocate("erc2_xnr", x.maxnr);
    v.mcmc_stats.erc_rough.allocate("erc_rough", 3, x.maxlay);
    v.mcmc_stats.erc2_rough.allocate("erc2_rough", 3, x.maxlay);
    v.mcmc_stats.erc_comp.allocate("erc_comp", x.nmols, x.maxsubmol, x.nels);
    v.mcmc_stats.erc2_comp.allocate("erc2_comp", x.nmols, x.maxsubmol, x.nels);
    v.mcmc_stats.erc_subcomp.allocate("erc_subcomp", x.nmols, x.maxsubmol);
    v.mcmc_stats.erc2_subcomp.allocate("erc2_subcomp", x.nmols, x.maxsubmol);
    v.mcmc_stats.erc_moldens.allocate("erc_moldens", x.nmols, x.maxsubmol);
    v.mcmc_stats.erc2_moldens.allocate("erc2_moldens", x.nmols, x.maxsubmol);
    v.mcmc_stats.xerc.allocate("xerc", 500);
    v.sample_submolecule.mcm_comp.allocate("mcm_comp", x.nmols, x.maxsubmol, x.nels);
    v.sample_submolecule.mcs_comp.allocate("mcs_comp", x.nmols, x.maxsubmol, x.nels);
    v.sample_submolecule.mcm_subcomp.allocate("mcm_subcomp", x.nmols, x.maxsubmol);
    v.sample_submolecule.mcs_subcomp.allocate("mcs_subcomp", x.nmols, x.maxsubmol);
    v.sample_submolecule.mcm_moldens.allocate("mcm_moldens", x.nmols, x.maxsubmol);
    v.sample_submolecule.mcs_moldens.allocate("mcs_moldens", x.nmols, x.maxsubmol);
    v.sample_layer.mcmrough.allocate("mcmrough", 3, x.maxlay);
    v.sample_layer.mcsrough.allocate("mcsrough", 3, x.maxlay);
}

// Deltas and steps are again allocated as pairs of equal shape. The fit targets are kept per
// geometry, whereas the smoothing arrays have no geometry index and can serve one spectrum at a
// time.
void allocate_mcmc_work(Vlkcom& v, const SampleExtents& x) {
    // The two extents match the last two of mcoeff in allocate_stopping_set. The leading geometry
    // and two-way indices of mcoeff are absent, so one set of coefficients is held for one such
    // combination at a time.
    v.mcmc_deltas.dl_mcoeff.allocate("dl_mcoeff", x.nelstot_final + x.nmols, 8);
    v.mcmc_steps.sl_mcoeff.allocate("sl_mcoeff", x.nelstot_final + x.nmols, 8);
    v.mcmc_deltas.dl_roughpar.allocate("dl_roughpar", 3, x.maxlay);
    v.mcmc_steps.sl_roughpar.allocate("sl_roughpar", 3, x.maxlay);
    v.fit_target.mcmcdata.allocate("mcmcdata", x.nchcompr_max, x.ngeom);
    v.fit_target.mcmcvar.allocate("mcmcvar", x.nchcompr_max, x.ngeom);
    // Smoothing arrays are indexed from 0, so 1024 channels give the range 0 to 1023. mcmcdata and
    // mcmcvar use the plain channel extent instead, and copying between them has to respect each
    // array's own lower bound.
    v.smoothing_work.daxx.allocate("daxx", Bounds{0, x.nchcompr_max - 1});
    v.smoothing_work.sdata.allocate("sdata", Bounds{0, x.nchcompr_max - 1});
    v.smoothing_work.aspline.allocate("aspline", Bounds{0, x.nchcompr_max - 1});
    v.smoothing_work.bspline.allocate("bspline", Bounds{0, x.nchcompr_max - 1});
    v.smoothing_work.cspline.allocate("cspline", Bounds{0, x.nchcompr_max - 1});
    v.smoothing_work.dspline.allocate("dspline", Bounds{0, x.nchcompr_max - 1});
}

// Parameters are stored by layer up to x.maxlay, while rough2 and de_rough2 follow the depth grid
// with x.inlays + 1 entries. A layer index and a grid index are therefore not interchangeable.
void allocate_roughness(Vlkcom& v, const SampleExtents& x) {
    v.sample_layer.roughpar.allocate("roughpar", 3, x.maxlay);
    v.sample_layer.roughpar_fit.allocate("roughpar_fit", 3, x.maxlay);
    v.sample_layer.fvol_sphere.allocate("fvol_sphere", x.maxlay);
    v.depth_slab.rough2.allocate("rough2", x.inlays + 1, x.nels);
    v.depth_slab.de_rough2.allocate("de_rough2", x.inlays + 1);
    v.gamma_thickness.npts_gamma.allocate("npts_gamma", x.maxlay);
    // Each layer starts with a count of 1, so a layer whose count is never set does not keep a
    // zero.
    v.gamma_thickness.npts_gamma.fill(1);
}

// The two four-index tables dominate the memory used here. With 2 geometries, 10 elements, 20
// layers and 1024 channels, each has 2 x 10 x 20 x 1024 = 409,600 entries, so raising any of these
// limits multiplies the cost.
void allocate_latent_tables(Vlkcom& v, const SampleExtents& x) {
    v.partial_spectra.b_ijk.allocate("b_ijk", x.ngeom, x.nels, x.maxlay, x.nchcompr_max);
    v.partial_spectra.b_ijk_tot.allocate("b_ijk_tot", x.ngeom, x.nels, x.maxlay, x.nchcompr_max);
    v.spectrum_set.y_lat.allocate("y_lat", x.nchcompr_max, x.ngeom);
    v.sample_layer.didj.allocate("didj", x.nmols);
    v.sample_layer.amnt_old.allocate("amnt_old", x.nels);
    v.fit_target.latent_diff.allocate("latent_diff", x.nchcompr_max, x.ngeom);
    v.sample_layer.wk_atconc.allocate("wk_atconc", x.nmols, x.maxlay);
    v.sample_layer.didj_wk.allocate("didj_wk", x.nmols);
    v.sample_layer.wk_molcomp.allocate("wk_molcomp", x.nels);
    v.sample_layer.wk_molsubcomp.allocate("wk_molsubcomp", x.maxsubmol);
    v.sample_layer.wk_moldens.allocate("wk_moldens", x.maxsubmol);
    // The limit tables replace the channel index by a fixed extent of 4 and keep the first three
    // indices of b_ijk, so the same geometry, element and layer address both.
    v.partial_spectra.b_ijk_lim.allocate("b_ijk_lim", x.ngeom, x.nels, x.maxlay, 4);
    v.partial_spectra.b_ijk_tot_lim.allocate("b_ijk_tot_lim", x.ngeom, x.nels, x.maxlay, 4);
    v.sample_layer.lay_order.allocate("lay_order", x.maxlay);
    v.sample_layer.mol_order.allocate("mol_order", x.nmols);
    v.partial_spectra.layer_el_latent.allocate("layer_el_latent", x.ngeom, x.nels, x.maxlay);
}

void allocate_scratch_buffers(Vlkcom& v, const SampleExtents& x) {
    // One length has to fit both a full spectrum and a vector over the final element list, so the
    // larger wins: 1024 channels against 20 + 10 entries gives n = 1024. The outer comparison with
    // 0 keeps a negative length from reaching allocate.
    const std::int64_t n =
        std::max<std::int64_t>(std::max(x.nchcompr_max, x.nelstot_final + x.nmols), 0);
    v.scratch_buffers.aux1_512.allocate("aux1_512", n);
    v.scratch_buffers.aux2_512.allocate("aux2_512", n);
    v.scratch_buffers.aux3_512.allocate("aux3_512", n);
    v.scratch_buffers.aux4_512.allocate("aux4_512", n);
    v.scratch_buffers.aux5_512.allocate("aux5_512", n);
    // These four have twice the length, 2048 entries when n is 1024. The numbers in the member
    // names do not set the size, so callers must go by n.
    v.scratch_buffers.aux1_1024.allocate("aux1_1024", 2 * n);
    v.scratch_buffers.aux2_1024.allocate("aux2_1024", 2 * n);
    v.scratch_buffers.aux3_1024.allocate("aux3_1024", 2 * n);
    v.scratch_buffers.aux4_1024.allocate("aux4_1024", 2 * n);
}

}  // namespace vlk
