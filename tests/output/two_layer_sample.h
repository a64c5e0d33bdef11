// A sample state for the result-file tests, filled by hand: a silicon-on-SiO2-like
// two-layer sample with one RBS spectrum of four channels (spectrum 1; a sample of more
// spectra has the others sized, and empty).
#pragma once

#include "support/sample_setup.h"

namespace vlk::testing {

// Molecule 1 "Si" (5 e22 at/cm3), molecule 2 "SiO2" (one sub-molecule of Si 1/3, O 2/3,
// 6.6 e22 at/cm3). Layer 1: 1000 of pure Si; layer 2: 500 of half and half.
struct TwoLayerSample : SampleState {
    explicit TwoLayerSample(int spectra = 1) : SampleState(2, 2, false, 10, spectra) {
        v.run_options.batch_file = "ab.spc";
        v.batch_entry.structure_file(1) = "ab.str";
        v.batch_entry.geo_file.allocate("geo_file", 1, spectra);
        v.batch_entry.geo_file(1, 1) = "ab.geo";
        v.batch_entry.data_format_code.allocate("data_format_code", spectra);
        v.batch_entry.data_format_code(1) = 0;
        v.batch_entry.link1.allocate("link1", 1, spectra);
        v.spread_setup.tschalar_on(1) = true;
        v.ds_setup.ds_corr(1) = 1.0f;  // the reader's defaults
        v.ds_setup.ds_co(1) = 1.5f;
        v.sizing.nelstot = 2;
        for (int leg = 1; leg <= 2; ++leg) {
            for (int k = 1; k <= 2; ++k) v.stopping_set.stop_model(1, leg, k) = StoppingModel::kZbl2000;
        }
        v.best_state.chig0x(1) = 1.5f;
        v.run_options.x2_plain = true;  // argument 10 blank: the plain sum of squares
        v.run_constants.short_name = "vlk";
        v.run_constants.version_text = "1.00";
        v.run_constants.build_date = "12Dec26";
        v.run_constants.revision_text = "12Dec26";
        v.sizing.inlays_default = v.sizing.inlays;
        v.sizing.icross = v.sizing.innstop = 1000;
        auto& sm = v.sample_molecule;
        auto& ss = v.sample_submolecule;
        sm.molname(1) = "Si";
        sm.molname(2) = "SiO2";
        sm.nsubmol(1) = sm.nsubmol(2) = 1;
        ss.nelsubmol(1, 1) = 1;
        ss.nelsubmol(2, 1) = 2;
        ss.moldens(1, 1) = 5.0f;
        ss.moldens(2, 1) = 6.6f;
        ss.molsubcomp(1, 1) = ss.molsubcomp(2, 1) = 1.0f;
        ss.molcomp(1, 1, 1) = 1.0f;
        ss.molcomp_name(1, 1, 1) = "Si";
        ss.molcomp(2, 1, 1) = 1.0f / 3;
        ss.molcomp(2, 1, 2) = 2.0f / 3;
        ss.molcomp_name(2, 1, 1) = "Si";
        ss.molcomp_name(2, 1, 2) = "O";
        ss.molcomp_el(1, 1, 1) = ss.molcomp_el(2, 1, 1) = 1;  // Si
        ss.molcomp_el(2, 1, 2) = 2;                          // O
        v.sample_element.el_name(1) = "Si";
        v.sample_element.el_name(2) = "O";
        v.sample_element.el_symbol(1) = "Si";
        v.sample_element.el_symbol(2) = "O";
        v.sample_element.m(1) = 28.0855f;
        v.sample_element.m(2) = 15.999f;
        v.sample.nlay = 2;
        auto& sl = v.sample_layer;
        sl.thick(1) = 1000;
        sl.thick(2) = 500;
        sl.atconc(1, 1) = 1;
        sl.atconc(2, 1) = 0;
        sl.atconc(1, 2) = 0.5f;
        sl.atconc(2, 2) = 0.5f;
        // The writers take the element fractions from these concentrations: Si alone, then
        // Si 0.5 + 0.5 / 3 and O 0.5 * 2 / 3.
        auto& gs = v.geometry_setup;
        gs.data_file(1) = "ab.dat";
        gs.nch(1) = 4;
        gs.nch_orig(1) = 4;
        gs.is_rbs(1) = true;
        gs.xcmprfct(1) = 1;
        gs.nroi(1) = 1;
        gs.roi_lo(1, 1) = 1;
        gs.roi_hi(1, 1) = 4;
        gs.geometry(1) = 1;
        gs.ion_name(1, 1) = "4He";
        auto& gp = v.geo_params;
        gp.exp_par(exp_slot::kGain, 1) = 2.0f;
        gp.exp_par(exp_slot::kOffset, 1) = 50.0f;
        gp.exp_par(exp_slot::kCharge, 1) = 10.0f;
        gp.exp_par(exp_slot::kBeamEnergy, 1) = 2000.0f;
        gp.exp_par(exp_slot::kScatteringAngle, 1) = 165.0f * 3.1415927f / 180;
        gp.exp_par(exp_slot::kExitAngle, 1) = 15.0f * 3.1415927f / 180;
        v.detector_setup.omega(1) = 2.0f;
        v.pileup_setup.live_real(1) = 1.0f;
        for (int c = 1; c <= 4; ++c) {
            v.spectrum_set.data(c, 1) = static_cast<float>(10 * c);
            v.spectrum_set.totspc(c, 1) = static_cast<float>(10 * c) + 0.5f;
            v.partial_spectra.partial(1, c, 1) = static_cast<float>(c);
            v.partial_spectra.partial(2, c, 1) = 2.0f * static_cast<float>(c);
            v.spectrum_set.back(c, 1) = 0.25f;
        }
        platform->clock = LocalTime{2024, 3, 5, 9, 7, 3, 0};
    }
};

}  // namespace vlk::testing
