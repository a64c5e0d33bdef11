// A sample state for the tests of the per-spectrum physics set-up: sized and allocated
// like a real sample (small maxima), with the run constants the set-up reads and helpers
// that put elements, isotopes and a spectrum's angles in place.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/vlkcom.h"
#include "support/sample_setup.h"

namespace vlk::testing {

// Masses (u) of the nuclides the tests use.
inline constexpr float kM1H = 1.007825f;
inline constexpr float kM2H = 2.014102f;
inline constexpr float kM3He = 3.016029f;
inline constexpr float kM4He = 4.002603f;
inline constexpr float kM12C = 12.0f;
inline constexpr float kM13C = 13.003355f;
inline constexpr float kM28Si = 27.976927f;
inline constexpr float kM29Si = 28.976495f;
inline constexpr float kM30Si = 29.973770f;
inline constexpr float kM197Au = 196.96657f;

inline constexpr double kPiD = 3.14159265358979323846;
inline double rad(double deg) { return deg * kPiD / 180.0; }

struct Isotope {
    float mass;
    float abundance;
};

struct ElementSpec {
    std::string name;
    int z;
    float mass;                     // mean mass
    std::vector<Isotope> isotopes;  // empty: the mean mass alone
};

inline std::unique_ptr<Vlkcom> setup_state(int ngeom, int nels, int nelstot_final = 0) {
    if (nelstot_final < nels) nelstot_final = nels;
    auto v = make_sample({.ngeom = ngeom, .nels = nels, .nelstot_final = nelstot_final, .nmols = 1});
    RunConstants& rc = v->run_constants;
    rc.pi = 3.1415927f;
    rc.sqrt_2pi = 2.5066283f;
    rc.rutherford_const = 8088.5957f;
    rc.rutherford_e2 = 1.2959356e-21f;
    rc.fwhm_min = 0.01f;
    v->batch_entry.geo_file.allocate("geo_file", 1, ngeom);
    v->batch_entry.structure_file.allocate("structure_file", 1);
    v->batch_entry.structure_file(1) = "sample.str";
    for (int g = 1; g <= ngeom; ++g) {
        v->batch_entry.geo_file(1, g) = "geom" + std::to_string(g) + ".geo";
        v->ds_setup.screen_code(g) = Screening::kAndersen;
    }
    return v;
}

inline void set_element(Vlkcom& v, int i, const ElementSpec& e) {
    SampleElement& s = v.sample_element;
    s.el_name(i) = e.name;
    s.z2(i) = e.z;
    s.m(i) = e.mass;
    if (i > v.sizing.nels) return;  // an element the geometry files add: no isotopes
    if (e.isotopes.empty()) {
        s.nisot(i) = 1;
        s.MIST(i, 1) = e.mass;
        s.ABUN(i, 1) = 1.0f;
        return;
    }
    s.nisot(i) = static_cast<int>(e.isotopes.size());
    for (int j = 1; j <= s.nisot(i); ++j) {
        s.MIST(i, j) = e.isotopes[static_cast<std::size_t>(j - 1)].mass;
        s.ABUN(i, j) = e.isotopes[static_cast<std::size_t>(j - 1)].abundance;
    }
}

enum class Technique { rbs, erda, nra, nrp, sims, pixe };

// Spectrum g: technique, beam (and detected particle), geometry type and the three angles
// in degrees as the geometry reader leaves them.
inline void set_spectrum(Vlkcom& v, int g, Technique t, int type, float theta, float alpha,
                         float beta = 0.0f) {
    GeometrySetup& gs = v.geometry_setup;
    gs.is_rbs(g) = t == Technique::rbs;
    gs.is_erda(g) = t == Technique::erda;
    gs.is_nra(g) = t == Technique::nra;
    gs.is_nrp(g) = t == Technique::nrp;
    gs.is_sims(g) = t == Technique::sims;
    gs.is_pixe(g) = t == Technique::pixe;
    gs.geometry(g) = type;
    v.geo_params.exp_par(exp_slot::kScatteringAngle, g) = theta;
    v.geo_params.exp_par(exp_slot::kIncidenceAngle, g) = alpha;
    v.geo_params.exp_par(exp_slot::kExitAngle, g) = beta;
}

inline void set_beam(Vlkcom& v, int g, const std::string& name, int z, float m) {
    v.geometry_setup.ion_name(g, 1) = name;
    v.geometry_setup.z1(g, 1) = z;
    v.geometry_setup.m1(g, 1) = m;
}

inline void set_detected(Vlkcom& v, int g, const std::string& name, int z, float m) {
    v.geometry_setup.ion_name(g, 2) = name;
    v.geometry_setup.z1(g, 2) = z;
    v.geometry_setup.m1(g, 2) = m;
}

// Elastic kinematic factor, larger root, in double precision.
inline double elastic_k(double m1, double m2, double theta_deg) {
    const double t = rad(theta_deg);
    const double root = std::sqrt(m2 * m2 - m1 * m1 * std::sin(t) * std::sin(t));
    const double k = (root + m1 * std::cos(t)) / (m1 + m2);
    return k * k;
}

// The factor that turns sigfact / E^2 (E in keV) into b/sr: sigfact carries 6.2415e24
// (particles per uC x msr x 1e15 at/cm2) in place of 1e24 b/cm2.
inline constexpr double kSigfactPerBarn = 6.2415;

// e^2 in keV cm.
inline constexpr double kE2 = 1.439964548e-10;

}  // namespace vlk::testing
