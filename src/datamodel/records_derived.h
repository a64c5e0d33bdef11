// Tables derived from the fitted model and the set-up: what a fit that moves the model
// changes in the tables the objective reads. They are built by one function of (set-up,
// model) (physics/derived_tables.h) and kept with the values of the model they were built
// from, so that an evaluation rebuilds them only when those values have moved, and a model
// put back (a rejected move, a restored snapshot) gives back its own tables.
#pragma once

#include <cstdint>

#include "datamodel/array_list.h"
#include "toolbox/farray.h"

namespace vlk {

// The model values the channel tables of one spectrum are built from: its energy
// calibration, its beam energy and its scattering angle (through the kinematic factors).
inline constexpr int kCalibrationKeys = 5;

// The model values the angle terms of one spectrum are built from: its scattering,
// incidence and exit angles.
inline constexpr int kAngleKeys = 3;

// The per-sample arrays of derived_tables (see datamodel/sample_arrays.h).
#define VLK_DERIVED_TABLES_ARRAYS(X)                                                               \
    /* Angle terms, from the model's scattering, incidence and exit angles (radians). */           \
    /* (ngeom) cosine of the scattering angle */                                                   \
    X(derived_tables, first, float, 1, coth, (x.ngeom))                                            \
    /* (ngeom) square of the cosine of the scattering angle (recoil-detection spectra) */          \
    X(derived_tables, first, float, 1, cothsq, (x.ngeom))                                          \
    /* (ngeom) cube of the cosine of the scattering angle (recoil-detection spectra) */            \
    X(derived_tables, first, float, 1, cothcub, (x.ngeom))                                         \
    /* (ngeom) sine of the scattering angle */                                                     \
    X(derived_tables, first, float, 1, sith, (x.ngeom))                                            \
    /* (ngeom) coefficient anra of the product energy of a reaction spectrum, */                   \
    /* sqrt(m1 m3) cos(theta) / (m3 + m4) at the model's scattering angle */                       \
    X(derived_tables, first, float, 1, anra_model, (x.ngeom))                                      \
    /* (ngeom) 1 / sin^4 of half the scattering angle */                                           \
    X(derived_tables, first, float, 1, sith24, (x.ngeom))                                          \
    /* (ngeom) square of the sine of the scattering angle */                                       \
    X(derived_tables, first, float, 1, sithsq, (x.ngeom))                                          \
    /* (ngeom) 1 / cosine of the incidence angle */                                                \
    X(derived_tables, first, float, 1, cinc, (x.ngeom))                                            \
    /* (ngeom) path factor of the incoming leg, 0.001 / cosine of the incidence angle */           \
    X(derived_tables, first, float, 1, factg1, (x.ngeom))                                          \
    /* (ngeom) path factor of the outgoing leg, 0.001 / magnitude of the cosine of the exit */     \
    /* angle */                                                                                    \
    X(derived_tables, first, float, 1, factg2, (x.ngeom))                                          \
    /* (ngeom) pi/2 minus the magnitude of the incidence angle, radians */                         \
    X(derived_tables, first, float, 1, pi2_ain, (x.ngeom))                                         \
    /* (ngeom) transmission geometry: the header's, cleared when the exit angle of an IBM or */    \
    /* Cornell geometry comes out beyond 90 degrees (a reflection geometry) */                     \
    X(derived_tables, first, bool, 1, trans_geo, (x.ngeom))                                        \
    /* (kAngleKeys, ngeom) the model's angles the angle terms were built from, as bit patterns */  \
    X(derived_tables, first, std::uint32_t, 2, angle_key, (kAngleKeys, x.ngeom))                   \
    /* (ngeom) the spectrum's angle terms have been built */                                       \
    X(derived_tables, first, bool, 1, angle_built, (x.ngeom))                                      \
    /* Kinematic and cross-section factors per element, from the scattering angle (built with */   \
    /* the angle terms, under their key). */                                                       \
    /* (nels, ngeom) kinematic factor (scattering or recoil) of each element */                    \
    X(derived_tables, first, float, 2, recoi, (x.nels, x.ngeom))                                   \
    /* (nels, ngeom) spread of the kinematic factors of the element's isotopes */                  \
    X(derived_tables, first, float, 2, maxdk, (x.nels, x.ngeom))                                   \
    /* (nels, 6, ngeom) kinematic factor of each isotope minus that of its element */              \
    X(derived_tables, first, float, 3, deltak, (x.nels, 6, x.ngeom))                               \
    /* (nels, 6, ngeom) Rutherford cross-section factor of each isotope without its energy */      \
    /* dependence */                                                                               \
    X(derived_tables, first, float, 3, sigfact, (x.nels, 6, x.ngeom))                              \
    /* (nels, 6, ngeom) the isotope contributes to the spectrum */                                 \
    X(derived_tables, first, bool, 3, fsigfact, (x.nels, 6, x.ngeom))                              \
    /* (nels, ngeom) the element is calculated in this spectrum */                                 \
    X(derived_tables, first, bool, 2, flag_calc_el, (x.nels, x.ngeom))                             \
    /* (ngeom) largest kinematic factor of the spectrum */                                         \
    X(derived_tables, first, float, 1, kmax, (x.ngeom))                                            \
    /* (ngeom) smallest kinematic factor of the spectrum (most negative isotope shift) */          \
    X(derived_tables, first, float, 1, mindk, (x.ngeom))                                           \
    /* (ngeom, nels) half-angle sine term of each element, read by the screening correction */     \
    X(derived_tables, second, float, 2, sith2_cm, (x.ngeom, x.nels))                               \
    /* The built-in cross section of the recoils of a recoil-detection spectrum (4He on 1H or */   \
    /* 2H), a ratio to Rutherford that follows the recoil angle: the set-up's table energies */    \
    /* with the values at the model's angle (built with the angle terms, under their key). */      \
    /* (0:maxnr, ngeom) the values (ynr of the recoiling element where recoil_xsec_on(g)) */      \
    X(derived_tables, second, float, 2, recoil_ynr, (Bounds{0, x.maxnr}, x.ngeom))                 \
    /* (0:maxnr, ngeom) their running integral (yintnr) */                                         \
    X(derived_tables, second, float, 2, recoil_yintnr, (Bounds{0, x.maxnr}, x.ngeom))              \
    /* (0:icross, ngeom) the start interval of each grid point (indexnr) */                        \
    X(derived_tables, second, int, 2, recoil_indexnr, (Bounds{0, x.icross}, x.ngeom))              \
    /* (0:icross, ngeom) the values on the grid (nonrutcs, and nonrutcs_ds where the spectrum */   \
    /* computes double scattering) */                                                              \
    X(derived_tables, second, float, 2, recoil_nonrutcs, (Bounds{0, x.icross}, x.ngeom))           \
    /* (ngeom) the recoiling element of the spectrum reads the built-in tables above */           \
    X(derived_tables, second, bool, 1, recoil_xsec_on, (x.ngeom))                                  \
    /* The tabulated cross sections converted at the scattering angle (a file's table in the */    \
    /* centre of mass, or in mb/sr where the spectrum wants ratios to Rutherford, and the */       \
    /* built-in D(3He,p)4He table): the set-up's table energies with the values converted at */    \
    /* the model's angle (built with the angle terms, under their key). */                         \
    /* (0:maxnr, nels, ngeom) the values (ynr where state_xsec_on(iel, g)) */                     \
    X(derived_tables, second, float, 3, state_ynr, (Bounds{0, x.maxnr}, x.nels, x.ngeom))          \
    /* (0:maxnr, nels, ngeom) their running integral (yintnr) */                                   \
    X(derived_tables, second, float, 3, state_yintnr, (Bounds{0, x.maxnr}, x.nels, x.ngeom))       \
    /* (0:icross, nels, ngeom) the start interval of each grid point (indexnr) */                  \
    X(derived_tables, second, int, 3, state_indexnr, (Bounds{0, x.icross}, x.nels, x.ngeom))       \
    /* (0:icross, nels, ngeom) the values on the grid (nonrutcs, and nonrutcs_ds where the */      \
    /* spectrum computes double scattering) */                                                     \
    X(derived_tables, second, float, 3, state_nonrutcs, (Bounds{0, x.icross}, x.nels, x.ngeom))    \
    /* (nels, ngeom) the element of the spectrum reads the tables above */                         \
    X(derived_tables, second, bool, 2, state_xsec_on, (x.nels, x.ngeom))                           \
    /* Screening factors of the Rutherford cross section that follow the angle (Andersen's), */    \
    /* from the half-angle sine terms above (built with the angle terms, under their key). */      \
    /* (nels, 0:icross, ngeom) the factors on the grid (screenin of the set-up where */            \
    /* screen_on(g)) */                                                                            \
    X(derived_tables, second, float, 3, screen, (x.nels, Bounds{0, x.icross}, x.ngeom))            \
    /* (ngeom) the spectrum reads the screening factors above */                                   \
    X(derived_tables, second, bool, 1, screen_on, (x.ngeom))                                       \
    /* Tables of the energy calibration. */                                                        \
    /* (nels, ngeom) highest channel of the element's signal in the spectrum */                    \
    X(derived_tables, first, int, 2, surface_channel, (x.nels, x.ngeom))                           \
    /* (ngeom) behind a beam foil, the energy in front of it of the model's beam energy (the */    \
    /* energy behind it), keV, and the variance of the beam's energy spread behind it, keV^2 */   \
    X(derived_tables, first, float, 1, beamfoil_state_front, (x.ngeom))                            \
    X(derived_tables, first, float, 1, beamfoil_state_bes, (x.ngeom))                              \
    /* (kCalibrationKeys, ngeom) the model values the spectrum's calibration tables were built */ \
    /* from, as bit patterns (a NaN compares equal to itself, -0 differs from +0) */               \
    X(derived_tables, first, std::uint32_t, 2, calibration_key, (kCalibrationKeys, x.ngeom))       \
    /* (ngeom) the spectrum's calibration tables have been built */                                \
    X(derived_tables, first, bool, 1, calibration_built, (x.ngeom))                                \
    /* Energy-spread tables with the model's detector resolution. */                               \
    /* (ngeom, nels, 4, inlays+1) the spread tables of depth_tables.depth, their widths */          \
    /* carrying the model's detector resolution instead of the one they were stored with */       \
    X(derived_tables, second, float, 4, spread, (x.ngeom, x.nels, 4, x.inlays + 1))                \
    /* (ngeom) the detector FWHM of the model the spread tables were built with, as bits */       \
    X(derived_tables, first, std::uint32_t, 1, spread_key, (x.ngeom))                              \
    /* (ngeom) the energy-proportional FWHM term of the model they were built with, as bits */    \
    X(derived_tables, first, std::uint32_t, 1, spread_slope_key, (x.ngeom))                        \
    /* (ngeom) the spectrum's spread tables have been built */                                     \
    X(derived_tables, first, bool, 1, spread_built, (x.ngeom))                                     \
    /* (ngeom) the generation of the set-up's spread tables they were built from */                \
    X(derived_tables, first, std::uint64_t, 1, spread_generation, (x.ngeom))

// The per-sample arrays of the tables of fitted stopping coefficients (see
// physics/fitted_stopping.h), in derived_tables.
#define VLK_DERIVED_STOPPING_ARRAYS(X)                                                             \
    /* Stopping tables of the fitted coefficients. */                                              \
    /* (0:innstop, ngeom, 2) the stopping table of the fitted element or molecule */               \
    /* (stop_fit_index) on each leg of each spectrum that carries the fitted particle, built */    \
    /* from the model's coefficients: it stands for nnstop(stop_fit_index, ., g, leg) of the */    \
    /* set-up where fitted_stopping_on(g, leg) */                                                  \
    X(derived_tables, second, float, 3, fitted_stopping, (Bounds{0, x.innstop}, x.ngeom, 2))       \
    /* (ngeom, 2) the leg of the spectrum reads fitted_stopping */                                 \
    X(derived_tables, second, bool, 2, fitted_stopping_on, (x.ngeom, 2))                           \
    /* (8, ngeom) the coefficients the spectrum's fitted stopping tables were built from, as */    \
    /* bit patterns */                                                                             \
    X(derived_tables, second, std::uint32_t, 2, stopping_key, (8, x.ngeom))                        \
    /* (ngeom) the spectrum's fitted stopping tables have been built */                            \
    X(derived_tables, second, bool, 1, stopping_built, (x.ngeom))                                  \
    /* (innstop) stopping-fit mode: the electronic stopping of the fitted molecule at each */      \
    /* measured energy e_fitsc(1..fitsc_npts), from the model's coefficients (0 at energy 0) */   \
    X(derived_tables, second, float, 1, fitsc_stopping, (x.innstop))

// The per-sample arrays of the tables of fitted cross-section points (see
// physics/fitted_xsec.h), in derived_tables.
#define VLK_DERIVED_XSEC_ARRAYS(X)                                                                 \
    /* Cross-section tables of the fitted points. */                                               \
    /* (0:maxnr) the fitted spectrum's table of the fitted element with the model's points */      \
    X(derived_tables, second, float, 1, fitted_points, (Bounds{0, x.maxnr}))                       \
    /* (0:maxnr, ngeom) the values of the fitted element's table in each spectrum that uses it */  \
    /* (ynr(., xnr_fit_el, g) of the set-up where fitted_xsec_on(g)) */                            \
    X(derived_tables, second, float, 2, fitted_ynr, (Bounds{0, x.maxnr}, x.ngeom))                 \
    /* (0:maxnr, ngeom) their running integral (yintnr) */                                         \
    X(derived_tables, second, float, 2, fitted_yintnr, (Bounds{0, x.maxnr}, x.ngeom))              \
    /* (0:icross, ngeom) the start interval of each grid point (indexnr) */                        \
    X(derived_tables, second, int, 2, fitted_indexnr, (Bounds{0, x.icross}, x.ngeom))              \
    /* (0:icross, ngeom) the values on the grid (nonrutcs, and nonrutcs_ds where the spectrum */   \
    /* computes double scattering) */                                                              \
    X(derived_tables, second, float, 2, fitted_nonrutcs, (Bounds{0, x.icross}, x.ngeom))           \
    /* (ngeom) the spectrum reads the fitted element's tables above */                             \
    X(derived_tables, second, bool, 1, fitted_xsec_on, (x.ngeom))                                  \
    /* (maxnr, ngeom) the fitted points the spectrum's tables were built from, as bit patterns */ \
    X(derived_tables, second, std::uint32_t, 2, xsec_key, (x.maxnr, x.ngeom))                      \
    /* (ngeom) the spectrum's fitted cross-section tables have been built */                       \
    X(derived_tables, second, bool, 1, xsec_built, (x.ngeom))

struct DerivedTables {
    bool operator==(const DerivedTables&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_DERIVED_TABLES_ARRAYS(VLK_DECLARE_ARRAY)
    // The stopping tables of the fitted coefficients.
    VLK_DERIVED_STOPPING_ARRAYS(VLK_DECLARE_ARRAY)
    // The cross-section tables of the fitted points.
    VLK_DERIVED_XSEC_ARRAYS(VLK_DECLARE_ARRAY)
};

}  // namespace vlk
