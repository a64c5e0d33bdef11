// Second allocation block: spectra and partial spectra, the depth grid, the element
// tables at their final size and the stopping-power set-up.
#include "datamodel/alloc_internal.h"

#include <algorithm>
#include <cstdint>

#include "datamodel/vlkcom.h"

namespace vlk {

// Spectra are stored with the channel index first and the geometry last. The channel_work arrays
// have no geometry index and so hold one spectrum at a time, to be refilled for the next geometry.
void allocate_spectra(Vlkcom& v, const SampleExtents& x) {
    v.spectrum_set.back_ds.allocate("back_ds", x.nchcompr_max, x.ngeom);
    v.spectrum_set.data.allocate("data", x.nchcompr_max, x.ngeom);
    v.spectrum_set.totspc.allocate("totspc", x.nchcompr_max, x.ngeom);
    v.spectrum_set.totspc_tot.allocate("totspc_tot", x.nchcompr_max, x.ngeom);
    // This array uses x.nch_original for its channel extent, while the other spectra use
    // x.nchcompr_max. A loop over one must not borrow the limit of the other.
    v.spectrum_set.dataorig.allocate("dataorig", x.nch_original, x.ngeom);
    v.spectrum_set.sims_log_underflow_flag.allocate(
        "sims_log_underflow_flag", x.nchcompr_max, x.ngeom);
    v.spectrum_set.back.allocate("back", x.nchcompr_max, x.ngeom);
    v.spectrum_set.back_pileup.allocate("back_pileup", x.nchcompr_max, x.ngeom);
    // The first extent is at least 3, even for a sample with one or two elements: 2 elements give
    // 3 rows, 10 give 10. partial_tot below follows the same rule, so the two can share an index.
    v.partial_spectra.partial.allocate(
        "partial", std::max<std::int64_t>(x.nels, 3), x.nchcompr_max, x.ngeom);
    v.partial_spectra.partial_tot.allocate(
        "partial_tot", std::max<std::int64_t>(x.nels, 3), x.nchcompr_max, x.ngeom);
    v.channel_work.counts.allocate("counts", x.nchcompr_max);
    v.channel_work.pup.allocate("pup", x.nchcompr_max);
    v.channel_work.pupgains.allocate("pupgains", x.nchcompr_max);
    v.channel_work.puplosses.allocate("puplosses", x.nchcompr_max);
    v.geometry_setup.recalc.allocate("recalc", x.ngeom);
    v.geometry_setup.stop_default.allocate("stop_default", x.ngeom);
    v.geometry_setup.stop_fit_on.allocate("stop_fit_on", x.ngeom);
    v.geometry_setup.charge_state_from_file.allocate("charge_state_from_file", x.ngeom, 2);
    v.spread_setup.tschalar_on.allocate("tschalar_on", x.ngeom);
}

// The depth_slab arrays have x.inlays + 1 entries and no geometry index, so they describe one
// geometry's grid at a time and are overwritten for the next. ntot_int and last_point do carry the
// geometry, as their first index.
void allocate_depth_grid(Vlkcom& v, const SampleExtents& x) {
    v.depth_slab.slab_atoms.allocate("slab_atoms", x.inlays + 1);
    v.depth_slab.eout_el.allocate("eout_el", x.inlays + 1, x.nels);
    v.depth_slab.eout_iso.allocate("eout_iso", x.inlays + 1);
    v.depth_slab.EIN.allocate("EIN", x.inlays + 1);
    v.depth_slab.slab_conc.allocate("slab_conc", x.inlays + 1, 92);
    v.depth_slab.cum_atoms.allocate("cum_atoms", x.inlays + 1);
    v.depth_slab.slab_thick.allocate("slab_thick", x.inlays + 1);
    // The second extent covers the final element list plus one entry per molecule, whereas eout_el
    // stops at x.nels. With 10 elements in x.nels and a final size of 14 + 3, an index of 15 is
    // valid here but not in eout_el.
    v.depth_slab.ein_el.allocate("ein_el", x.inlays + 1, x.nelstot_final + x.nmols);
    v.depth_slab.slab_layer.allocate("slab_layer", x.inlays + 1);
    v.depth_slab.nlays_formula.allocate("nlays_formula", x.inlays + 1);
    v.depth_tables.ntot_int.allocate("ntot_int", x.ngeom, x.inlays + 1);
    v.isotope_kinematics.last_point.allocate("last_point", x.ngeom, x.nels);
    v.sample_layer.roi_reallayer_formula.allocate("roi_reallayer_formula", x.maxlay, 2);
}

// The first block sized these tables for the structure-file elements; between the blocks
// the element loader stores atomic numbers and masses in them for the settings pre-scan.
// They are replaced here at their final size, zero-filled: nothing of the old contents is
// kept, and the per-sample initialisation fills them again.
void reallocate_element_tables(Vlkcom& v, const SampleExtents& x) {
    // The reference names the same object as v.sample_element, so the allocations further down
    // replace exactly the arrays released here. The old storage is released before the new is
    // requested, and pointers into the old tables must not be kept across this call.
    SampleElement& e = v.sample_element;
    e.MIST.deallocate();
    e.ABUN.deallocate();
    e.rho.deallocate();
    e.atrho.deallocate();
    e.ISABUN.deallocate();
    e.ISMASS.deallocate();
    e.m.deallocate();
    e.z2.deallocate();
    v.sample_element.MIST.allocate("MIST", x.nelstot_final + x.nmols, 6);
    v.sample_element.ABUN.allocate("ABUN", x.nelstot_final + x.nmols, 6);
    v.sample_element.rho.allocate("rho", x.nelstot_final + x.nmols);
    v.sample_element.atrho.allocate("atrho", x.nelstot_final + x.nmols);
    v.sample_element.ISABUN.allocate("ISABUN", x.nelstot_final + x.nmols, 6);
    v.sample_element.ISMASS.allocate("ISMASS", x.nelstot_final + x.nmols, 6);
    v.sample_element.m.allocate("m", x.nelstot_final + x.nmols);
    v.sample_element.z2.allocate("z2", x.nelstot_final + x.nmols);
    // vfermi has no matching release above because this is its first allocation. flag_isotope, in
    // the same group, is left untouched and keeps its x.nels extent from the first block.
    v.sample_element.vfermi.allocate("vfermi", x.nelstot_final + x.nmols);
}

// Tables here share the element extent x.nelstot_final + x.nmols, the one used by
// reallocate_element_tables, but its position varies: first in nnstop, second in scalese, third in
// stop_model and mcoeff. nuclearstopping has no element index.
void allocate_stopping_set(Vlkcom& v, const SampleExtents& x) {
    v.stopping_set.nnstop.allocate(
        "nnstop", x.nelstot_final + x.nmols, Bounds{0, x.innstop}, x.ngeom, 2);
    v.stopping_set.nuclearstopping.allocate("nuclearstopping", x.ngeom, Bounds{0, x.innstop}, 2);
    v.stopping_set.stop_model.allocate("stop_model", x.ngeom, 2, x.nelstot_final + x.nmols);
    // The starting model number is 2 for each geometry, for both middle indices and for each
    // element or molecule entry, so a combination without an explicit choice reads 2.
    v.stopping_set.stop_model.fill(2);
    v.stopping_set.mcoeff.allocate("mcoeff", x.ngeom, 2, x.nelstot_final + x.nmols, 8);
    v.stopping_set.scalese.allocate("scalese", x.ngeom, x.nelstot_final + x.nmols, 2);
    // Entries start at 1.0 because a zero would wipe out whatever the factor multiplies.
    v.stopping_set.scalese.fill(1.0f);
    v.stopping_set.stop_from_file.allocate("stop_from_file", x.ngeom, 2, x.nelstot_final + x.nmols);
    // The last extent is at least 2, a minimum that stop_from_file above does not have. If the
    // final element and molecule counts sum to 1, this array has 2 entries there and
    // stop_from_file has 1, so loop limits should come from the flag table.
    v.stopping_set.stop_file.allocate(
        "stop_file", x.ngeom, 2, std::max<std::int64_t>(x.nelstot_final + x.nmols, 2));
    // The length is the largest of three needs: with 1024 channels and x.innstop at 3000 the
    // candidates are 1024, 5000 and 6000, giving 6000. The braces select the std::max overload for
    // a list, and aux2_nnstop must keep the same expression to stay the same length.
    v.stopping_set.aux1_nnstop.allocate(
        "aux1_nnstop", std::max<std::int64_t>({x.nchcompr_max, 5000, 2 * x.innstop}));
    v.stopping_set.aux2_nnstop.allocate(
        "aux2_nnstop", std::max<std::int64_t>({x.nchcompr_max, 5000, 2 * x.innstop}));
}

}  // namespace vlk
