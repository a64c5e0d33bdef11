/*
 * Rebuilds the yield of one isotope slab by slab from the depth grid the synthesis left in the
 * evaluation's work, keeping each factor of the product as a column. The slab columns hold the
 * isotope mapped last, so the table must be made before the next one is mapped. Widths come from
 * the spread tables at the slab's mean beam energy.
 */
#include "simulation/verbose_table.h"

#include <algorithm>

#include "depth/spread_rows.h"
#include "physics/xsec_tables.h"
#include "toolbox/numerics.h"

namespace vlk {

void WRITE_VERBOSITY3(const SpectrumEvaluation& ev, float p, int k, int i) {
    const int g = ev.g;
    const SampleSetup& setup = ev.setup;
    const SampleElement& se = setup.sample_element;
    const DerivedTables& ik = ev.derived;
    VerboseTable table;
    table.spectrum = g;
    table.element = k;
    table.isotope = i;
    table.element_name = se.el_name(k);
    table.mass = se.MIST(k, i);
    table.abundance = se.ABUN(k, i);
    table.kinematic_factor = ik.recoi(k, g) + ik.deltak(k, i, g);

    const DepthSlab& ds = ev.work.depth_slab;
    const DepthTables& dt = ev.renewed.depth_tables;
    // With the model's resolution (the low-energy pass's rows where it rebuilt them).
    const FArray<float, 4>& spread = spread_table(ds, ev.derived, g, k);
    const FArray<float, 4>& beam = beam_spread_table(ds, dt, g, k);
    const GeometrySetup& gs = setup.geometry_setup;
    const bool scattering = gs.is_rbs(g) || gs.is_erda(g);
    const bool res = setup.xsec_table.res_active(k, g);
    const bool as = setup.spread_setup.f_d_ascatt(k, i, g);
    const int n = spread_npts(ds, dt, g, k);
    // References into the work, not locals: a width outlives the slab and even this call.
    float& fwhm = ev.work.simulation.verbose_fwhm;
    float& dfwhm = ev.work.simulation.verbose_dfwhm;
    // Beam energy falls with depth, so the search resumes at the last bracketing pair; that pair
    // is tried again because several slabs can lie within it.
    int r0 = 2;
    for (int j = 2; j <= ds.last_point(g, k); ++j) {
        const int l = ds.slab_layer(j);
        if (l <= 0) continue;
        const float ein = (ds.EIN(j) + ds.EIN(j + 1)) / 2;
        const float eout = (ds.eout_iso(j) + ds.eout_iso(j + 1)) / 2;
        // Row 1 has the highest energy and row n the lowest; beyond either end the end row's
        // widths hold, without extrapolation.
        if (n >= 1 && ein > spread(g, k, 1, 1)) {
            fwhm = spread(g, k, 2, 1);
            dfwhm = beam(g, k, 1, 1);
        } else if (n >= 1 && spread(g, k, 1, n) > ein) {
            fwhm = spread(g, k, 2, n);
            dfwhm = beam(g, k, 1, n);
        } else {
            for (int r = r0; r <= n; ++r) {
                const float ea = spread(g, k, 1, r - 1), eb = spread(g, k, 1, r);
                if (ea >= ein && ein >= eb) {
                    fwhm = INTERP2PTS(ea, spread(g, k, 2, r - 1), eb, spread(g, k, 2, r), ein);
                    dfwhm = INTERP2PTS(ea, beam(g, k, 1, r - 1), eb, beam(g, k, 1, r), ein);
                    r0 = r;
                    break;
                }
            }
        }
        float sigma = 1, screen = 1;
        CROSSSECTION_SCREENING(ev.run, setup, ev.derived, g, k, ds.EIN(j), ds.EIN(j + 1), sigma, screen);
        // For scattering, sigma multiplies the Rutherford 1/E^2 law; for a reaction it is the
        // cross section itself, and screening stays out.
        float y = scattering ? p / (ein * ein) * screen * sigma : p * sigma;
        y *= ds.slab_atoms(j);
        const float res_corr = res ? ds.res_nonrutcs(k, j, g) : 1.0f;
        y *= res_corr;
        float ms_corr = 1.0f;
        if (as) {
            const int top = static_cast<int>(dt.x_as.ubound(3));
            // Adding 0.5 picks the nearest grid energy: with a step of 5, 1002 gives 200 and 1003
            // gives 201.
            const int q = int_part_within(ein / gs.scross(g) + 0.5f, 0, top);
            ms_corr = dt.x_as(k, i, q, g);
            y *= ms_corr;
        }
        // A slab without atoms shows 0 instead of dividing by zero.
        const float per_atom = ds.slab_atoms(j) > 0 ? y / ds.slab_atoms(j) : 0.0f;
        VerboseTable::Row row;
        row.layer = l;
        row.layer_thick = layer_thickness(ev, l);
        row.concentration = ds.amnt(k, l);
        row.point = j;
        row.physics = {ds.slab_thick(j), ds.slab_atoms(j), ein, eout, sigma, y, fwhm, dfwhm, per_atom};
        row.corrections = {scattering ? screen : 1.0f, res_corr, ms_corr};
        table.rows.push_back(row);
    }
    ev.work.simulation.notes.tables.verbose_table(std::move(table));
}

void WRITE_VERBOSITY3(Vlkcom& v, int g, float p, int k, int i) { WRITE_VERBOSITY3(spectrum_evaluation(v, g), p, k, i); }

}  // namespace vlk
