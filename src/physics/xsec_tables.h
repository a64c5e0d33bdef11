// Working tables of a tabulated cross section and the lookups of the spectrum synthesis.
//
// A table of element iel in spectrum iong is a list of points (xnr, ynr)(1..nxnr),
// energies in keV ascending; the values are ratios to Rutherford in backscattering and
// recoil spectra and mb/sr otherwise. MAKE_NONRUTCS turns it into
//  - yintnr: the running integral of the value over energy, point by point;
//  - indexnr: for grid energy j*scross (j = 0..icross), the interval the lookup starts from;
//  - nonrutcs: the value resampled on that grid (and nonrutcs_ds, its copy for the
//    double-scattering sum, when the spectrum computes double scattering).
// Below the first point a ratio table rises linearly from 1 at 0 keV to its first value,
// and any other table keeps its first value; the grid, the running integral and the
// interval means all follow this one rule. Above the last point the last value holds.
//
// INTERPOLATE_CROSSSECTION gives the mean value over an energy interval from the running
// integral: a grid index, a precomputed start interval, usually no search, and a closed
// form. CALC_SCREENING fills the electron-screening factors of the Rutherford cross
// section on the grid (Andersen or L'Ecuyer).
#pragma once

#include <span>

#include "datamodel/vlkcom.h"

