// First allocation block: pile-up settings, the multiple-scattering correction, the
// thin-film background, gamma-distributed thicknesses and the parameter fit switches.
#include "datamodel/alloc_internal.h"

#include "datamodel/vlkcom.h"

namespace vlk {

// Reserves the per-spectrum pile-up settings, the per-element correction tables and the per-layer
// thickness distributions, each sized from x. The multiple-scattering coefficients are kept in
// several copies, here and in the best and trial snapshots, and all of them must stay the same
// shape.
void allocate_pileup_setup(Vlkcom& v, const SampleExtents& x) {
    v.pileup_setup.pilupfct.allocate("pilupfct", x.ngeom);
    v.pileup_setup.realtime.allocate("realtime", x.ngeom);
    v.pileup_setup.livetime.allocate("livetime", x.ngeom);
    v.pileup_setup.live_real.allocate("live_real", x.ngeom);
    v.pileup_setup.pur.allocate("pur", x.ngeom);
    v.pileup_setup.purco.allocate("purco", x.ngeom);
    v.pileup_setup.TpTw.allocate("TpTw", x.ngeom);
    v.pileup_setup.gamma_amsel.allocate("gamma_amsel", x.ngeom);
    v.pileup_setup.r_molodtsov.allocate("r_molodtsov", x.ngeom);
    v.pileup_setup.blr.allocate("blr", x.ngeom);
    v.pileup_setup.lld_ch.allocate("lld_ch", x.ngeom);
    v.pileup_setup.pileup_model.allocate("pileup_model", x.ngeom);
    v.pileup_setup.pulse_type.allocate("pulse_type", x.ngeom);
    v.pileup_setup.pur_on.allocate("pur_on", x.ngeom);
    v.pileup_setup.first_pulse_lost.allocate("first_pulse_lost", x.ngeom);
    v.pileup_setup.pileup_t1t2.allocate("pileup_t1t2", x.ngeom);
}

void allocate_ms_poly(Vlkcom& v, const SampleExtents& x) {
    v.ms_poly.mspoly.allocate("mspoly", x.nels, 4, x.ngeom);
    // The chain's deltas and steps for these coefficients are allocated beside them, apart from
    // the layer and molecule ones, and repeat the extents of mspoly so that one index triple
    // addresses all three.
    v.mcmc_deltas.dl_mspoly.allocate("dl_mspoly", x.nels, 4, x.ngeom);
    v.mcmc_steps.sl_mspoly.allocate("sl_mspoly", x.nels, 4, x.ngeom);
    v.ms_poly.vms.allocate("vms", x.nels, 4, x.ngeom);
    v.ms_poly.xmspolyx.allocate("xmspolyx", x.nels, 4, x.ngeom);
    v.ms_poly.val_cutoff.allocate("val_cutoff", x.nels, x.ngeom);
    v.ms_poly.ms_limit.allocate("ms_limit", x.nels, x.ngeom);
    v.ms_poly.ms_fit.allocate("ms_fit", x.nels, x.ngeom);
    v.ms_poly.ms_mode.allocate("ms_mode", x.nels, x.ngeom);
    v.thin_film_ps.cpstf.allocate("cpstf", x.nels, x.ngeom);
    v.thin_film_ps.tf_first.allocate("tf_first", x.nels, x.ngeom);
    v.thin_film_ps.tf_last.allocate("tf_last", x.nels, x.ngeom);
}

void allocate_gamma_thickness(Vlkcom& v, const SampleExtents& x) {
    v.gamma_thickness.step_gamma.allocate("step_gamma", Bounds{0, x.maxlay});
    // Room for twice max_gamma_points plus 10 entries per layer: with max_gamma_points = 20 that
    // is 50.
    v.gamma_thickness.x_gamma_center.allocate(
        "x_gamma_center", x.maxlay, 2 * x.max_gamma_points + 10);
    // Starts at 0 where the centres take a bare extent, which leaves room for one more limit than
    // centres, as intervals need: n of them have n + 1 edges.
    v.gamma_thickness.x_gamma_limits.allocate(
        "x_gamma_limits", x.maxlay, Bounds{0, 2 * x.max_gamma_points + 10});
    v.gamma_thickness.alfa_gamma.allocate("alfa_gamma", x.maxlay);
    v.gamma_thickness.beta_gamma.allocate("beta_gamma", x.maxlay);
    v.sample_layer.flag_gamma_thick.allocate("flag_gamma_thick", x.maxlay);
    v.sample_layer.formula_layer.allocate("formula_layer", x.maxlay);
    // Shaped like chpar and vpar, parameter first and then spectrum, so a switch and its parameter
    // share their indices.
    v.geo_params.fit_par.allocate("fit_par", x.npargeo, x.ngeom);
}

}  // namespace vlk
