// First allocation block: element data, layers, molecules and sub-molecules, their fit
// lists and chain steps, and the energy terms of each spectrum.
#include "datamodel/alloc_internal.h"

#include "datamodel/vlkcom.h"

namespace vlk {

// Lays out the sample description in memory: elements, layers, the molecules with their
// sub-molecules, and beside them the lists and step arrays that a fit or a chain uses to vary
// them. The same index tuple of molecule, sub-molecule and element runs through the composition,
// its starting copy, the fit lists and the chain arrays, which is why their extents must agree.
// Layer arrays differ in whether they begin at index 0. Extents are taken from x as they are, so
// it must be complete before these calls.
void allocate_element_data(Vlkcom& v, const SampleExtents& x) {
    v.sample_element.MIST.allocate("MIST", x.nels, 6);
    v.sample_element.ABUN.allocate("ABUN", x.nels, 6);
    v.sample_element.rho.allocate("rho", x.nels);
    v.sample_element.atrho.allocate("atrho", x.nels);
    v.sample_element.ISABUN.allocate("ISABUN", x.nels, 6);
    v.sample_element.ISMASS.allocate("ISMASS", x.nels, 6);
    // Longer than the other element arrays: one entry for each of the nelstot_final elements plus
    // one per molecule. With nelstot_final = 6 and nmols = 2, m and z2 each have 8 entries, so an
    // index valid here can be out of range in arrays sized by nels.
    v.sample_element.m.allocate("m", x.nelstot_final + x.nmols);
    v.sample_element.nisot.allocate("nisot", x.nels);
    v.sample_element.z2.allocate("z2", x.nelstot_final + x.nmols);
    v.geometry_setup.kinem_el.allocate("kinem_el", x.ngeom);
    v.geometry_setup.recoil_el.allocate("recoil_el", x.ngeom);
    v.geometry_setup.recoil_el_of.allocate("recoil_el_of", x.ngeom);
}

void allocate_layers(Vlkcom& v, const SampleExtents& x) {
    v.sample_layer.thick.allocate("thick", Bounds{0, x.maxlay});
    v.sample_layer.thick_int.allocate("thick_int", Bounds{0, x.maxlay});
    // A plain number that allocating prf_start does not touch, so it is set to zero by hand;
    // otherwise a value from an earlier set-up would be paired with the new array.
    v.sample_layer.nprf_start = 0;
    v.sample_layer.prf_start.allocate("prf_start", Bounds{0, x.maxlay});
    // Rows are elements here but molecules in atconc on the next line; the two tables cover the
    // same layers, yet their first indices are not interchangeable.
    v.sample_layer.amnt.allocate("amnt", x.nels, x.maxlay);
    v.sample_layer.atconc.allocate("atconc", x.nmols, x.maxlay);
    v.sample_layer.flagdx.allocate("flagdx", x.maxlay);
    v.gamma_thickness.thick0.allocate("thick0", Bounds{0, x.maxlay});
    v.gamma_thickness.p_thick_lay.allocate("p_thick_lay", Bounds{0, x.maxlay});
}

void allocate_molecules(Vlkcom& v, const SampleExtents& x) {
    v.sample_molecule.nsubmol.allocate("nsubmol", x.nmols);
    v.sample_molecule.flag_submol.allocate("flag_submol", x.nmols);
    v.sample_submolecule.nelsubmol.allocate("nelsubmol", x.nmols, x.maxsubmol);
    v.sample_submolecule.molsubcomp.allocate("molsubcomp", x.nmols, x.maxsubmol);
    v.sample_submolecule.moldens.allocate("moldens", x.nmols, x.maxsubmol);
    v.sample_submolecule.flag_moldens_calc.allocate("flag_moldens_calc", x.nmols, x.maxsubmol);
    v.sample_submolecule.molcomp.allocate("molcomp", x.nmols, x.maxsubmol, x.nels);
    v.sample_submolecule.molcomp_el.allocate("molcomp_el", x.nmols, x.maxsubmol, x.nels);
    v.sample_submolecule.molcomp0.allocate("molcomp0", x.nmols, x.maxsubmol, x.nels);
    v.sample_submolecule.molsubcomp0.allocate("molsubcomp0", x.nmols, x.maxsubmol);
    v.sample_submolecule.moldens0.allocate("moldens0", x.nmols, x.maxsubmol);
}

// Sized for the largest case, in which every molecule, sub-molecule and component is fitted. With
// nmols = 2, maxsubmol = 3 and nels = 4, fitcomp_el has 24 entries, as many as molcomp, so the
// lists cannot outgrow their arrays as long as no entry is listed twice.
void allocate_molecule_fit_lists(Vlkcom& v, const SampleExtents& x) {
    v.molecule_fit_list.fitcomp_mol.allocate("fitcomp_mol", x.nmols);
    v.molecule_fit_list.fitcomp_n.allocate("fitcomp_n", x.nmols, x.maxsubmol);
    v.molecule_fit_list.fitcomp_el.allocate("fitcomp_el", x.nmols, x.maxsubmol, x.nels);
    v.molecule_fit_list.fitsub_mol.allocate("fitsub_mol", x.nmols);
    v.molecule_fit_list.fitsub_n.allocate("fitsub_n", x.nmols);
    v.molecule_fit_list.fitsub_sub.allocate("fitsub_sub", x.nmols, x.maxsubmol);
    v.molecule_fit_list.fitdens_mol.allocate("fitdens_mol", x.nmols);
    v.molecule_fit_list.fitdens_n.allocate("fitdens_n", x.nmols);
    v.molecule_fit_list.fitdens_sub.allocate("fitdens_sub", x.nmols, x.maxsubmol);
}

void allocate_layer_chain_steps(Vlkcom& v, const SampleExtents& x) {
    // Keeps the index 0 entry of sample_layer.thick, as sl_thickr and dl_thick do, so that a layer
    // index means the same in the thickness and in its steps.
    v.mcmc_steps.sl_thick.allocate("sl_thick", Bounds{0, x.maxlay});
    v.mcmc_steps.sl_thickr.allocate("sl_thickr", Bounds{0, x.maxlay});
    v.mcmc_steps.sl_atconc.allocate("sl_atconc", x.nmols, x.maxlay);
    v.mcmc_steps.sl_atconcr.allocate("sl_atconcr", x.nmols, x.maxlay);
    v.mcmc_steps.sl_molcomp.allocate("sl_molcomp", x.nmols, x.maxsubmol, x.nels);
    v.mcmc_steps.sl_molsubcomp.allocate("sl_molsubcomp", x.nmols, x.maxsubmol);
    v.mcmc_steps.sl_moldens.allocate("sl_moldens", x.nmols, x.maxsubmol);
    v.mcmc_deltas.dl_thick.allocate("dl_thick", Bounds{0, x.maxlay});
    v.mcmc_deltas.dl_atconc.allocate("dl_atconc", x.nmols, x.maxlay);
    v.mcmc_deltas.dl_molcomp.allocate("dl_molcomp", x.nmols, x.maxsubmol, x.nels);
    v.mcmc_deltas.dl_molsubcomp.allocate("dl_molsubcomp", x.nmols, x.maxsubmol);
    v.mcmc_deltas.dl_moldens.allocate("dl_moldens", x.nmols, x.maxsubmol);
}

void allocate_energy_terms(Vlkcom& v, const SampleExtents& x) {
    v.geometry_setup.sublayer_step.allocate("sublayer_step", x.ngeom);
    // Two values per spectrum, spectrum index first; the other energy terms here hold one each.
    v.geometry_setup.beam_energy_range.allocate("beam_energy_range", x.ngeom, 2);
    v.geometry_setup.emin_fix.allocate("emin_fix", x.ngeom);
    v.geometry_setup.emin_geo.allocate("emin_geo", x.ngeom);
}

}  // namespace vlk
