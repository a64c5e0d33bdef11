// First allocation block, last part: technique flags and switches, one-character codes,
// symbols and names, file names, the PIXE records and the REPEAT watch.
#include "datamodel/alloc_internal.h"

#include "datamodel/vlkcom.h"

namespace vlk {

// Gives each spectrum its own set of switches, codes, file names and PIXE tables, so that spectra
// of different techniques can sit side by side in one sample. Most arrays are therefore sized by
// ngeom, with further dimensions for elements, molecules or foil layers where one value per
// spectrum is not enough. The position of the spectrum index varies from array to array and has to
// be checked at each use. The four functions work on separate arrays and can run in either order
// once the extents in x are settled.
void allocate_switches(Vlkcom& v, const SampleExtents& x) {
    v.geometry_setup.is_rbs.allocate("is_rbs", x.ngeom);
    v.geometry_setup.is_erda.allocate("is_erda", x.ngeom);
    v.geometry_setup.is_nra.allocate("is_nra", x.ngeom);
    v.geometry_setup.is_ndp.allocate("is_ndp", x.ngeom);
    v.geometry_setup.is_nrp.allocate("is_nrp", x.ngeom);
    v.geometry_setup.is_pixe.allocate("is_pixe", x.ngeom);
    v.geometry_setup.is_sims.allocate("is_sims", x.ngeom);
    v.geometry_setup.sims_log.allocate("sims_log", x.ngeom);
    v.geometry_setup.xnr_fit_on.allocate("xnr_fit_on", x.ngeom);
    v.geometry_setup.xnr_fit_on2.allocate("xnr_fit_on2", x.ngeom);
    v.detector_setup.foil_on.allocate("foil_on", x.ngeom);
    v.detector_setup.beamfoil_on.allocate("beamfoil_on", x.ngeom);
    v.detector_setup.dead_on.allocate("dead_on", x.ngeom);
    v.detector_setup.active_on.allocate("active_on", x.ngeom);
    v.detector_setup.nil_on.allocate("nil_on", x.ngeom);
    v.geometry_setup.auto_sublayers.allocate("auto_sublayers", x.ngeom);
    v.geometry_setup.autol_off.allocate("autol_off", x.ngeom);
    v.geometry_setup.autol_off_nrp.allocate("autol_off_nrp", x.ngeom);
    v.pileup_setup.lld_set.allocate("lld_set", x.ngeom);
    v.pileup_setup.lld_fixed.allocate("lld_fixed", x.ngeom);
    v.spread_setup.depth_corr_on.allocate("depth_corr_on", x.ngeom);
    v.spread_setup.depth_prog_on.allocate("depth_prog_on", x.ngeom);
    v.spread_setup.mdepth_on.allocate("mdepth_on", x.ngeom);
    // Indexed by sample element and not by spectrum, unlike the switches above: one value holds
    // for all spectra of the sample.
    v.sample_element.flag_xnr_el.allocate("flag_xnr_el", x.nels);
    // Element first, then spectrum, then a third index up to 3; nonrut_file shares the first two
    // indices but has only 2 entries in the third, so a loop over the third index of one does not
    // fit the other.
    v.xsec_table.nonrut_form.allocate("nonrut_form", x.nels, x.ngeom, 3);
}

void allocate_codes_and_names(Vlkcom& v, const SampleExtents& x) {
    v.spread_setup.md_beam_shape.allocate("md_beam_shape", x.ngeom);
    v.spread_setup.md_slit_shape.allocate("md_slit_shape", x.ngeom);
    v.spread_setup.md_code.allocate("md_code", x.ngeom);
    v.spread_setup.md_stragg_kind.allocate("md_stragg_kind", x.ngeom);
    v.ds_setup.screen_code.allocate("screen_code", x.ngeom);
    v.sample_element.el_symbol.allocate("el_symbol", 92);
    // The first extent is a fixed 92 and does not follow nels, so foil entries are not limited by
    // the number of elements in the sample.
    v.foil_tables.foil_symbol.allocate("foil_symbol", 92, x.ngeom);
    v.geometry_setup.ion_name.allocate("ion_name", x.ngeom, 2);
    v.geometry_setup.reaction_name.allocate("reaction_name", x.ngeom, 5);
    v.foil_tables.foil_name.allocate("foil_name", 92, x.ngeom, x.maxfoillay);
    v.foil_tables.beamfoil_name.allocate("beamfoil_name", 92, x.ngeom, x.maxfoillay);
    v.foil_tables.dead_name.allocate("dead_name", 92, x.ngeom);
    v.sample_submolecule.molcomp_name.allocate("molcomp_name", x.nmols, x.maxsubmol, x.nels);
    // Two entries more than there are molecules: with nmols = 3 there are 5 names. Loops over
    // molecules must stop at nmols and not at the array's size, and molname_in has to keep the
    // same length.
    v.sample_molecule.molname.allocate("molname", x.nmols + 2);
    v.sample_molecule.molname_in.allocate("molname_in", x.nmols + 2);
}

void allocate_file_names(Vlkcom& v, const SampleExtents& x) {
    v.geometry_setup.data_file.allocate("data_file", x.ngeom);
    // Spectrum first, then element, as in profile_file, but nonrut_file below takes the element
    // first. With nels = 5 and ngeom = 2 this is 2 by 5 and nonrut_file is 5 by 2 by 2, so swapped
    // indices would run past an extent.
    v.depth_tables.stragg_file.allocate("stragg_file", x.ngeom, x.nels);
    v.depth_tables.depth_prog_file.allocate("depth_prog_file", x.ngeom);
    v.xsec_table.nonrut_file.allocate("nonrut_file", x.nels, x.ngeom, 2);
    v.detector_setup.effi_file.allocate("effi_file", x.ngeom);
    v.geometry_setup.charge_state_file.allocate("charge_state_file", x.ngeom, 2);
    v.xsec_table.ebs_file.allocate("ebs_file", x.ngeom);
    v.xsec_table.path_sigma.allocate("path_sigma", x.ngeom);
    v.geometry_setup.path_data.allocate("path_data", x.ngeom);
    v.geometry_setup.profile_file.allocate("profile_file", x.ngeom, x.nels);
    v.pileup_setup.pileup_file.allocate("pileup_file", x.ngeom);
    v.detector_setup.calib_file.allocate("calib_file", x.ngeom);
}

// The three PIXE tables share one shape, so the same spectrum and element pair addresses matching
// entries in each of them.
void allocate_pixe_records(Vlkcom& v, const SampleExtents& x) {
    v.pixe_records.PIXEDATA.allocate("PIXEDATA", x.ngeom, x.nels);
    v.pixe_records.PIXEFIT.allocate("PIXEFIT", x.ngeom, x.nels);
    v.pixe_records.PIXEFIT_tot.allocate("PIXEFIT_tot", x.ngeom, x.nels);
    v.geometry_setup.geo_time.allocate("geo_time", x.ngeom);
}

}  // namespace vlk
