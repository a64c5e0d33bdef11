// A backscattering sample built through the program's own physics set-up: elements and
// their stopping coefficients from the shipped installation folder, angles, kinematic and
// Rutherford factors, ZBL 2000 stopping tables, screening factors, and the layers of a
// profile. One spectrum, IBM geometry, 4He beam, linear calibration.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "datamodel/alloc_blocks.h"
#include "elements/data_files.h"
#include "physics/channels.h"
#include "physics/kinematics.h"
#include "physics/stopping_tables.h"
#include "physics/xsec_tables.h"
#include "physics/spectrum_setup_fixture.h"
#include "support/sample_setup.h"
#include "control/spectrum_selection.h"

namespace vlk::testing {

inline constexpr float kHe4 = kM4He;
inline constexpr float kAu197 = kM197Au;
// 1e13 ions in microcoulombs.
inline constexpr float kMicroCoulombPer1e13 = 1.6021766f;

struct ElementDef {
    int z;
    float mass;
    std::vector<std::pair<float, float>> isotopes;  // (mass, abundance)
};

inline const ElementDef kGoldDef{79, kAu197, {{kAu197, 1.0f}}};
inline const ElementDef kSiliconDef{14, 28.0855f, {{kM28Si, 0.92223f}, {kM29Si, 0.04685f}, {kM30Si, 0.03092f}}};

struct SampleOptions {
    float e0 = 2000.0f;        // beam energy, keV
    float theta = 165.0f;      // scattering angle, degrees
    float alpha = 0.0f;        // incidence angle, degrees
    float gain = 2.0f;         // keV per channel
    float offset = 0.0f;       // keV
    int nch = 1024;
    float charge_solid_angle = kMicroCoulombPer1e13;  // uC x msr: 1e13 ions into 1 msr
    Screening screening = Screening::kNone;  // none, or Andersen's
    float step = 2.0f;         // slab step along the beam, 1e15 at/cm2
    int inlays = 2000;
    int ngeom = 1;             // spectra, all alike
    int nrp_points = 0;        // beam energies of a resonance-profiling spectrum (sizes its tables)
    // Beam (leg 1) and detected particle (leg 2): charge, mass, name.
    int z_beam = 2;
    float m_beam = kHe4;
    const char* beam_name = "4He";
    int z_out = 2;
    float m_out = kHe4;
    const char* out_name = "4He";
};

// Layers: thickness (1e15 at/cm2) and the atomic fraction of every element.
struct LayerDef {
    float thick;
    std::vector<float> fractions;
};

struct SimSample {
    std::unique_ptr<Vlkcom> state;
    Vlkcom& v;

    SimSample(const std::vector<ElementDef>& elements, const std::vector<LayerDef>& layers,
              const SampleOptions& o = {})
        : state(std::make_unique<Vlkcom>(std::make_unique<FakePlatform>())), v(*state) {
        const int nels = static_cast<int>(elements.size());
        size(nels, o);
        set_elements(elements, o.ngeom);
        set_layers(layers);
        for (int g = 1; g <= o.ngeom; ++g) {
            select_spectrum(v, g);
            set_spectrum(o, g);
            physics(o, g);
        }
        select_spectrum(v, 1);
    }

    float gain() const { return v.geo_params.exp_par(exp_slot::kGain, 1); }
    float counts(int c) const { return v.spectrum_set.totspc(c, 1); }

private:
    void size(int nels, const SampleOptions& o) {
        set_test_maxima(v.run_constants, true);
        RunConstants& rc = v.run_constants;
        rc.pi = 3.1415927f;
        rc.sqrt_2pi = 2.5066283f;
        rc.rutherford_const = 8088.5957f;
        rc.rutherford_e2 = 1.2959356e-21f;
        rc.fwhm_min = 0.01f;
        Sizing& s = v.sizing;
        s.nspec = 1;
        s.ngeom.allocate("ngeom", 1);
        s.ngeom(1) = o.ngeom;
        s.nels = s.nelstot = s.nelstot_final = nels;
        s.nmols = nels;
        s.nchcompr_max = s.nch_original = o.nch;
        s.inlays = o.inlays;
        s.icross = 4000;
        s.innstop = 1000;
        s.nzeta = 10;
        s.nrp_ndepth = o.nrp_points > 0 ? 1 : 0;
        s.nrp_ne0 = o.nrp_points;
        v.isample = 1;
        select_spectrum(v, 1);
        v.geometry_setup.nmols_stop.allocate("nmols_stop", o.ngeom);
        v.batch_entry.sample_option.allocate("sample_option", 1);
        ALLOC_VARS_1(v);
        ALLOC_VARS_2(v);
        v.installation.install_path = kShippedData;
        BatchEntry& b = v.batch_entry;
        for (auto* l : {&b.link1, &b.link2, &b.link3}) l->allocate("link", 1, o.ngeom);
        b.geo_file.allocate("geo_file", 1, o.ngeom);
        for (int g = 1; g <= o.ngeom; ++g) b.geo_file(1, g) = "test.geo";
        b.structure_file.allocate("structure_file", 1);
        b.structure_file(1) = "test.str";
    }

