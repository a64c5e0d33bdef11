// First allocation block: stopping and reaction settings, stopping-fit data, the best
// and trial snapshots, the local grid search and the figures of merit.
#include "datamodel/alloc_internal.h"

#include "datamodel/vlkcom.h"

namespace vlk {

// Sizes one group of the sample's arrays per function inside the shared state v, taking nearly
// every dimension from the extents in x. The functions only allocate: none reads an array that
// another one sized, so their relative order does not matter, but x must hold its final values
// before the first call because nothing here checks them. Parameter sets that are copied into one
// another later rely on equal shapes, so a changed dimension has to be changed in every set.
void allocate_stopping_data(Vlkcom& v, const SampleExtents& x) {
    v.geometry_setup.ambda.allocate("ambda", x.ngeom, 2);
    v.geometry_setup.xnnstop.allocate("xnnstop", x.ngeom);
    v.geometry_setup.scross.allocate("scross", x.ngeom);
    v.geometry_setup.cnnstop.allocate("cnnstop", x.ngeom);
    v.geometry_setup.onnstop.allocate("onnstop", x.ngeom);
    v.geometry_setup.stop_factor.allocate("stop_factor", x.ngeom);
    v.stopping_fit.mcoeffr.allocate("mcoeffr", 8);
    v.stopping_fit.mcoeffx.allocate("mcoeffx", 8);
    v.stopping_fit.xmcoeffx.allocate("xmcoeffx", 8);
    v.stopping_fit.dmcoeff.allocate("dmcoeff", 8);
    // The three fit-data arrays run in parallel and have a fixed 1000 entries that no extent
    // enlarges, so whatever fills them has to stop at 1000 points.
    v.stopping_fit.e_fitsc.allocate("e_fitsc", 1000);
    v.stopping_fit.s_fitsc.allocate("s_fitsc", 1000);
    v.stopping_fit.error_fitsc.allocate("error_fitsc", 1000);
    // The explicit range starts at 0, so index 0 is a valid entry here, unlike the neighbouring
    // arrays, which pass a bare extent.
    v.stopping_set.s_stopfile.allocate("s_stopfile", Bounds{0, x.maxstopfile});
    v.stopping_set.mol_own_stop.allocate("mol_own_stop", x.ngeom, 2, x.nmols);
}

void allocate_reaction_settings(Vlkcom& v, const SampleExtents& x) {
    v.geometry_setup.anra.allocate("anra", x.ngeom);
    v.geometry_setup.bnra.allocate("bnra", x.ngeom);
    v.geometry_setup.cnra.allocate("cnra", x.ngeom);
    v.geometry_setup.qnra.allocate("qnra", x.ngeom);
    v.geometry_setup.mnra.allocate("mnra", x.ngeom, 4);
    v.geometry_setup.ion_z_mass.allocate("ion_z_mass", x.ngeom, 4);
    v.geometry_setup.nr_el.allocate("nr_el", x.ngeom);
    v.geometry_setup.sims_el.allocate("sims_el", x.ngeom);
    v.geometry_setup.emaxnrp.allocate("emaxnrp", x.ngeom);
    v.geometry_setup.nrp_reswidth.allocate("nrp_reswidth", x.ngeom);
    v.geometry_setup.pointer_nrp_iong.allocate("pointer_nrp_iong", x.ngeom);
    v.geometry_setup.ndp_energy.allocate("ndp_energy", x.ngeom);
}

// Each best_state array has a trial_state partner of identical shape, so a snapshot can be taken
// over index by index. With nmols = 2 and maxlay = 5, atconcx and atconcr both hold 10 values. A
// parameter added to one set needs its partner in the other, with the same extents in the same
// order.
void allocate_snapshots(Vlkcom& v, const SampleExtents& x) {
    v.best_state.exp_parx.allocate("exp_parx", x.npargeo, x.ngeom);
    v.best_state.mspolyx.allocate("mspolyx", x.nels, 4, x.ngeom);
    // The layer thicknesses in sample_layer.thick are allocated from index 0, while this array,
    // thickr and thickg take a bare maxlay; a copy between them has to run over the layers and
    // leave out entry 0.
    v.best_state.thickx.allocate("thickx", x.maxlay);
    v.best_state.atconcx.allocate("atconcx", x.nmols, x.maxlay);
    v.best_state.roughparx.allocate("roughparx", 3, x.maxlay);
    v.best_state.molcompx.allocate("molcompx", x.nmols, x.maxsubmol, x.nels);
    v.best_state.molsubcompx.allocate("molsubcompx", x.nmols, x.maxsubmol);
    v.best_state.moldensx.allocate("moldensx", x.nmols, x.maxsubmol);
    v.best_state.chig0x.allocate("chig0x", x.ngeom);
    v.trial_state.exp_parr.allocate("exp_parr", x.npargeo, x.ngeom);
    v.trial_state.mspolyr.allocate("mspolyr", x.nels, 4, x.ngeom);
    v.trial_state.thickr.allocate("thickr", x.maxlay);
    v.trial_state.atconcr.allocate("atconcr", x.nmols, x.maxlay);
    v.trial_state.roughparr.allocate("roughparr", 3, x.maxlay);
    v.trial_state.molcompr.allocate("molcompr", x.nmols, x.maxsubmol, x.nels);
    v.trial_state.molsubcompr.allocate("molsubcompr", x.nmols, x.maxsubmol);
    v.trial_state.moldensr.allocate("moldensr", x.nmols, x.maxsubmol);
    v.trial_state.chi_iongx.allocate("chi_iongx", x.ngeom);
}

void allocate_grid_search(Vlkcom& v, const SampleExtents& x) {
    v.grid_search.thickg.allocate("thickg", x.maxlay);
    v.grid_search.atconcg.allocate("atconcg", x.nmols, x.maxlay);
    v.grid_search.molcompg.allocate("molcompg", x.nmols, x.maxsubmol, x.nels);
    v.grid_search.molsubcompg.allocate("molsubcompg", x.nmols, x.maxsubmol);
    v.grid_search.moldensg.allocate("moldensg", x.nmols, x.maxsubmol);
    v.grid_search.vpar.allocate("vpar", x.npargeo, x.ngeom);
    v.geo_params.chpar.allocate("chpar", x.npargeo, x.ngeom);
    // The index order is reversed here: spectrum first, then parameter, whereas chpar, vpar and
    // exp_parx take the parameter first. With npargeo = 10 and ngeom = 2, chpar is 10 by 2 and
    // xparx is 2 by 10 by 3, so indices cannot be carried over unchanged.
    v.geo_params.xparx.allocate("xparx", x.ngeom, x.npargeo, 3);
    v.grid_search.vthick.allocate("vthick", x.maxlay);
    v.grid_search.vamnt.allocate("vamnt", x.nmols, x.maxlay);
    v.grid_search.vndpback.allocate("vndpback", 2);
    v.grid_search.vrough.allocate("vrough", 3, x.maxlay);
    v.grid_search.vmolcomp.allocate("vmolcomp", x.nmols, x.maxsubmol, x.nels);
    v.grid_search.vmolsubcomp.allocate("vmolsubcomp", x.nmols, x.maxsubmol);
    v.grid_search.vmoldens.allocate("vmoldens", x.nmols, x.maxsubmol);
    v.geo_params.chig.allocate("chig", x.ngeom);
    v.geo_params.chimin.allocate("chimin", x.ngeom);
}

}  // namespace vlk
