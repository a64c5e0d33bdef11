// First allocation block: double-scattering settings, experiment parameters, detector
// and foils, foil compositions, particles and angle terms, and isotope kinematics.
#include "datamodel/alloc_internal.h"

#include "datamodel/vlkcom.h"

namespace vlk {

// Most of these arrays hold one value per geometry, so x.ngeom is their single extent. The three
// exceptions are calc_ds, which adds a fixed second extent, and recoi1 and recoi2, which are
// indexed by element and have no geometry extent. The string passed to allocate repeats the member
// name, so the two should be renamed together.
void allocate_ds_setup(Vlkcom& v, const SampleExtents& x) {
    v.ds_setup.a_cutoff.allocate("a_cutoff", x.ngeom);
    v.ds_setup.p_cutoff.allocate("p_cutoff", x.ngeom);
    v.ds_setup.xdmin_ds.allocate("xdmin_ds", x.ngeom);
    v.ds_setup.ds_reject.allocate("ds_reject", x.ngeom);
    v.ds_setup.ds_co.allocate("ds_co", x.ngeom);
    v.ds_setup.ds_corr.allocate("ds_corr", x.ngeom);
    v.ds_setup.np.allocate("np", x.ngeom);
    // The second extent is the constant 92 and does not follow x.nels. With 3 geometries the table
    // has 3 x 92 = 276 entries, however many elements the sample has.
    v.ds_setup.calc_ds.allocate("calc_ds", x.ngeom, 92);
    v.ds_setup.ds_file.allocate("ds_file", x.ngeom);
    v.ds_setup.ds_on.allocate("ds_on", x.ngeom);
    v.ds_setup.ds_read_file.allocate("ds_read_file", x.ngeom);
    v.ds_setup.ds_precise.allocate("ds_precise", x.ngeom);
    v.ds_setup.ds_scaled.allocate("ds_scaled", x.ngeom);
    v.ds_setup.ds_particle_loss.allocate("ds_particle_loss", x.ngeom);
    v.ds_setup.ds_path_cutoff.allocate("ds_path_cutoff", x.ngeom);
    v.ds_setup.ds_ms_thin.allocate("ds_ms_thin", x.ngeom);
    v.ds_setup.ds_screening_off.allocate("ds_screening_off", x.ngeom);
    v.ds_setup.ds_nolow.allocate("ds_nolow", x.ngeom);
    v.ds_setup.ds_from_file.allocate("ds_from_file", x.ngeom);
    v.ds_setup.ds_foil.allocate("ds_foil", x.ngeom);
    // Both tables are x.nels by 5000 with no geometry index, so they have room for one geometry's
    // values at a time. With 10 elements each takes 50,000 entries, and whatever fills them must
    // keep the second index within 5000.
    v.ds_setup.recoi1.allocate("recoi1", x.nels, 5000);
    v.ds_setup.recoi2.allocate("recoi2", x.nels, 5000);
}

// The position of the geometry index is not uniform here: the energy-gridded tables put it last,
// while the layer tables put it first. Check the order in the allocation before writing a loop or
// passing a slice. More of detector_setup is allocated later, factornil in
// allocate_spread_settings and the effi_ members in allocate_sigmacalc_and_efficiency.
void allocate_experiment_and_detector(Vlkcom& v, const SampleExtents& x) {
    // The parameter index comes first and the geometry second. dl_par and sl_par, allocated in
    // allocate_channel_windows, use the same two extents in the opposite order, so an index pair
    // cannot be carried over unchanged.
    v.geo_params.exp_par.allocate("exp_par", x.npargeo, x.ngeom);
    v.detector_setup.omega.allocate("omega", x.ngeom);
    v.detector_setup.afoil.allocate("afoil", x.ngeom);
    v.detector_setup.bfoil.allocate("bfoil", x.ngeom);
    // The energy index has an explicit lower bound of 0 and runs up to x.nfoil_energies.
    // tschalar_foil and stragg2_foil below have the same shape, so one energy index fits the three
    // of them.
    v.detector_setup.deltfoil.allocate("deltfoil", Bounds{0, x.nfoil_energies}, x.ngeom);
    v.detector_setup.emaxfoil.allocate("emaxfoil", x.ngeom);
    v.detector_setup.eminfoil.allocate("eminfoil", x.ngeom);
    v.detector_setup.thfoil.allocate("thfoil", x.ngeom, x.maxfoillay);
    v.detector_setup.inhfoil.allocate("inhfoil", x.ngeom, x.maxfoillay);
    v.detector_setup.thdead.allocate("thdead", x.ngeom);
    v.detector_setup.thick_active.allocate("thick_active", x.ngeom);
    v.detector_setup.thbeamfoil.allocate("thbeamfoil", x.ngeom, x.maxfoillay);
    v.detector_setup.tschalar_foil.allocate("tschalar_foil", Bounds{0, x.nfoil_energies}, x.ngeom);
    v.detector_setup.stragg2_foil.allocate("stragg2_foil", Bounds{0, x.nfoil_energies}, x.ngeom);
    v.detector_setup.nlayfoil.allocate("nlayfoil", x.ngeom);
    v.detector_setup.nelsfoil.allocate("nelsfoil", x.ngeom, x.maxfoillay);
    v.detector_setup.nelsdead.allocate("nelsdead", x.ngeom);
    v.detector_setup.nlaybeamfoil.allocate("nlaybeamfoil", x.ngeom);
    v.detector_setup.nelsbeamfoil.allocate("nelsbeamfoil", x.ngeom, x.maxfoillay);
    v.detector_setup.active2nelstot.allocate("active2nelstot", x.ngeom);
    v.detector_setup.e0_beamfoil.allocate("e0_beamfoil", x.ngeom);
    // The second index is declared from -1 to 1, so a negative index is valid here and 0 is the
    // middle entry.
    v.detector_setup.de_beamfoil.allocate("de_beamfoil", x.ngeom, Bounds{-1, 1});
}

// The leading extent is the constant 92 in each table, independent of how many elements the sample
// has. The foil and beam-foil tables also take a layer index up to x.maxfoillay, which the four
// dead tables lack.
void allocate_foil_tables(Vlkcom& v, const SampleExtents& x) {
    v.foil_tables.cpfoil.allocate("cpfoil", 92, x.ngeom, x.maxfoillay);
    v.foil_tables.mfoil.allocate("mfoil", 92, x.ngeom, x.maxfoillay);
    v.foil_tables.zfoil.allocate("zfoil", 92, x.ngeom, x.maxfoillay);
    v.foil_tables.foil2nelstot.allocate("foil2nelstot", 92, x.ngeom, x.maxfoillay);
    v.foil_tables.cpdead.allocate("cpdead", 92, x.ngeom);
    v.foil_tables.mdead.allocate("mdead", 92, x.ngeom);
    v.foil_tables.zdead.allocate("zdead", 92, x.ngeom);
    v.foil_tables.dead2nelstot.allocate("dead2nelstot", 92, x.ngeom);
    v.foil_tables.cpbeamfoil.allocate("cpbeamfoil", 92, x.ngeom, x.maxfoillay);
    v.foil_tables.zbeamfoil.allocate("zbeamfoil", 92, x.ngeom, x.maxfoillay);
    v.foil_tables.beamfoil2nelstot.allocate("beamfoil2nelstot", 92, x.ngeom, x.maxfoillay);
}

// This covers part of geometry_setup. Its remaining members are allocated in
// allocate_channel_windows, allocate_xsec_tables and, in the second block, allocate_spectra, so
// the group is not complete until the second block has run.
void allocate_particles_and_angles(Vlkcom& v, const SampleExtents& x) {
    v.sample_element.flag_isotope.allocate("flag_isotope", x.nels);
    v.geometry_setup.e0min.allocate("e0min", x.ngeom);
    // These two take a second extent of 2, as emax_inout does below, whereas their neighbours take
    // the geometry index alone.
    v.geometry_setup.m1.allocate("m1", x.ngeom, 2);
    v.geometry_setup.z1.allocate("z1", x.ngeom, 2);
    v.geometry_setup.kmax.allocate("kmax", x.ngeom);
    v.geometry_setup.mindk.allocate("mindk", x.ngeom);
    v.geometry_setup.charge_state.allocate("charge_state", x.ngeom);
    v.geometry_setup.emax_inout.allocate("emax_inout", x.ngeom, 2);
    v.geometry_setup.coth.allocate("coth", x.ngeom);
    v.geometry_setup.cothsq.allocate("cothsq", x.ngeom);
    v.geometry_setup.cothcub.allocate("cothcub", x.ngeom);
    v.geometry_setup.sith.allocate("sith", x.ngeom);
    v.geometry_setup.sith24.allocate("sith24", x.ngeom);
    v.geometry_setup.sithsq.allocate("sithsq", x.ngeom);
    v.geometry_setup.cinc.allocate("cinc", x.ngeom);
    v.geometry_setup.factg1.allocate("factg1", x.ngeom);
    v.geometry_setup.factg2.allocate("factg2", x.ngeom);
    v.geometry_setup.pi2_ain.allocate("pi2_ain", x.ngeom);
    v.geometry_setup.geometry.allocate("geometry", x.ngeom);
    v.geometry_setup.trans_geo.allocate("trans_geo", x.ngeom);
}

// The element extent is x.nels, not the larger x.nelstot_final + x.nmols that the second block
// uses for the element tables. The geometry index comes last except in fsigfact_ds, where a final
// extent of 2 follows it.
void allocate_isotope_kinematics(Vlkcom& v, const SampleExtents& x) {
    v.isotope_kinematics.recoi.allocate("recoi", x.nels, x.ngeom);
    v.isotope_kinematics.maxdk.allocate("maxdk", x.nels, x.ngeom);
    v.isotope_kinematics.deltak.allocate("deltak", x.nels, 6, x.ngeom);
    v.isotope_kinematics.sigfact.allocate("sigfact", x.nels, 6, x.ngeom);
    v.isotope_kinematics.fsigfact.allocate("fsigfact", x.nels, 6, x.ngeom);
    v.isotope_kinematics.fsigfact_ds.allocate("fsigfact_ds", x.nels, x.ngeom, 2);
    // The fill has to follow the allocation, since it writes the storage just obtained. It leaves
    // the flag true for each element, geometry and final index until some later step clears it.
    v.isotope_kinematics.fsigfact_ds.fill(true);
    v.isotope_kinematics.flag_calc_el.allocate("flag_calc_el", x.nels, x.ngeom);
}

}  // namespace vlk