    void set_elements(const std::vector<ElementDef>& elements, int ngeom) {
        SampleElement& s = v.sample_element;
        for (int i = 1; i <= v.sizing.nels; ++i) {
            const ElementDef& e = elements[static_cast<std::size_t>(i - 1)];
            s.z2(i) = e.z;
            s.m(i) = e.mass;
            s.el_name(i) = e.z == 79 ? "Au" : e.z == 14 ? "Si" : "X";
            s.nisot(i) = static_cast<int>(e.isotopes.size());
            for (int j = 1; j <= s.nisot(i); ++j) {
                s.MIST(i, j) = e.isotopes[static_cast<std::size_t>(j - 1)].first;
                s.ABUN(i, j) = e.isotopes[static_cast<std::size_t>(j - 1)].second;
            }
            DATAIN(v, v.iong, e.z, e.mass, i);
            for (int g = 1; g <= ngeom; ++g) {
                for (int leg = 1; leg <= 2; ++leg) {
                    v.stopping_set.stop_model(g, leg, i) = StoppingModel::kZbl2000;
                    v.stopping_set.scalese(g, i, leg) = 1.0f;
                }
            }
        }
        NDATAIN(v);
        load_stopc(v);
    }

    void set_spectrum(const SampleOptions& o, int g) {
        GeometrySetup& gs = v.geometry_setup;
        gs.is_rbs(g) = true;
        gs.geometry(g) = 1;
        gs.z1(g, 1) = o.z_beam;
        gs.m1(g, 1) = o.m_beam;
        gs.ion_name(g, 1) = o.beam_name;
        gs.z1(g, 2) = o.z_out;
        gs.m1(g, 2) = o.m_out;
        gs.ion_name(g, 2) = o.out_name;
        FArray<float, 2>& p = v.geo_params.exp_par;
        p(exp_slot::kGain, g) = o.gain;
        p(exp_slot::kOffset, g) = o.offset;
        p(exp_slot::kCharge, g) = o.charge_solid_angle;
        p(exp_slot::kBeamEnergy, g) = o.e0;
        // A scan's beam slot starts at its highest energy read, as the header sets it: the
        // scan's points then move by no offset.
        gs.emaxnrp(g) = o.e0;
        p(exp_slot::kScatteringAngle, g) = o.theta;
        p(exp_slot::kIncidenceAngle, g) = o.alpha;
        p(exp_slot::kExitAngle, g) = 0.0f;
        gs.nch(g) = o.nch;
        gs.nroi(g) = 1;
        gs.roi_lo(g, 1) = 1;
        gs.roi_hi(g, 1) = o.nch;
        v.synthesis_memory(g).fit_lo(1) = 1;
        gs.emin_geo(g) = 0.0f;
        gs.emin_fix(g) = 0.0f;
        gs.xnnstop(g) = 5.0f;
        gs.scross(g) = 1.0f;
        v.fit_flags.recalc(g) = true;
        v.ds_setup.screen_code(g) = o.screening;
        for (int e = 1; e <= v.sizing.nels; ++e) {
            v.depth_tables.depth_mode(g, e) = DepthMode::kDetector;
            v.ms_poly.ms_limit(e, g) = 0;
        }
        v.spread_setup.stragg_state(g) = StragglingState::kNone;
    }

    // One molecule per element, the element alone; a layer holds the molecules in the
    // element fractions.
    void set_layers(const std::vector<LayerDef>& layers) {
        for (int m = 1; m <= v.sizing.nmols; ++m) {
            v.sample_molecule.nsubmol(m) = 1;
            v.sample_submolecule.nelsubmol(m, 1) = 1;
            v.sample_submolecule.molsubcomp(m, 1) = 1.0f;
            v.sample_submolecule.molcomp(m, 1, 1) = 1.0f;
            v.sample_submolecule.molcomp_el(m, 1, 1) = m;
        }
        v.sample.nlay = static_cast<int>(layers.size());
        for (int l = 1; l <= v.sample.nlay; ++l) {
            const LayerDef& d = layers[static_cast<std::size_t>(l - 1)];
            v.sample_layer.thick(l) = d.thick;
            for (int e = 1; e <= v.sizing.nels; ++e) {
                v.depth_slab.amnt(e, l) = d.fractions[static_cast<std::size_t>(e - 1)];
                v.sample_layer.atconc(e, l) = d.fractions[static_cast<std::size_t>(e - 1)];
            }
        }
    }

    void physics(const SampleOptions& o, int g) {
        IANGLE_ONCE(v);
        IANGLE(v);
        IKINEM_SIGMA_ONCE(v);
        IKINEM_SIGMA(v);
        ALLSTOPPINGS(v, 1);
        ALLSTOPPINGS(v, 2);
        v.geometry_setup.sublayer_step(g) = o.step;
        for (int e = 1; e <= v.sizing.nels; ++e) CALC_SCREENING(v, e);
        XFINMAX(v, g);
    }
};

// Spectrum 1 of s as the reaction spectrum of element 1 (its first isotope entry, of
// abundance 1): product energy 1000 (a sqrt(E/1000) + sqrt(a^2 E/1000 + b + c E/1000))^2 keV
// for a beam of E keV, and a flat tabulated cross section of sigma mb/sr.
inline void set_reaction(SimSample& s, float a, float b, float c, float sigma) {
    Vlkcom& v = s.v;
    v.run_constants.e_charge = 1.6021765e-19f;
    GeometrySetup& gs = v.geometry_setup;
    gs.is_rbs(1) = false;
    gs.is_nra(1) = true;
    gs.nr_el(1) = 1;
    gs.anra(1) = a;
    v.derived_tables.anra_model(1) = a;
    gs.bnra(1) = b;
    gs.cnra(1) = c;
    v.sample_element.ABUN(1, 1) = 1.0f;
    XsecTable& t = v.xsec_table;
    t.nxnr(1, 1) = 2;
    t.xnr(1, 1, 1) = 10.0f;
    t.xnr(2, 1, 1) = 3000.0f;
    t.ynr(1, 1, 1) = sigma;
    t.ynr(2, 1, 1) = sigma;
    MAKE_NONRUTCS(v, 1, 1);
}

}  // namespace vlk::testing
