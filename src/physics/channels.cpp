/*
 * Finds which elements a spectrum's technique concerns, maps energies to foil grid points and
 * refreshes a spectrum's angle and calibration tables.
 */
#include "physics/channels.h"

#include "physics/derived_tables.h"

namespace vlk {

void technique_element_range(const RunSettings& run, const SampleSetup& setup, int i, int& first, int& last) {
    const GeometrySetup& g = setup.geometry_setup;
    if (g.is_rbs(i)) {
        first = 1;
        last = run.sizing.nels;
    } else if (g.is_erda(i)) {
        // The index is passed on unchecked; INONRERD, for one, returns when it is below 1.
        first = last = g.recoil_el(i);
    } else if (g.is_nra(i) || g.is_nrp(i)) {
        first = last = g.nr_el(i);
    }
}

int foil_grid_point(const DetectorSetup& d, int npoints, int ispec, float e) {
    // The added 0.5 makes the later truncation round to nearest: 2.7 steps above bfoil gives 3.2,
    // so point 3.
    const float x = (e - d.bfoil(ispec)) / d.afoil(ispec) + 0.5f;
    if (!(x >= 1.0f)) return 0;  // also a NaN from an empty grid
    if (x >= static_cast<float>(npoints)) return npoints;
    return static_cast<int>(x);
}

int foil_grid_point(const Vlkcom& v, int ispec, float e) {
    return foil_grid_point(v.detector_setup, v.run_constants.nfoil_energies, ispec, e);
}

void XFINMAX(Vlkcom& v, int ispec) {
    // The surface channels read the kinematic factors of the model's angles.
    derive_angle_tables(v, v, v, ispec, v.derived_tables);
    // Runs without the key check of derive_tables, so set-up changes the keys do not cover, such
    // as the foil's, are taken up too.
    build_calibration_tables(v, v, v, ispec, v.derived_tables);
}

}  // namespace vlk
