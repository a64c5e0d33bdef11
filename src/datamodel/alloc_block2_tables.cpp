// Second allocation block: response kernels, gridded and SigmaCalc cross sections,
// depth, straggling and resonance-profiling tables.
#include "datamodel/alloc_internal.h"

#include "datamodel/vlkcom.h"

namespace vlk {

// Array ranges are multiples of the channel limit, and the upper bounds differ slightly. For 1024
// channels, values runs from -1024 to 1024, effi from 0 to 2049, the dsigmad tables from 0 to 2048
// and aux_rj from 0 to 4097, so a loop written for one may overrun another.
void allocate_response_tables(Vlkcom& v, const SampleExtents& x) {
    // The range is symmetric around 0, which allows a signed channel offset to be used directly as
    // the index.
    v.response_tables.values.allocate("values", Bounds{-x.nchcompr_max, x.nchcompr_max});
    v.response_tables.effi.allocate("effi", Bounds{0, 2 * x.nchcompr_max + 1}, x.ngeom);
    v.response_tables.dsigmad.allocate("dsigmad", Bounds{0, 2 * x.nchcompr_max}, x.ngeom);
    v.response_tables.dsigmad_gamma.allocate(
        "dsigmad_gamma", Bounds{0, 2 * x.nchcompr_max}, x.ngeom);
    v.response_tables.aux_rj.allocate("aux_rj", Bounds{0, 4 * x.nchcompr_max + 1});
}

// Energy-grid tables share the range 0 to x.icross but not its position. It is the second index in
// nonrutcs, screenin, nonrutcs_ds and y_sc, and the first in indexnr.
void allocate_xsec_grids(Vlkcom& v, const SampleExtents& x) {
    v.isotope_kinematics.sith2_cm.allocate("sith2_cm", x.ngeom, x.nels);
    v.xsec_table.nonrutcs.allocate("nonrutcs", x.nels, Bounds{0, x.icross}, x.ngeom);
    v.xsec_table.screenin.allocate("screenin", x.nels, Bounds{0, x.icross}, x.ngeom);
    v.xsec_table.nonrutcs_ds.allocate("nonrutcs_ds", x.nels, Bounds{0, x.icross}, x.ngeom);
    v.xsec_table.indexnr.allocate("indexnr", Bounds{0, x.icross}, x.nels, x.ngeom);
    // This table steps along the depth grid with x.inlays + 1 entries, not along the 0 to x.icross
    // energy range of its neighbours.
    v.xsec_table.res_nonrutcs.allocate("res_nonrutcs", x.nels, x.inlays + 1, x.ngeom);
    // The leading 50 is a fixed limit shared by xa_sc and y_sc. The number of angles stored for a
    // SigmaCalc table has to stay within it, and both extents must change together.
    v.sigmacalc_table.xa_sc.allocate("xa_sc", 50, x.nels, x.ngeom, 2);
    v.sigmacalc_table.y_sc.allocate("y_sc", 50, Bounds{0, x.icross}, x.nels, x.ngeom, 2);
}

// The three _as tables start with the element and have the geometry further back, while the rest
// start with geometry and end with the depth index. Their fixed extents also differ: 2 in k_as, 3
// in s_as, 4 in depth and 2 in de_depth.
void allocate_depth_tables(Vlkcom& v, const SampleExtents& x) {
    v.depth_tables.x_as.allocate("x_as", x.nels, 6, Bounds{0, x.icross}, x.ngeom);
    v.depth_tables.k_as.allocate("k_as", x.nels, x.inlays + 1, x.ngeom, 2);
    v.depth_tables.s_as.allocate("s_as", x.nels, x.inlays + 1, x.ngeom, 3);
    v.depth_tables.fi1.allocate("fi1", x.ngeom, x.inlays + 1);
    v.depth_tables.fi2.allocate("fi2", x.ngeom, x.inlays + 1);
    v.depth_tables.d_ascatt.allocate("d_ascatt", x.ngeom, x.nels, x.inlays + 1);
    v.depth_tables.depth.allocate("depth", x.ngeom, x.nels, 4, x.inlays + 1);
    v.depth_tables.depth_nm.allocate("depth_nm", x.ngeom, x.nels, x.inlays + 1);
    v.depth_tables.de_depth.allocate("de_depth", x.ngeom, x.nels, 2, x.inlays + 1);
    v.depth_tables.depth_third.allocate("depth_third", x.ngeom, x.nels, x.inlays + 1);
    v.depth_tables.lowe_fluence.allocate("lowe_fluence", x.ngeom, x.nels, x.inlays + 1);
}

// Two kinds of table are allocated: depth_slab arrays without a geometry index, which serve one
// geometry at a time, and straggling tables kept per geometry. lowe_strag and eout_lowe put the
// element before the depth index, the reverse of eout_el in allocate_depth_grid.
void allocate_straggling_tables(Vlkcom& v, const SampleExtents& x) {
    v.depth_slab.x_depth.allocate("x_depth", x.inlays + 1);
    v.depth_slab.y_depth.allocate("y_depth", x.inlays + 1);
    v.depth_slab.tz.allocate("tz", x.inlays + 1);
    v.depth_slab.tz_tot.allocate("tz_tot", x.inlays + 1);
    v.depth_slab.lowe_strag.allocate("lowe_strag", x.nels, x.inlays + 1);
    v.depth_slab.ein_lowe.allocate("ein_lowe", x.inlays + 1);
    v.depth_slab.eout_lowe.allocate("eout_lowe", x.nels, x.inlays + 1);
    // The zeta index runs from 0 to x.nzeta and is shared by the three tables, but schu2_stragg
    // lacks the final extent of 2. step_zeta_stragg keeps a value for each geometry and each of
    // those two cases.
    v.straggling_tables.zeta_stragg.allocate(
        "zeta_stragg", x.ngeom, x.nelstot_final + x.nmols, Bounds{0, x.nzeta}, 2);
    v.straggling_tables.sdelta2_stragg.allocate(
        "sdelta2_stragg", x.ngeom, x.nelstot_final + x.nmols, Bounds{0, x.nzeta}, 2);
    v.straggling_tables.schu2_stragg.allocate(
        "schu2_stragg", x.ngeom, x.nelstot_final + x.nmols, Bounds{0, x.nzeta});
    v.straggling_tables.step_zeta_stragg.allocate("step_zeta_stragg", x.ngeom, 2);
}

// The cross-section arrays have neither an element nor a geometry index, so they hold one curve at
// a time over the range 0 to x.maxnr, the same point range as xnr and ynr.
void allocate_nrp_tables(Vlkcom& v, const SampleExtents& x) {
    v.depth_slab.flux_nrp.allocate("flux_nrp", x.inlays + 1);
    v.depth_slab.sigma_nrp_s.allocate("sigma_nrp_s", x.inlays + 1);
    v.depth_slab.ntot_nrp.allocate("ntot_nrp", x.inlays + 1);
    v.nrp_xsec.sigma_nrp_data.allocate("sigma_nrp_data", Bounds{0, x.maxnr});
    v.nrp_xsec.sigmsigma_nrp_xnra_nrp_e.allocate("sigmsigma_nrp_xnra_nrp_e", Bounds{0, x.maxnr});
    v.nrp_xsec.sigma_nrp_intdata.allocate("sigma_nrp_intdata", Bounds{0, x.maxnr});
    v.nrp_xsec.e0_nrp.allocate("e0_nrp", x.ngeom, x.nrp_ne0);
    // Size grows with the product of four extents: 50 depths, 30 energies, 2 and 201 grid entries
    // make 603,000 values. There is no geometry index, unlike e0_nrp, so a second geometry reuses
    // the same storage. idepth_nrp shares the first two indices.
    v.nrp_xsec.de_depth_nrp.allocate("de_depth_nrp", x.nrp_ndepth, x.nrp_ne0, 2, x.inlays + 1);
    v.nrp_xsec.idepth_nrp.allocate("idepth_nrp", x.nrp_ndepth, x.nrp_ne0);
}

}  // namespace vlk
