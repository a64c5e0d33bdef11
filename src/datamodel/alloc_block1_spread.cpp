// First allocation block: energy-spread settings, the outside depth programs, and the
// channel windows and channel counts.
#include "datamodel/alloc_internal.h"

#include "datamodel/vlkcom.h"

namespace vlk {

// The arrays belong to several groups: besides spread_setup, this reaches into straggling_tables,
// depth_tables, detector_setup and geo_params. The other straggling tables wait for
// allocate_straggling_tables in the second block.
void allocate_spread_settings(Vlkcom& v, const SampleExtents& x) {
    v.spread_setup.sigfwhm.allocate("sigfwhm", x.ngeom);
    // Both extents are constants, so this table has 4 x 92 = 368 entries for any sample and is
    // shared by the geometries.
    v.straggling_tables.chucoef.allocate("chucoef", 4, 92);
    v.spread_setup.f_strag.allocate("f_strag", x.ngeom);
    v.spread_setup.bes.allocate("bes", x.ngeom);
    v.spread_setup.kernel_half_width.allocate("kernel_half_width", x.ngeom);
    v.spread_setup.res_halfwidth.allocate("res_halfwidth", x.ngeom);
    v.spread_setup.stragg_state.allocate("stragg_state", x.ngeom);
    v.spread_setup.stragg_model.allocate("stragg_model", x.ngeom);
    v.spread_setup.stragg_shape.allocate("stragg_shape", x.ngeom);
    v.spread_setup.flag_lowe.allocate("flag_lowe", x.ngeom);
    v.spread_setup.flag_third_moment.allocate("flag_third_moment", x.ngeom);
    // The order is element, a fixed extent of 6, then geometry, the same shape as deltak and
    // sigfact in allocate_isotope_kinematics. The four depth arrays that follow start with the
    // geometry instead.
    v.spread_setup.f_d_ascatt.allocate("f_d_ascatt", x.nels, 6, x.ngeom);
    v.depth_tables.f_depth.allocate("f_depth", x.ngeom, x.nels);
    v.depth_tables.cte_depth.allocate("cte_depth", x.ngeom, x.nels);
    v.depth_tables.depth_mode.allocate("depth_mode", x.ngeom, x.nels);
    v.depth_tables.depth_npts.allocate("depth_npts", x.ngeom, x.nels);
    v.detector_setup.factornil.allocate("factornil", x.ngeom);
    // Entries start at -1.0 rather than zero, so a geometry that has not been given a value can be
    // told apart from one whose value is 0.
    v.detector_setup.factornil.fill(-1.0f);
    v.geo_params.spec_cha.allocate("spec_cha", x.ngeom);
}

// The settings are kept as separate arrays indexed by geometry, so one program's set is read by
// using the same index across them. Two arrays at the end break this pattern.
void allocate_depth_program_settings(Vlkcom& v, const SampleExtents& x) {
    v.spread_setup.md_inh.allocate("md_inh", x.ngeom);
    v.spread_setup.md_t.allocate("md_t", x.ngeom);
    v.spread_setup.md_thr.allocate("md_thr", x.ngeom);
    v.spread_setup.md_q.allocate("md_q", x.ngeom);
    v.spread_setup.md_bwidth.allocate("md_bwidth", x.ngeom);
    v.spread_setup.md_blen.allocate("md_blen", x.ngeom);
    v.spread_setup.md_slwidth.allocate("md_slwidth", x.ngeom);
    v.spread_setup.md_sllen.allocate("md_sllen", x.ngeom);
    v.spread_setup.md_d_s.allocate("md_d_s", x.ngeom);
    v.spread_setup.md_bes.allocate("md_bes", x.ngeom);
    v.spread_setup.md_as.allocate("md_as", x.ngeom);
    v.spread_setup.md_rag.allocate("md_rag", x.ngeom);
    v.spread_setup.md_raa.allocate("md_raa", x.ngeom);
    v.spread_setup.md_abundance.allocate("md_abundance", x.ngeom);
    v.spread_setup.md_f0.allocate("md_f0", x.ngeom);
    v.spread_setup.md_theta.allocate("md_theta", x.ngeom);
    v.spread_setup.md_alpha.allocate("md_alpha", x.ngeom);
    v.spread_setup.md_e0.allocate("md_e0", x.ngeom);
    v.spread_setup.md_depthmax.allocate("md_depthmax", x.ngeom);
    v.spread_setup.md_int4.allocate("md_int4", x.ngeom);
    v.spread_setup.md_int3.allocate("md_int3", x.ngeom);
    v.spread_setup.md_int2.allocate("md_int2", x.ngeom);
    v.spread_setup.md_int1.allocate("md_int1", x.ngeom);
    v.spread_setup.md_int5.allocate("md_int5", x.ngeom);
    v.spread_setup.e_low_edout.allocate("e_low_edout", x.ngeom);
    v.spread_setup.dperror.allocate("dperror", x.ngeom);
    // md_mass and md_abund are sized by element, not by geometry like the rest of the md_ arrays.
    // With 2 geometries and 8 elements they have 8 entries where the others have 2, so a geometry
    // index reads the wrong quantity without going out of range.
    v.spread_setup.md_mass.allocate("md_mass", x.nels);
    v.spread_setup.md_abund.allocate("md_abund", x.nels);
}

// Besides the window arrays, this allocates the delta and step arrays for the per-geometry
// parameters, which share one shape so that the same index pair addresses a parameter in both.
void allocate_channel_windows(Vlkcom& v, const SampleExtents& x) {
    v.geometry_setup.xcmprfct.allocate("xcmprfct", x.ngeom);
    v.mcmc_deltas.dl_par.allocate("dl_par", x.ngeom, x.npargeo);
    v.mcmc_steps.sl_par.allocate("sl_par", x.ngeom, x.npargeo);
    v.geometry_setup.nroi.allocate("nroi", x.ngeom);
    // The 5 is a fixed limit on the second index of roi_lo, roi_hi and fit_lo. Nothing here ties
    // the value stored in nroi to it, so the code that sets nroi must stay within 5. The three
    // extents need to be raised together.
    v.geometry_setup.roi_lo.allocate("roi_lo", x.ngeom, 5);
    v.geometry_setup.roi_hi.allocate("roi_hi", x.ngeom, 5);
    v.geometry_setup.fit_lo.allocate("fit_lo", x.ngeom, 5);
    v.geometry_setup.low_shift.allocate("low_shift", x.ngeom);
    // The element comes first and the geometry second, although the neighbouring arrays start with
    // the geometry.
    v.geometry_setup.surface_channel.allocate("surface_channel", x.nels, x.ngeom);
    v.geometry_setup.nch_orig.allocate("nch_orig", x.ngeom);
    v.geometry_setup.nch.allocate("nch", x.ngeom);
    v.geometry_setup.data_format2.allocate("data_format2", x.ngeom);
}

}  // namespace vlk
