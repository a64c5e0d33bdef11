// Double scattering switched on for spectrum 1 of a test or benchmark sample: 20 degrees
// and path ratio 2 as cut-offs, the path-cut ratio 1.5, Rutherford cross sections (factor 1
// on every element), pairs chosen by weight, a 15 keV detector resolution and 1 msr.
#pragma once

#include <numbers>
#include <optional>

#include "datamodel/vlkcom.h"

namespace vlk::testing {

struct DsSettingsFixture {
    int np = 100;               // directions of the grid
    float xdmin = 1.0f;         // slab and sub-slab step over the stopping grid's path step
    float reject = 0.001834f;   // weakest pairs dropped, as a share of the total weight
    float path_step = 40.0f;    // path step of both particles, 1e15 at/cm2
    std::optional<Screening> screening = std::nullopt;  // the sample's own unless given
};

inline void switch_double_scattering_on(Vlkcom& v, const DsSettingsFixture& f = {}) {
    DsSetup& ds = v.ds_setup;
    ds.ds_on(1) = true;
    v.ds_tables.np(1) = f.np;
    ds.a_cutoff(1) = 20.0f * std::numbers::pi_v<float> / 180.0f;
    ds.p_cutoff(1) = 2.0f;
    ds.xdmin_ds(1) = f.xdmin;
    ds.ds_reject(1) = f.reject;
    ds.ds_co(1) = 1.5f;
    ds.ds_corr(1) = 1.0f;
    ds.ds_screening_off(1) = true;
    if (f.screening) ds.screen_code(1) = *f.screening;
    for (int e = 1; e <= v.sizing.nels; ++e) v.ds_tables.calc_ds(1, e) = 1;
    for (int leg = 1; leg <= 2; ++leg) v.geometry_setup.beam_energy_range(1, leg) = f.path_step;
    v.geometry_setup.emin_geo(1) = 50.0f;
    v.detector_setup.omega(1) = 1.0f;
    v.geo_params.exp_par(exp_slot::kFwhm, 1) = 15.0f;
    for (int e = 1; e <= v.sizing.nels; ++e)
        for (int i = 0; i <= v.sizing.icross; ++i) v.xsec_table.nonrutcs_ds(e, i, 1) = 1.0f;
}

}  // namespace vlk::testing
