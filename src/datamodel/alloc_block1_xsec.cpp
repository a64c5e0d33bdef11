// First allocation block: tabulated, function-form and SigmaCalc cross sections with
// their fit state, efficiency scalars, angular-spread switches and molecule limits.
#include "datamodel/alloc_internal.h"

#include <algorithm>
#include <cstdint>

#include "datamodel/vlkcom.h"

namespace vlk {

// The point index of the curve tables starts at an explicit 0 and runs to x.maxnr, followed by
// element and geometry. The tables gridded on x.icross belong to the same xsec_table group but are
// allocated by allocate_xsec_grids in the second block.
void allocate_xsec_tables(Vlkcom& v, const SampleExtents& x) {
    v.xsec_table.xnr.allocate("xnr", Bounds{0, x.maxnr}, x.nels, x.ngeom);
    v.xsec_table.ynr.allocate("ynr", Bounds{0, x.maxnr}, x.nels, x.ngeom);
    v.xsec_table.yintnr.allocate("yintnr", Bounds{0, x.maxnr}, x.nels, x.ngeom);
    v.xsec_table.nxnr.allocate("nxnr", x.nels, x.ngeom);
    v.xsec_table.nonrut_on.allocate("nonrut_on", x.nels, x.ngeom);
    v.xsec_table.res_request.allocate("res_request", x.nels, x.ngeom);
    v.xsec_table.nores_flag.allocate("nores_flag", x.nels, x.ngeom);
    v.xsec_table.res_active.allocate("res_active", x.nels, x.ngeom);
    v.geometry_setup.rough_geo_on.allocate("rough_geo_on", x.ngeom);
    v.geometry_setup.res_conv_none.allocate("res_conv_none", x.ngeom);
    v.geometry_setup.res_conv_all.allocate("res_conv_all", x.ngeom);
    v.geometry_setup.f_ebsfiles.allocate("f_ebsfiles", x.ngeom);
    // The two aux arrays take the plain extent x.maxnr, one entry fewer than the range 0 to
    // x.maxnr of xnr and ynr. With x.maxnr at 100 that is 100 entries against 101, so a whole
    // column including index 0 does not fit.
    v.xsec_work.aux_xnr.allocate("aux_xnr", x.maxnr);
    v.xsec_work.aux_ynr.allocate("aux_ynr", x.maxnr);
    // The size never drops below 16928: x.maxnr of 500 gives 16928 entries, and 20000 gives 20000.
    // The explicit template argument is there because std::max cannot deduce one type from
    // operands of different types.
    v.xsec_work.ds_pair_work.allocate("ds_pair_work", std::max<std::int64_t>(x.maxnr, 16928));
}

// The arrays differ in how many curves they can hold. dl_ynr and sl_ynr have room for each element
// and geometry, dynr for one curve per geometry, and ynrx, ynrr and innr for a single curve, so
// those three must be rewritten when the fit moves to another curve.
void allocate_xsec_fit(Vlkcom& v, const SampleExtents& x) {
    v.mcmc_deltas.dl_ynr.allocate("dl_ynr", x.maxnr, x.nels, x.ngeom);
    v.mcmc_steps.sl_ynr.allocate("sl_ynr", x.maxnr, x.nels, x.ngeom);
    v.best_state.ynrx.allocate("ynrx", x.maxnr);
    v.trial_state.ynrr.allocate("ynrr", x.maxnr);
    v.xsec_fit.dynr.allocate("dynr", x.maxnr, x.ngeom);
    v.xsec_fit.innr.allocate("innr", x.maxnr);
    // Geometry comes first here but second in recalc_iong_xnr on the next line, although both use
    // the same two extents.
    v.xsec_fit.change_sigma_function.allocate("change_sigma_function", x.ngeom, x.maxnr);
    v.xsec_fit.recalc_iong_xnr.allocate("recalc_iong_xnr", x.maxnr, x.ngeom);
    v.xsec_fit.flag_fit_sigma_data.allocate("flag_fit_sigma_data", x.ngeom);
    v.geo_params.vals_sigma_function.allocate("vals_sigma_function", x.ngeom, 3, 3);
    v.geo_params.v_sigma_function.allocate("v_sigma_function", x.ngeom, 3);
    v.geo_params.flag_function_data.allocate("flag_function_data", x.ngeom);
}

// The tables of sigmacalc_table end in an extent of 2 after element and geometry. Its angle and
// value grids, xa_sc and y_sc, follow in allocate_xsec_grids once the second block runs.
void allocate_sigmacalc_and_efficiency(Vlkcom& v, const SampleExtents& x) {
    v.sigmacalc_table.xe_sc.allocate("xe_sc", x.maxnr, x.nels, x.ngeom, 2);
    v.sigmacalc_table.sigmacalc_nangles.allocate("sigmacalc_nangles", x.nels, x.ngeom, 2);
    v.sigmacalc_table.sigmacalc_nenergies.allocate("sigmacalc_nenergies", x.nels, x.ngeom, 2);
    v.sigmacalc_table.sigmacalc.allocate("sigmacalc", x.nels, x.ngeom, 2);
    v.sigmacalc_table.sigmacalc_name.allocate("sigmacalc_name", x.nels, x.ngeom, 2);
    v.detector_setup.effi_emin.allocate("effi_emin", x.ngeom);
    v.detector_setup.effi_step.allocate("effi_step", x.ngeom);
    v.detector_setup.effi_npts.allocate("effi_npts", x.ngeom);
    v.detector_setup.effi_flag.allocate("effi_flag", x.ngeom);
    v.spread_setup.factor_x_as.allocate("factor_x_as", x.ngeom);
    v.spread_setup.factor_s_as.allocate("factor_s_as", x.ngeom);
    v.spread_setup.n_s_as.allocate("n_s_as", x.ngeom);
    v.spread_setup.as_on.allocate("as_on", x.ngeom);
    v.spread_setup.as_kinem_on.allocate("as_kinem_on", x.ngeom);
    v.spread_setup.as_stop_on.allocate("as_stop_on", x.ngeom);
}

// These arrays are indexed by molecule alone, so the limits and flags apply across the geometries
// rather than to one of them.
void allocate_molecule_limits(Vlkcom& v, const SampleExtents& x) {
    v.sample_molecule.mindepth.allocate("mindepth", x.nmols);
    v.sample_molecule.maxdepth.allocate("maxdepth", x.nmols);
    v.sample_molecule.minconc.allocate("minconc", x.nmols);
    v.sample_molecule.maxconc.allocate("maxconc", x.nmols);
    v.sample_molecule.mol_conc_list.allocate("mol_conc_list", x.nmols);
    v.sample_molecule.mol_depth_list.allocate("mol_depth_list", x.nmols);
    v.sample_molecule.mol_d_list.allocate("mol_d_list", x.nmols);
    v.sample_molecule.mol_free_list.allocate("mol_free_list", x.nmols);
}

}  // namespace vlk