namespace vlk {

// Builds yintnr, indexnr, nonrutcs (and nonrutcs_ds when the spectrum computes double
// scattering) of element iel for spectrum g from the table of spectrum ig: the values of
// ig's table, g's point count and grid step. The cross-section fit builds every spectrum's
// table from the spectrum whose table it fits; the three-argument form, which every loader
// calls, builds spectrum ig's own table.
void MAKE_NONRUTCS(Vlkcom& v, int iel, int ig, int g);
void MAKE_NONRUTCS(Vlkcom& v, int iel, int ig);

// A source table and the grid it is built onto: the energies x and values y (points
// 0..maxnr) of the source spectrum's table, n points integrated (the built spectrum's
// count), m points resampled (the source's count), the built spectrum's grid step and top.
struct XsecSource {
    std::span<const float> x;
    std::span<const float> y;
    int n = 0;
    int m = 0;
    float step = 0;
    int top = 0;
    bool ratio = false;  // a ratio to Rutherford (backscattering or recoils in the source)
};

// The source of MAKE_NONRUTCS(iel, ig) for spectrum g, with the values y (points 0..maxnr).
XsecSource xsec_source(const RunSettings& run, const SampleSetup& setup, int iel, int ig, int g,
                       std::span<const float> y);

// The working tables of a source: the running integral yint (points 0..maxnr, from 1 on,
// the others left as they are), the start intervals index (grid points 0..top) and the
// values on the grid (0..top), as MAKE_NONRUTCS builds them.
void build_xsec_tables(const XsecSource& src, std::span<float> yint, std::span<int> index,
                       std::span<float> grid_value);

// The same for a table of the model made over the set-up's table of element iel in spectrum
// g: yint and index start as the set-up's (its entries stand beyond those the build reaches).
void build_xsec_tables_over_setup(const XsecSource& src, const XsecTable& setup_table, int iel, int g,
                                  std::span<float> yint, std::span<int> index, std::span<float> grid_value);

// The table of one element in one spectrum as the lookup reads it.
struct XsecTableView {
    std::span<const float> x;     // energies, points 0..maxnr
    std::span<const float> y;     // values, points 0..maxnr
    std::span<const float> yint;  // running integral, points 0..maxnr
    std::span<const int> index;   // start interval per grid point 0..icross
    int n = 0;                    // points in the table
    float step = 0;               // grid step, keV
    int top = 0;                  // last grid point (icross)
    bool ratio = false;           // a ratio to Rutherford (rises from 1 at 0 keV)
};

// The table of element iel in spectrum g: the set-up's, the one derived from the model's
// fitted points, the built-in recoil table at the model's recoil angle, or the table made at
// the model's angle (physics/angle_xsec.h).
XsecTableView xsec_table_view(const RunSettings& run, const SampleSetup& setup, const DerivedTables& derived, int g,
                              int iel);
inline XsecTableView xsec_table_view(const Vlkcom& v, int g, int iel) {
    return xsec_table_view(v, v, v.derived_tables, g, iel);
}

// Mean value of the table over the energies between e1 and e2 (keV, either order); 0 when
// an energy is negative or lies beyond the grid, or when the table has no points.
float interval_mean(const XsecTableView& t, float e1, float e2);

// interval_mean of element iel in spectrum g.
float INTERPOLATE_CROSSSECTION(const RunSettings& run, const SampleSetup& setup, const DerivedTables& derived, int g,
                               int iel, float e1, float e2);
inline float INTERPOLATE_CROSSSECTION(const Vlkcom& v, int g, int iel, float e1, float e2) {
    return INTERPOLATE_CROSSSECTION(v, v, v.derived_tables, g, iel, e1, e2);
}

// The screening factor of the Rutherford cross section of element iel on grid point j of
// spectrum g as the objective reads it: the one at the model's angle where the screening
// follows the angle (Andersen's), the set-up's otherwise.
inline float screening_on_grid(const SampleSetup& setup, const DerivedTables& derived, int iel, int j, int g) {
    if (derived.screen_on(g)) return derived.screen(iel, j, g);
    return setup.xsec_table.screenin(iel, j, g);
}

// The factors of the Rutherford cross section of element iel over [e1, e2]: the tabulated
// ratio (screen 1) when the element uses a table, else ratio 1 and the screening factor at
// the grid point nearest the middle of the interval (1 for screening code "n"), in spectrum g.
// Inline: the synthesis calls it for every slice, and as a call its two results went back
// through memory.
inline void CROSSSECTION_SCREENING(const RunSettings& run, const SampleSetup& setup, const DerivedTables& derived, int g,
                                   int iel, float e1, float e2, float& ratio, float& screen) {
    if (setup.xsec_table.nonrut_on(iel, g)) {
        ratio = INTERPOLATE_CROSSSECTION(run, setup, derived, g, iel, e1, e2);
        screen = 1;
        return;
    }
    ratio = 1;
    if (setup.ds_setup.screen_code(g) == Screening::kNone) {
        screen = 1;
        return;
    }
    const float q = ((e1 + e2) / 2) / setup.geometry_setup.scross(g) + 0.5f;
    const int top = run.sizing.icross;
    const int k = !(q >= 0) ? 0 : q >= static_cast<float>(top) ? top : static_cast<int>(q);
    screen = screening_on_grid(setup, derived, iel, k, g);
}
inline void CROSSSECTION_SCREENING(const Vlkcom& v, int g, int iel, float e1, float e2, float& ratio,
                                   float& screen) {
    CROSSSECTION_SCREENING(v, v, v.derived_tables, g, iel, e1, e2, ratio, screen);
}

// screenin(iel, 0..icross, iong): 1 at 0 keV; above, by the screening code of the
// spectrum, Andersen's factor ("a", needs sith2_cm(iong, iel)) or L'Ecuyer's ("e"), never
// below 0. With code "a" and no centre-of-mass angle (sith2_cm 0) the entries keep their
// values.
void CALC_SCREENING(Vlkcom& v, int iel);
void CALC_SCREENING(Vlkcom& v, int iel, int g);  // of spectrum g

// Whether the screening factors of spectrum g follow the scattering angle: Andersen's
// screening ("a") of a backscattering or recoil spectrum, through the centre-of-mass angle.
bool angle_dependent_screening(const SampleSetup& setup, int g);

// The screening factors of spectrum g at the model's angles into the derived tables (screen,
// screen_on), from the half-angle sine terms sith2_cm of the kinematic tables: those of every
// element without a table made anew over the set-up's (made by CALC_SCREENING at the angle
// read); an element with a table reads none, and its entries are left as they are. Nothing
// for a spectrum whose screening does not follow the angle.
void build_screening_tables(const RunSettings& run, const SampleSetup& setup, int g, DerivedTables& derived);

}  // namespace vlk
