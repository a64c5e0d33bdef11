#include "physics/builtin_xsec.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "datamodel/calibration_scale.h"
#include "datamodel/file_names.h"
#include "toolbox/format.h"
#include "input/xsec_files.h"
#include "input/value_limits.h"
#include "physics/xsec_conversions.h"
#include "physics/xsec_tables.h"
#include "toolbox/constants.h"

namespace vlk {

namespace {

constexpr float kSixtyDegrees = 1.0471976f;  // radians: recoils beyond are Rutherford

bool has_file(const std::string& name) { return !name.empty() && name.front() != ' '; }

// maxnr equal energy steps up to `top` keV; point 0 is 0 keV with value `first`.
void equal_steps(Vlkcom& v, int iel, int g, float top, float first) {
    XsecTable& t = v.xsec_table;
    const int n = v.run_constants.maxnr;
    t.nxnr(iel, g) = n;
    t.xnr(0, iel, g) = 0;
    t.ynr(0, iel, g) = first;
    for (int i = 1; i <= n; ++i)
        t.xnr(i, iel, g) = static_cast<float>(i) / static_cast<float>(n) * top;
}

// 4He on 1H: ratio to Rutherford at e keV and recoil angle phi (radians).
float protium_recoil(float e_kev, float phi, float pi) {
    if (phi >= kSixtyDegrees) return 1;
    const float x = pi / 2 - phi;
    const float x3 = x * x * x, x6 = x3 * x3, x9 = x6 * x3;
    const float c1 = -0.03691933f + 0.1447783f * x3 - 0.223653f * x6 + 0.03116013f * x9;
    const float c2 = -0.02135376f + 0.1738669f * x3 - 0.06453791f * x6 + 0.01617323f * x9;
    const float c3 = -0.006856547f + 0.04694758f * x3 + 0.02344481f * x6 - 0.009753001f * x9;
    const float e = e_kev / 1000;
    const float y = 1 + e * (c1 + e * (c2 + e * c3));
    return y < 1 ? 1.0f : y;
}

// 4He on 2H: ratio to Rutherford at e keV and recoil angle phi (radians): a smooth part
// and a Gaussian resonance of standard deviation 38.24354 keV near 2124 keV.
float deuterium_recoil(float e, float phi, float pi) {
    const float theta = phi * 180 / pi;
    const float y0 = 1 + e * (-0.002767805f + 7.781018e-05f * theta +
                              e * (4.48049e-06f - 9.709609e-08f * theta));
    if (y0 < 1 || phi >= kSixtyDegrees) return 1;
    const float er = 2124.069f + 0.8534065f * theta - 0.02161108f * theta * theta;
    const float area = 19112.33f - 951.1077f * theta + 11.90719f * theta * theta -
                       0.001877516f * theta * theta * theta;
    const float d = e - er;
    return y0 + area * std::exp(-d * d / 2925.137f) / (38.24354f * kSqrt2Pi);
}

// Rows of a table file: every point, or every (n div 500)-th from the first.
std::vector<std::string> table_rows(const Vlkcom& v, int iel, int n) {
    const XsecTable& t = v.xsec_table;
    const int step = std::max(1, n / 500);
    std::vector<std::string> rows;
    for (int i = 1; i <= n; i += step) {
        rows.push_back(fmt::Line()
                           .e(t.xnr(i, iel, v.iong), 11, 5)
                           .x(1)
                           .e(t.ynr(i, iel, v.iong), 11, 5)
                           .str());
    }
    return rows;
}

// Stores " <name>" in nonrut_file(iel, iong, entry) and writes the file beside the batch.
void write_named_table(Vlkcom& v, int iel, int entry, const std::string& name,
                       const std::vector<std::string>& rows) {
    v.xsec_table.nonrut_file(iel, v.iong, entry) = " " + name;
    write_table_file(sample_file_path(v, name), rows);
}

// Angular factor of D(3He,p)4He at beam energy e MeV: 1 below 0.75 MeV, then linear in the
// centre-of-mass energy between the nodes 0.3, 0.585 and 0.905 MeV, and v2 above.
float angular_factor(float e, float v1, float v2) {
    const float ec = 0.4f * e;
    if (e < 0.75f) return 1;
    if (e < 1.4625f) return 1 + (v1 - 1) * (ec - 0.3f) / (0.585f - 0.3f);
    if (e < 2.2625f) return v1 + (1 - v1) * (ec - 0.585f) / (0.905f - 0.585f);
    return v2;
}

// The built-in recoil ratio of spectrum g at e keV and recoil angle phi (radians): 2H
// where xnr_fit_on is set, else 1H.
float builtin_recoil_ratio(const GeometrySetup& gs, int g, float e, float phi) {
    return gs.xnr_fit_on(g) ? deuterium_recoil(e, phi, kPi) : protium_recoil(e, phi, kPi);
}

}  // namespace

bool builtin_recoil_xsec(const SampleSetup& setup, int g) {
    const GeometrySetup& gs = setup.geometry_setup;
    if (!gs.is_erda(g) || (!gs.xnr_fit_on(g) && !gs.xnr_fit_on2(g))) return false;
    const int r = gs.recoil_el(g);
    if (r < 1 || !setup.xsec_table.nonrut_on(r, g)) return false;
    return !has_file(setup.xsec_table.nonrut_file(r, g, 1)) && !setup.sigmacalc_table.sigmacalc(r, g, 1);
}

void build_builtin_recoil_xsec(const RunSettings& run, const SampleSetup& setup, const FittedModel& model, int g,
                               DerivedTables& derived) {
    const bool on = builtin_recoil_xsec(setup, g);
    derived.recoil_xsec_on(g) = on;
    if (!on) return;
    const GeometrySetup& gs = setup.geometry_setup;
    const XsecTable& t = setup.xsec_table;
    const int r = gs.recoil_el(g);
    const int n = t.nxnr(r, g);
    const float phi = std::abs(model.geo_params.exp_par(exp_slot::kScatteringAngle, g));
    // The set-up's energies (those of the table INONRERD made in the set-up) with the values
    // at the model's angle; the points beyond the table as the set-up holds them.
    const std::span<float> y = derived.recoil_ynr.column(g);
    const std::span<const float> own = t.ynr.column(r, g);
    for (std::size_t p = 0; p < y.size(); ++p) {
        const int i = static_cast<int>(p);
        y[p] = i >= 1 && i <= n ? builtin_recoil_ratio(gs, g, t.xnr(i, r, g), phi) : own[p];
    }
    const XsecSource src = xsec_source(run, setup, r, g, g, y);
    build_xsec_tables_over_setup(src, t, r, g, derived.recoil_yintnr.column(g), derived.recoil_indexnr.column(g),
                                 derived.recoil_nonrutcs.column(g));
}

void INONRERD(Vlkcom& v) { INONRERD(v, v.iong); }

void INONRERD(Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    const int r = gs.recoil_el(g);
    if (r < 1) return;
    if (has_file(v.xsec_table.nonrut_file(r, g, 1)) || v.sigmacalc_table.sigmacalc(r, g, 1))
        return;
    if (!gs.xnr_fit_on(g) && !gs.xnr_fit_on2(g)) return;
    const FArray<float, 2>& p = v.geo_params.exp_par;
    const float top = beam_energy_top(p(exp_slot::kBeamEnergy, g), 2 * v.geo_params.chpar(exp_slot::kBeamEnergy, g)) +
                      file_gain(v, g) + 2 * p(exp_slot::kFwhm, g);
    equal_steps(v, r, g, top, 1);
    XsecTable& t = v.xsec_table;
    t.nonrut_on(r, g) = true;
    activate_resonance_averaging(v, r, g);
    const float phi = std::abs(p(exp_slot::kScatteringAngle, g));
    const int n = t.nxnr(r, g);
    for (int i = 1; i <= n; ++i) t.ynr(i, r, g) = builtin_recoil_ratio(gs, g, t.xnr(i, r, g), phi);
    for (int k = 1; k <= 3; ++k) t.nonrut_form(r, g, k) = true;
    MAKE_NONRUTCS(v, r, g);
}

void INONRERD_WRITEX(Vlkcom& v, int iel, int leg) {
    const int g = v.iong;
    if (has_file(v.xsec_table.nonrut_file(iel, g, 1))) return;
    const std::string codes = I3_2_A2(v.isample) + I3_2_A2(g);
    if (v.sigmacalc_table.sigmacalc(iel, g, leg)) {
        const std::string name = "xs" + codes + I3_2_A2(iel) + I3_2_A2(leg) + ".dat";
        write_named_table(v, iel, leg, name, table_rows(v, iel, v.xsec_table.nxnr(iel, g)));
        return;
    }
    const GeometrySetup& gs = v.geometry_setup;
    if (!gs.xnr_fit_on2(g) && !gs.xnr_fit_on(g)) return;
    const std::string name = (gs.xnr_fit_on2(g) ? "xh" : "xd") + codes + ".dat";
    write_named_table(v, iel, 1, name, table_rows(v, iel, v.run_constants.maxnr));
}

float P1(float x) { return x; }
float P2(float x) { return (3 * x * x - 1) / 2; }
float P3(float x) { return (5 * x * x * x - 3 * x) / 2; }

D3HeAngular d3he_angular(int kind, float x) {
    const float s = kind == 1 ? 1.0f : -1.0f;
    return {1 + s * 0.067f * P1(x) - 0.015f * P2(x) + s * 0.017f * P3(x),
            1 + s * 0.114f * P1(x) + 0.005f * P2(x) + s * 0.025f * P3(x)};
}

float d3he_cm_value(const D3HeAngular& a, float e_kev) {
    const float four_pi = 4 * kPi;
    const float e = e_kev / 1000;
    const float f = 0.00793f + 0.2921f * std::exp(-2.411f * e);
    const float pw = std::pow(e, 3.53f);
    return 15770 * f * pw / (f + pw) * angular_factor(e, a.v1, a.v2) / four_pi;
}

void NRATHETA(Vlkcom& v, int kind, int iel) {
    const int g = v.iong;
    const FArray<float, 2>& p = v.geo_params.exp_par;
    const float top = beam_energy_top(std::max(v.geometry_setup.emaxnrp(g), p(exp_slot::kBeamEnergy, g)),
                                      2 * v.geo_params.chpar(exp_slot::kBeamEnergy, g)) +
                      file_gain(v, g) + 2 * p(exp_slot::kFwhm, g);
    equal_steps(v, iel, g, top, 0);
    const D3HeAngular a = d3he_angular(kind, v.derived_tables.coth(g));
    XsecTable& t = v.xsec_table;
    for (int i = 1; i <= t.nxnr(iel, g); ++i) {
        const float e_kev = t.xnr(i, iel, g);
        t.ynr(i, iel, g) = d3he_cm_value(a, e_kev) * reaction_cm2lab_factor(v, e_kev);
    }
    // The angular distribution and the factor to the laboratory frame follow the model's
    // angle in the derived tables (physics/angle_xsec.h).
    t.angle_converted(iel, g) = true;
    t.builtin_reaction_kind(g) = kind;
    MAKE_NONRUTCS(v, iel, g);
}

void INONRUTNRATHETA(Vlkcom& v) {
    const int g = v.iong;
    const GeometrySetup& gs = v.geometry_setup;
    const int r = gs.nr_el(g);
    if (r < 1 || has_file(v.xsec_table.nonrut_file(r, g, 1))) return;
    if (gs.m1(g, 1) >= 3.1f || gs.z1(g, 1) != 2) return;
    if (v.sample_element.m(r) <= 1.9f || v.sample_element.z2(r) != 1) return;
    int kind = 0;
    if (gs.ion_z_mass(g, 3) == 2 && gs.mnra(g, 3) > 3.9f) kind = 1;
    if (gs.ion_z_mass(g, 3) == 1 && gs.mnra(g, 3) < 1.1f) kind = 2;
    if (kind == 0) return;
    XsecTable& t = v.xsec_table;
    // Only an element that gets the table uses it: any other keeps its constant cross
    // section on the grid.
    t.nonrut_on(r, g) = true;
    activate_resonance_averaging(v, r);
    t.nonrut_form(r, g, 1) = true;
    t.nonrut_form(r, g, 2) = false;
    NRATHETA(v, kind, r);
    std::vector<std::string> rows;
    const float step = gs.scross(g);
    for (int j = 0; j <= v.sizing.icross; ++j) {
        rows.push_back(fmt::Line()
                           .i(j, 6)
                           .x(1)
                           .e(static_cast<float>(j) * step, 9, 3)
                           .x(1)
                           .e(t.nonrutcs(r, j, g), 9, 3)
                           .str());
    }
    write_named_table(v, r, 1, "xn" + I3_2_A2(v.isample) + I3_2_A2(g) + ".dat", rows);
}

}  // namespace vlk
