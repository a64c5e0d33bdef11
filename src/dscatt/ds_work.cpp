/*
 * Turns the double-scattering options of a spectrum into the switches, grid sizes and left-out
 * shares of the calculation, and sizes the tables it works in. A preset's directions and
 * coarseness are worked out from the current angles at every call, a numeric setting's are read as
 * stored. During the sum the counts gather in DsCounts, where settle has to run before they are
 * read and clear before the next use, while DsPath::note_counts keeps a coarser record by depth.
 */
#include "dscatt/ds_work.h"

#include <algorithm>
#include <limits>

#include "input/ds_presets.h"

namespace vlk {

DsSettings ds_settings(const Vlkcom& v, int g) {
    // The geometry reader stores the option keywords under the names of its own record:
    // "precise" grids in ds_precise, "ngr" in ds_ms_thin, "nco" in ds_particle_loss, "npl"
    // in ds_scaled, and "no element line" in ds_screening_off.
    const DsSetup& s = v.ds_setup;
    DsSettings d;
    // The presets always rebuild it; the numeric form when its cut-off angle and the state's
    // angles say so (ds_numeric_grazing), as a simulation of the state reads them.
    if (s.ds_preset(g)) {
        d.grazing = s.ds_precise(g);
    } else {
        const FArray<float, 2>& p = v.geo_params.exp_par;
        d.grazing = ds_numeric_grazing(ds_preset_degrees(s.a_cutoff(g)),
                                       ds_preset_degrees(p(exp_slot::kIncidenceAngle, g)),
                                       ds_preset_degrees(p(exp_slot::kExitAngle, g)));
    }
    d.no_small_angle = s.ds_ms_thin(g);
    d.no_path_cutoff = s.ds_particle_loss(g);
    d.no_particle_loss = s.ds_scaled(g);
    d.auto_pairs = s.ds_screening_off(g);
    // The presets that leave out a few per cent of the weight ("normal", "fast") give up as
    // little again on a coarser grid; "precise", "full" and the numeric settings do not.
    d.coarse = s.ds_reject(g) >= kDsCoarseReject;
    return d;
}

int ds_directions(const Vlkcom& v, int g) {
    if (!v.ds_setup.ds_preset(g)) return v.ds_tables.np(g);
    const FArray<float, 2>& p = v.geo_params.exp_par;
    return ds_preset_directions(ds_preset_degrees(p(exp_slot::kIncidenceAngle, g)),
                                ds_preset_degrees(p(exp_slot::kExitAngle, g)));
}

float ds_path_coarseness(const Vlkcom& v, int g) {
    if (!v.ds_setup.ds_preset(g)) return v.ds_setup.xdmin_ds(g);
    const FArray<float, 2>& p = v.geo_params.exp_par;
    const GeometrySetup& gs = v.geometry_setup;
    return ds_preset_coarseness(ds_preset_degrees(p(exp_slot::kScatteringAngle, g)),
                                ds_preset_degrees(p(exp_slot::kIncidenceAngle, g)), gs.z1(g, 1) * gs.z1(g, 2));
}

// A keyword share of 0.03 is cut to 0.01; one of 0.005 stays as it is.
float ds_direction_share(const Vlkcom& v, int g) { return std::min(v.ds_setup.ds_reject(g), kDsDirectionReject); }

float ds_pair_share(const Vlkcom& v, int g) {
    return ds_settings(v, g).auto_pairs ? std::min(v.ds_setup.ds_reject(g), kDsPairReject) : 0.0f;
}

void DsCounts::allocate() {
    counts.allocate("ds_counts", kDsBins);
    steps.allocate("ds_count_steps", kDsBins);
}

// A running sum over the steps gives each bin its amount. For y = 4 over 1.5..5.5, add_even puts
// 0.5 straight into bins 2 and 6 and leaves +1 at step 3 and -1 at step 6; the sum here then adds
// 1 to bins 3, 4 and 5, which makes 4 in all. Steps are zeroed on the way, so a second call adds
// nothing.
void DsCounts::settle() {
    if (steps_lo > steps_hi) return;
    double run = 0;
    for (int c = steps_lo; c <= steps_hi; ++c) {
        run += steps(c);
        steps(c) = 0.0;
        // The runs' counts are never negative: what falls below 0 is rounding.
        if (c < steps_hi && run > 0.0) counts(c) += static_cast<float>(run);
    }
    // The step at steps_hi only ends a run and fills no bin, so the reached range stops one bin
    // earlier.
    lo = std::min(lo, steps_lo);
    hi = std::max(hi, steps_hi - 1);
    steps_lo = std::numeric_limits<int>::max();
    steps_hi = 0;
}

// Counts and steps have separate ranges, so runs not yet settled are dropped too. Where nothing
// was added, lo lies above hi and neither loop runs.
void DsCounts::clear() {
    for (int c = lo; c <= hi; ++c) counts(c) = 0.0f;
    for (int c = steps_lo; c <= steps_hi; ++c) steps(c) = 0.0;
    lo = steps_lo = std::numeric_limits<int>::max();
    hi = steps_hi = 0;
}

void DsWork::allocate(int nels, int slabs) {
    max_slabs = std::max(slabs, 3);
    const int ns = max_slabs + 1;
    const int nd = kDsMaxDirections;
    const int ne = std::max(nels, 1);
    dx.allocate("ds_dx", ns);
    rem.allocate("ds_rem", ns);
    path_in.allocate("ds_path_in", ns);
    path_out.allocate("ds_path_out", ns);
    // One entry longer than the other slab tables; first_energy reads the energy of slab k + 1 as
    // well as that of slab k.
    ebeam.allocate("ds_ebeam", ns + 1);
    trans.allocate("ds_trans", ns);
    exit_floor.allocate("ds_exit_floor", ns);
    loss.allocate("ds_loss", ns);
    conc.allocate("ds_conc", ns, ne);
    slab_layer.allocate("ds_slab_layer", ns);

    ring_n.allocate("ds_ring_n", nd);
    np_c_cum.allocate("np_c_cum", Bounds{0, nd});
    ring_area.allocate("ds_ring_area", Bounds{0, nd});
    ring_edge.allocate("ds_ring_edge", Bounds{0, nd});
    for (FArray<float, 1>* a : {&theta, &phi, &theta_in, &wdir, &wring, &psi1, &psi2, &pathfac,
                                &cosref, &weight})
        a->allocate("ds_direction_table", nd);
    for (FArray<bool, 1>* a : {&keep, &regular, &cut, &dir_ok, &forward}) a->allocate("ds_direction_flag", nd);
    // The index order differs between these tables: sig1 and sig2 take the direction first, those
    // from cs1 to scr2 the element first.
    sig1.allocate("ds_sig1", nd, ne);
    sig2.allocate("ds_sig2", nd, ne);
    cs1.allocate("ds_cs1", ne, nd);
    cs2.allocate("ds_cs2", ne, nd);
    recoi1.allocate("recoi1", ne, nd);
    recoi2.allocate("recoi2", ne, nd);
    scr1.allocate("ds_screen1", ne, nd);
    scr2.allocate("ds_screen2", ne, nd);
    // Shared by the sorting of directions and of pairs, so it takes the larger need: up to 50
    // elements the 5000 directions decide, with 51 the pairs do (2 * 51 * 51 = 5202).
    order.allocate("ds_pair_work", std::max(nd, 2 * ne * ne));

    prec_fwd.allocate("ds_prec_fwd", ne, ne);
    prec_bwd.allocate("ds_prec_bwd", ne, ne);
    allow1.allocate("ds_allow1", ne);

    // Takes the raised max_slabs rather than the argument, so that the depth record has a column
    // for every slab of the grid.
    path.allocate(nels, max_slabs);
    progress_slab.allocate("ds_progress", std::max(max_slabs / 10, 1));
    bins.allocate("ds_bins", kDsBins);
    ehist.allocate("ds_ehist", Bounds{0, kDsHistBins});
}

void DsPath::allocate(int nels, int slabs) {
    const int ne = std::max(nels, 1);
    const int nt = kDsSubTable + 1;
    sub_len.allocate("ds_sub_len", nt);
    sub_part.allocate("ds_sub_part", nt);
    cum_len.allocate("ds_cum_len", nt);
    sub_conc.allocate("ds_sub_conc", nt, ne);
    sub_layer.allocate("ds_sub_layer", nt);
    sub_slab.allocate("ds_sub_slab", nt);
    e1.allocate("ds_e1", nt, ne);
    e2.allocate("ds_e2", nt, ne);
    nsub_el.allocate("ds_nsub_el", ne);
    esign.allocate("ds_esign", ne);
    last_point.allocate("ds_last_point", ne);
    first_point.allocate("ds_first_point", ne);
    // Point 2 is the start of the first sub-slab, so until a path routine sets another value no
    // point of the path is left out.
    first_point.fill(2);
    rising.allocate("ds_rising", ne);
    slab_atoms.allocate("ds_slab_atoms", nt);
    eout_iso.allocate("ds_eout", nt);
    cum_atoms.allocate("ds_cum_atoms", nt);
    walk_el.allocate("ds_walk_el", ne);
    walk_e.allocate("ds_walk_e", ne);
    walk_stop.allocate("ds_walk_stop", ne);
    reach_counts.allocate("ds_reach_counts", kDsReachBands, slabs + 1);
    reach_counts.fill(0.0);
}

// Works like DsCounts::add_even, but on bands and for one slab. With y = 8 over 12..20 the density
// is 1 per bin, and bands 1 and 2 get 4 each, as their border lies at 16.
void DsPath::note_counts(int q, double a, double b, float y) {
    if (!(y != 0.0f)) return;
    if (b < a) std::swap(a, b);
    const int top = static_cast<int>(reach_counts.ubound(2));
    const int slab = std::clamp(q, 1, top);
    constexpr double kBins = kDsBins;
    constexpr double kBand = kDsReachBandBins;
    if (!(b > a)) {
        // A piece at a single position has no width to divide by and goes whole to its band. The
        // 2100 bins need 132 bands, the last one only partly filled; the upper limit matters for a
        // bin count that is a multiple of the band width, where the top position would fall one
        // band too far.
        if (a >= 0.0 && a <= kBins) reach_counts(std::min(static_cast<int>(a / kBand), kDsReachBands - 1) + 1, slab) += y;
        return;
    }
    const double from = std::max(a, 0.0), to = std::min(b, kBins);
    if (!(to > from)) return;
    // Divides by the full width, not the clipped one, so the share outside the grid is lost
    // instead of being squeezed in: y = 8 over -4..4 adds only 4.
    const double per_bin = static_cast<double>(y) / (b - a);
    const int first = std::min(static_cast<int>(from / kBand), kDsReachBands - 1);
    const int last = std::min(static_cast<int>(to / kBand), kDsReachBands - 1);
    for (int band = first; band <= last; ++band) {
        const double lo = std::max(from, band * kBand), hi = std::min(to, (band + 1) * kBand);
        // A piece that ends exactly on a band border also reaches the next band with zero width,
        // which is skipped here.
        if (hi > lo) reach_counts(band + 1, slab) += per_bin * (hi - lo);
    }
}

}  // namespace vlk
