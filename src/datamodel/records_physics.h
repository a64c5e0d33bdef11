// Physics tables of a sample: kinematics, tabulated and gridded cross sections,
// SigmaCalc tables, resonance profiling, stopping powers, straggling and depth tables,
// the multiple-scattering correction and the thin-film background.
#pragma once

#include <string>

#include "datamodel/array_list.h"
#include "datamodel/table_generation.h"
#include "toolbox/farray.h"

namespace vlk {

// The per-sample arrays of isotope_kinematics (see datamodel/sample_arrays.h).
#define VLK_ISOTOPE_KINEMATICS_ARRAYS(X)                                                           \
    /* Contributions fixed by the set-up (the kinematic tables of the derived tables start */    \
    /* from them). */                                                                              \
    /* (nels, 6, ngeom) the isotope contributes whatever the angle: a recoil spectrum's */        \
    /* recoiling element, a reaction spectrum's reaction element */                                \
    X(isotope_kinematics, first, bool, 3, fsigfact_fixed, (x.nels, 6, x.ngeom))                    \
    /* (nels, ngeom, 2) the element takes part in the first (1) or second (2) event of double */   \
    /* scattering */                                                                               \
    X(isotope_kinematics, first, bool, 3, fsigfact_ds, (x.nels, x.ngeom, 2))                       \
    /* (nels, ngeom) the element is calculated in this spectrum whatever the angle */              \
    X(isotope_kinematics, first, bool, 2, flag_calc_el_fixed, (x.nels, x.ngeom))

// isotope_kinematics: the contributions of elements and isotopes that the set-up fixes (the
// kinematic and cross-section factors, functions of the model's scattering angle, are
// derived tables).
struct IsotopeKinematics {
    bool operator==(const IsotopeKinematics&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_ISOTOPE_KINEMATICS_ARRAYS(VLK_DECLARE_ARRAY)
};

// The per-sample arrays of xsec_table (see datamodel/sample_arrays.h).
#define VLK_XSEC_TABLE_ARRAYS(X)                                                                   \
    /* Tabulated cross sections per element and spectrum. */                                       \
    /* (0:maxnr, nels, ngeom) energies of the table, keV, ascending */                             \
    X(xsec_table, first, float, 3, xnr, (Bounds{0, x.maxnr}, x.nels, x.ngeom))                     \
    /* (0:maxnr, nels, ngeom) cross-section values at xnr: ratio to Rutherford for scattering */   \
    /* and recoils, mb/sr for reactions; fitted */                                                 \
    X(xsec_table, first, float, 3, ynr, (Bounds{0, x.maxnr}, x.nels, x.ngeom))                     \
    /* (0:maxnr, nels, ngeom) running integral of ynr over xnr */                                  \
    X(xsec_table, first, float, 3, yintnr, (Bounds{0, x.maxnr}, x.nels, x.ngeom))                  \
    /* (0:maxnr, nels, ngeom) the values of a file's table as read, made differential, before */  \
    /* the conversions that depend on the scattering angle (centre of mass to laboratory, mb/sr */ \
    /* to a ratio to Rutherford): where angle_converted(iel, ngeom) */                             \
    X(xsec_table, first, float, 3, ynr_read, (Bounds{0, x.maxnr}, x.nels, x.ngeom))                \
    /* (nels, ngeom) the table's values depend on the scattering angle read: a file's table */   \
    /* converted by a conversion that depends on it (ynr_read holds it before), a SigmaCalc */     \
    /* table or the built-in D(3He,p)4He table */                                                  \
    X(xsec_table, first, bool, 2, angle_converted, (x.nels, x.ngeom))                              \
    /* (ngeom) the built-in D(3He,p)4He table of the reaction element: 1 the alpha particle */    \
    /* detected, 2 the proton, 0 none */                                                           \
    X(xsec_table, first, int, 1, builtin_reaction_kind, (x.ngeom))                                 \
    /* (nels, ngeom) number of points of the table */                                              \
    X(xsec_table, first, int, 2, nxnr, (x.nels, x.ngeom))                                          \
    /* (nels, ngeom) a tabulated (non-Rutherford) cross section is used; otherwise Rutherford */   \
    /* with screening */                                                                           \
    X(xsec_table, first, bool, 2, nonrut_on, (x.nels, x.ngeom))                                    \
    /* (nels, ngeom) resonance averaging is requested for the element */                           \
    X(xsec_table, first, bool, 2, res_request, (x.nels, x.ngeom))                                  \
    /* (nels, ngeom) resonance averaging is switched off for the element */                        \
    X(xsec_table, first, bool, 2, nores_flag, (x.nels, x.ngeom))                                   \
    /* (nels, ngeom) the resonance treatment is active for the element */                          \
    X(xsec_table, first, bool, 2, res_active, (x.nels, x.ngeom))                                   \
    /* Cross sections on the equal-step energy grid. */                                            \
    /* (nels, 0:icross, ngeom) cross-section ratio to Rutherford (1 where the element has no */    \
    /* table) */                                                                                   \
    X(xsec_table, second, float, 3, nonrutcs, (x.nels, Bounds{0, x.icross}, x.ngeom))              \
    /* (nels, 0:icross, ngeom) electron-screening correction factor */                             \
    X(xsec_table, second, float, 3, screenin, (x.nels, Bounds{0, x.icross}, x.ngeom))              \
    /* (nels, 0:icross, ngeom) cross-section ratio as used by the double-scattering sum */         \
    X(xsec_table, second, float, 3, nonrutcs_ds, (x.nels, Bounds{0, x.icross}, x.ngeom))           \
    /* (0:icross, nels, ngeom) for each grid point, the index of the tabulated point below it */   \
    X(xsec_table, second, int, 3, indexnr, (Bounds{0, x.icross}, x.nels, x.ngeom))                 \
    /* Form of the tabulated cross sections. */                                                    \
    /* (nels, ngeom, 3) per element and spectrum, the tabulated cross section is already (1) */    \
    /* differential, (2) in the laboratory frame, (3) a ratio to Rutherford; a false entry */      \
    /* makes the reader convert the table */                                                       \
    X(xsec_table, first, bool, 3, nonrut_form, (x.nels, x.ngeom, 3))                               \
    /* Cross-section files. */                                                                     \
    /* (nels, ngeom, 2) tabulated cross-section file of each element, spectrum and entry; blank */ \
    /* = none */                                                                                   \
    X(xsec_table, first, std::string, 3, nonrut_file, (x.nels, x.ngeom, 2))                        \
    /* (nels, ngeom) line of the geometry file whose element line named the file of entry 1; */   \
    /* 0 when none did (no file, or one taken from the spectrum's list of EBS files) */            \
    X(xsec_table, first, int, 2, nonrut_line, (x.nels, x.ngeom))                                   \
    /* (ngeom) list of the cross-section files that this detector can take */                      \
    X(xsec_table, first, std::string, 1, ebs_file, (x.ngeom))                                      \
    /* (ngeom) folder prefix of the cross-section files */                                         \
    X(xsec_table, first, std::string, 1, path_sigma, (x.ngeom))

// xsec_table: tabulated cross sections per element and spectrum (energies in keV; values are
// ratios to Rutherford for scattering and recoils, mb/sr for reactions) and their
// equal-step energy grids.
struct XsecTable {
    bool operator==(const XsecTable&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_XSEC_TABLE_ARRAYS(VLK_DECLARE_ARRAY)
};

// The per-sample arrays of xsec_work (see datamodel/sample_arrays.h).
#define VLK_XSEC_WORK_ARRAYS(X)                                                                    \
    /* Work vectors of the cross-section reader. */                                                \
    /* (maxnr) energies of a cross-section file while it is read */                                \
    X(xsec_work, first, float, 1, aux_xnr, (x.maxnr))                                              \
    /* (maxnr) values of a cross-section file while it is read */                                  \
    X(xsec_work, first, float, 1, aux_ynr, (x.maxnr))                                              \
    /* (max(maxnr, 16928)) integer work vector of the cross-section reader; also the element- */   \
    /* pair tables (2 x 92 x 92 = 16928 entries) of the double-scattering set-up */                \
    X(xsec_work, first, int, 1, ds_pair_work, (std::max<std::int64_t>(x.maxnr, 16928)))

// xsec_work: work vectors of the cross-section reader.
struct XsecWork {
    bool operator==(const XsecWork&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_XSEC_WORK_ARRAYS(VLK_DECLARE_ARRAY)
};

// The per-sample arrays of xsec_fit (see datamodel/sample_arrays.h).
#define VLK_XSEC_FIT_ARRAYS(X)                                                                     \
    /* Fit state of tabulated cross sections. */                                                   \
    /* (maxnr) list of the point numbers of that table that the fit moves */                       \
    X(xsec_fit, first, int, 1, innr, (x.maxnr))                                                    \
    /* (ngeom, maxnr) per spectrum and point: 1 when that point (or function parameter) is */      \
    /* fitted */                                                                                   \
    X(xsec_fit, first, int, 2, change_sigma_function, (x.ngeom, x.maxnr))                          \
    /* (ngeom) the tabulated cross section of the spectrum is fitted */                            \
    X(xsec_fit, first, bool, 1, flag_fit_sigma_data, (x.ngeom))

// xsec_fit: fit state of a tabulated cross section.
struct XsecFit {
    bool operator==(const XsecFit&) const = default;
    // The fitted scaling of one tabulated cross section (geometry keyword "cros").
    bool xnr_fitted = false;    // a tabulated cross section is fitted
    int xnr_fit_el = 0;         // its element (sample index)
    int xnr_fit_geo = 0;        // reference spectrum: the last that named a cross-section file
    float xnr_fit_emin = 0.0f;  // energy window of the fitted points, keV (both 0: all)
    float xnr_fit_emax = 0.0f;
    int xnr_fit_line_geo = 0;   // the "cros" line that chose the element: its spectrum
    int xnr_fit_line = 0;       // and its line in that spectrum's geometry file

    // The per-sample arrays, declared in the list above.
    VLK_XSEC_FIT_ARRAYS(VLK_DECLARE_ARRAY)
};

// The per-sample arrays of sigmacalc_table (see datamodel/sample_arrays.h).
#define VLK_SIGMACALC_TABLE_ARRAYS(X)                                                              \
    /* SigmaCalc cross-section tables. */                                                          \
    /* (maxnr, nels, ngeom, 2) energies of the SigmaCalc table, keV */                             \
    X(sigmacalc_table, first, float, 4, xe_sc, (x.maxnr, x.nels, x.ngeom, 2))                      \
    /* (nels, ngeom, 2) number of angles of the table (at most 50) */                              \
    X(sigmacalc_table, first, int, 3, sigmacalc_nangles, (x.nels, x.ngeom, 2))                     \
    /* (nels, ngeom, 2) number of energies of the table */                                         \
    X(sigmacalc_table, first, int, 3, sigmacalc_nenergies, (x.nels, x.ngeom, 2))                   \
    /* (nels, ngeom, 2) the cross section of this entry comes from a SigmaCalc-format file */      \
    X(sigmacalc_table, first, bool, 3, sigmacalc, (x.nels, x.ngeom, 2))                            \
    /* (nels, ngeom, 2) stem of the name of that SigmaCalc file */                                 \
    X(sigmacalc_table, first, std::string, 3, sigmacalc_name, (x.nels, x.ngeom, 2))                \
    /* SigmaCalc cross sections. */                                                                \
    /* (50, nels, ngeom, 2) angles of the SigmaCalc file, at most 50, degrees */                   \
    X(sigmacalc_table, second, float, 4, xa_sc, (50, x.nels, x.ngeom, 2))                          \
    /* (50, 0:icross, nels, ngeom, 2) cross section at each angle and grid energy */               \
    X(sigmacalc_table, second, float, 5, y_sc, (50, Bounds{0, x.icross}, x.nels, x.ngeom, 2))

// sigmacalc_table: cross sections from SigmaCalc-format files, per element, spectrum and
// entry (last index 1..2).
struct SigmacalcTable {
    bool operator==(const SigmacalcTable&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_SIGMACALC_TABLE_ARRAYS(VLK_DECLARE_ARRAY)
};

// The per-sample arrays of nrp_xsec (see datamodel/sample_arrays.h).
#define VLK_NRP_XSEC_ARRAYS(X)                                                                     \
    /* Resonance-profiling tables (allocated only for samples with resonance-profiling or */       \
    /* depth-profile spectra). */                                                                  \
    /* (ngeom, nrp_ne0) beam energies of each spectrum's excitation curve */                       \
    X(nrp_xsec, nrp, float, 2, e0_nrp, (x.ngeom, x.nrp_ne0))                                       \
    /* (ngeom, nrp_ne0) beam energies (or depths) of the points of each data file as read; */     \
    /* e0_nrp holds their group means when the points are averaged */                             \
    X(nrp_xsec, nrp, float, 2, e0_nrp_file, (x.ngeom, x.nrp_ne0))                                  \
    /* (ngeom) points of the data file that each point of the spectrum averages (1: none) */       \
    X(nrp_xsec, nrp, int, 1, points_averaged, (x.ngeom))                                           \
    /* (nrp_ndepth, nrp_ne0, 2, inlays+1) energy spread per resonance-profiling entry, beam */     \
    /* energy, leg and slab */                                                                     \
    X(nrp_xsec, nrp, float, 4, de_depth_nrp, (x.nrp_ndepth, x.nrp_ne0, 2, x.inlays + 1))           \
    /* (nrp_ndepth, nrp_ne0) index table per resonance-profiling entry and beam energy, used by */ \
    /* the exit-energy calculation and the straggling set-up */                                    \
    X(nrp_xsec, nrp, int, 2, idepth_nrp, (x.nrp_ndepth, x.nrp_ne0))

// nrp_xsec: resonance-profiling (yield against beam energy) tables.
struct NrpXsec {
    bool operator==(const NrpXsec&) const = default;
    // Points of the data file that each point of spectrum g averages: point x holds file
    // points f (x - 1) + 1 .. f x, whose beam energies (or depths) e0_nrp_file holds. An
    // averaged point is simulated as the mean of its file points' simulations.
    int averaging_factor(int g) const {
        if (!points_averaged.allocated()) return 1;
        const int f = points_averaged(g);
        return f > 1 ? f : 1;
    }
    // The per-sample arrays, declared in the list above.
    VLK_NRP_XSEC_ARRAYS(VLK_DECLARE_ARRAY)
};

// Where the electronic stopping of an element or molecule comes from (stop_model); the
// nuclear stopping is added to every model but the user's table.
enum class StoppingModel : int {
    kNone = 0,       // no model chosen
    kZbl1990 = 1,    // the 1990 ZBL formula, with its own or a file's eight coefficients
    kZbl2000 = 2,    // the 2000 ZBL tables (the default)
    kMstar = 3,      // MSTAR (heavy ions)
    kGenerator = 4,  // tables of the outside stopping generator (SRIM)
    kUserTable = 5,  // the user's (energy, stopping) file
};

// The per-sample arrays of stopping_set (see datamodel/sample_arrays.h).
#define VLK_STOPPING_SET_ARRAYS(X)                                                                 \
    /* Stopping data (the ZBL 2000 coefficient table is run-wide: installation.stopc). */          \
    /* (0:maxstopfile) stopping values read from a stopping-table file */                          \
    X(stopping_set, first, float, 1, s_stopfile, (Bounds{0, x.maxstopfile}))                       \
    /* (ngeom, 2, nmols) per spectrum, leg (1 in, 2 out) and molecule: the molecule has */         \
    /* stopping of its own (keywords "Molfit" and "Molstop") instead of the sum over its */        \
    /* elements */                                                                                 \
    X(stopping_set, first, bool, 3, mol_own_stop, (x.ngeom, 2, x.nmols))                           \
    /* Stopping-power set-up. */                                                                   \
    /* (nelstot_final+nmols, 0:innstop, ngeom, 2) stopping power of each element or molecule at */ \
    /* each energy step */                                                                         \
    X(stopping_set, second, float, 4, nnstop,                                                      \
      (x.nelstot_final + x.nmols, Bounds{0, x.innstop}, x.ngeom, 2))                               \
    /* (ngeom, 0:innstop, 2) nuclear part of the stopping of the fitted element or molecule, */    \
    /* kept for the stopping tables of the fitted coefficients */                                  \
    X(stopping_set, second, float, 3, nuclearstopping, (x.ngeom, Bounds{0, x.innstop}, 2))         \
    /* (ngeom, 2, nelstot_final+nmols) stopping model of each leg and element or molecule */       \
    X(stopping_set, second, StoppingModel, 3, stop_model, (x.ngeom, 2, x.nelstot_final + x.nmols)) \
    /* (ngeom, 2, nelstot_final+nmols, 8) the 8 coefficients of the stopping formula */            \
    X(stopping_set, second, float, 4, mcoeff, (x.ngeom, 2, x.nelstot_final + x.nmols, 8))          \
    /* (ngeom, nelstot_final+nmols, 2) scale factor applied to the stopping power */               \
    X(stopping_set, second, float, 3, scalese, (x.ngeom, x.nelstot_final + x.nmols, 2))            \
    /* (ngeom, 2, nelstot_final+nmols) the stopping power is read from the file named in */        \
    /* stop_file */                                                                                \
    X(stopping_set, second, bool, 3, stop_from_file, (x.ngeom, 2, x.nelstot_final + x.nmols))      \
    /* (ngeom, 2, max(nelstot_final+nmols, 2)) name of the stopping-power file */                  \
    X(stopping_set, second, std::string, 3, stop_file,                                             \
      (x.ngeom, 2, std::max<std::int64_t>(x.nelstot_final + x.nmols, 2)))                          \
    /* (max(nchcompr_max, 5000, 2*innstop)) work vector of the stopping-table build */             \
    X(stopping_set, second, float, 1, aux1_nnstop,                                                 \
      (std::max<std::int64_t>({x.nchcompr_max, 5000, 2 * x.innstop})))                             \
    /* (max(nchcompr_max, 5000, 2*innstop)) second work vector of the stopping-table build */      \
    X(stopping_set, second, float, 1, aux2_nnstop,                                                 \
      (std::max<std::int64_t>({x.nchcompr_max, 5000, 2 * x.innstop})))

// stopping_set: stopping-power tables and models; leg 1 is the beam, leg 2 the detected
// particle.
struct StoppingSet {
    bool operator==(const StoppingSet&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_STOPPING_SET_ARRAYS(VLK_DECLARE_ARRAY)
};

// The per-sample arrays of stopping_fit (see datamodel/sample_arrays.h).
#define VLK_STOPPING_FIT_ARRAYS(X)                                                                 \
    /* Stopping-fit data. */                                                                       \
    /* (8) reference value (centre of the allowed range) of each fitted coefficient */             \
    X(stopping_fit, first, float, 1, xmcoeffx, (8))                                                \
    /* (1000) energies of the measured stopping values */                                          \
    X(stopping_fit, first, float, 1, e_fitsc, (1000))                                              \
    /* (1000) measured stopping values */                                                          \
    X(stopping_fit, first, float, 1, s_fitsc, (1000))                                              \
    /* (1000) uncertainties of the measured stopping values */                                     \
    X(stopping_fit, first, float, 1, error_fitsc, (1000))

// stopping_fit: the measured stopping values of the stopping-fit mode and the fitted
// stopping coefficients.
struct StoppingFit {
    bool operator==(const StoppingFit&) const = default;
    // Stopping-fit mode and the fitted coefficient set (scalars of the sample).
    bool fitsc_mode = false;   // the stopping-curve fit mode ("fitsc") is on
    int fitsc_npts = 0;        // measured stopping points read, at most 1000
    bool stop_fitted = false;  // eight stopping coefficients are fitted
    int stop_fit_index = 0;    // extended index of the fitted target; 0 = none
    int stop_fit_geo = 0;      // spectrum whose coefficients are fitted
    int stop_fit_leg = 0;      // leg whose coefficients are fitted
    int fitsc_geo = 0;         // spectrum whose geometry file gives the "fitsc" line and its files

    // The per-sample arrays, declared in the list above.
    VLK_STOPPING_FIT_ARRAYS(VLK_DECLARE_ARRAY)
};

// The per-sample arrays of straggling_tables (see datamodel/sample_arrays.h).
#define VLK_STRAGGLING_TABLES_ARRAYS(X)                                                            \
    /* Chu straggling correction coefficients. */                                                  \
    /* (4, 92) Chu straggling correction coefficients A1 to A4 for each target atomic number 1 */  \
    /* to 92 */                                                                                    \
    X(straggling_tables, first, float, 2, chucoef, (4, 92))                                        \
    /* Straggling tables. */                                                                       \
    /* (ngeom, nelstot_final+nmols, 0:nzeta, 2) effective-charge fraction for straggling, per */   \
    /* leg */                                                                                      \
    X(straggling_tables, second, float, 4, zeta_stragg,                                            \
      (x.ngeom, x.nelstot_final + x.nmols, Bounds{0, x.nzeta}, 2))                                 \
    /* (ngeom, nelstot_final+nmols, 0:nzeta, 2) Yang correlation term, per leg */                  \
    X(straggling_tables, second, float, 4, sdelta2_stragg,                                         \
      (x.ngeom, x.nelstot_final + x.nmols, Bounds{0, x.nzeta}, 2))                                 \
    /* (ngeom, nelstot_final+nmols, 0:nzeta, 2) Chu correction factor, per leg */                  \
    X(straggling_tables, second, float, 4, schu2_stragg,                                           \
      (x.ngeom, x.nelstot_final + x.nmols, Bounds{0, x.nzeta}, 2))                                 \
    /* (ngeom, 2) energy step of these tables, per leg */                                          \
    X(straggling_tables, second, float, 2, step_zeta_stragg, (x.ngeom, 2))

// straggling_tables: Chu/Yang straggling tables.
struct StragglingTables {
    bool operator==(const StragglingTables&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_STRAGGLING_TABLES_ARRAYS(VLK_DECLARE_ARRAY)
};

// How the energy spread of an element in a spectrum is obtained (depth_mode). From
// kComputed on, the depth convolution applies the element's spread table.
enum class DepthMode : int {
    kNone = 0,      // no convolution at all
    kDetector = 1,  // the detector resolution alone
    kComputed = 2,  // straggling computed by the program
    kFile = 3,      // the element's straggling file (keyword "dept")
    kProgram = 4,   // an outside depth program ("wdep", "mdep")
};

// The per-sample arrays of depth_tables (see datamodel/sample_arrays.h).
#define VLK_DEPTH_TABLES_ARRAYS(X)                                                                 \
    /* Energy spread per spectrum and element. */                                                  \
    /* (ngeom, nels) scaling factor of the values of the element's straggling file */              \
    X(depth_tables, first, float, 2, f_depth, (x.ngeom, x.nels))                                   \
    /* (ngeom, nels) constant, keV, added to the values of the straggling file */                  \
    X(depth_tables, first, float, 2, cte_depth, (x.ngeom, x.nels))                                 \
    /* (ngeom, nels) how the element's energy spread is obtained */                                \
    X(depth_tables, first, DepthMode, 2, depth_mode, (x.ngeom, x.nels))                            \
    /* (ngeom, nels) number of valid rows of the element's depth and energy-spread tables */       \
    X(depth_tables, first, int, 2, depth_npts, (x.ngeom, x.nels))                                  \
    /* (ngeom, nels) detector FWHM, keV, that the widths of the element's spread table */          \
    /* carry: the model's when the table was made */                                               \
    X(depth_tables, first, float, 2, depth_fwhm, (x.ngeom, x.nels))                                \
    /* (ngeom, nels) energy-proportional term of the detector FWHM (keV/keV) that the widths */   \
    /* carry: the model's when the table was made */                                               \
    X(depth_tables, first, float, 2, depth_fwhm_slope, (x.ngeom, x.nels))                          \
    /* Areal density at each slab. */                                                              \
    /* (ngeom, inlays+1) areal density from the surface to the start of each slab (0 for the */    \
    /* first) */                                                                                   \
    X(depth_tables, second, float, 2, ntot_int, (x.ngeom, x.inlays + 1))                           \
    /* Angular-spread and depth tables. */                                                         \
    /* (nels, 6, 0:icross, ngeom) angular-spread cross-section factor per element and isotope */   \
    /* (at most 6) on the cross-section grid */                                                    \
    X(depth_tables, second, float, 4, x_as, (x.nels, 6, Bounds{0, x.icross}, x.ngeom))             \
    /* (nels, inlays+1, ngeom, 2) kinematic-factor terms of the angular spread */                  \
    X(depth_tables, second, float, 4, k_as, (x.nels, x.inlays + 1, x.ngeom, 2))                    \
    /* (nels, inlays+1, ngeom, 3) stopping terms of the angular spread */                          \
    X(depth_tables, second, float, 4, s_as, (x.nels, x.inlays + 1, x.ngeom, 3))                    \
    /* (ngeom, inlays+1) angle term of the path in */                                              \
    X(depth_tables, second, float, 2, fi1, (x.ngeom, x.inlays + 1))                                \
    /* (ngeom, inlays+1) angle term of the path out */                                             \
    X(depth_tables, second, float, 2, fi2, (x.ngeom, x.inlays + 1))                                \
    /* (ngeom, nels, inlays+1) angular-spread term of each element */                              \
    X(depth_tables, second, float, 3, d_ascatt, (x.ngeom, x.nels, x.inlays + 1))                   \
    /* (ngeom, nels, 4, inlays+1) four values per element and depth point: the depth scale and */  \
    /* the energy values of the energy-spread table */                                             \
    X(depth_tables, second, float, 4, depth, (x.ngeom, x.nels, 4, x.inlays + 1))                   \
    /* (ngeom, nels, inlays+1) detected energy, keV, of each row of the spread table: where */    \
    /* the energy-proportional term of the resolution was taken (0: not stored) */                 \
    X(depth_tables, second, float, 3, depth_edet, (x.ngeom, x.nels, x.inlays + 1))                 \
    /* (ngeom, nels, inlays+1) depth in nm */                                                      \
    X(depth_tables, second, float, 3, depth_nm, (x.ngeom, x.nels, x.inlays + 1))                   \
    /* (ngeom, nels, 2, inlays+1) energy spread per element, leg and depth point */                \
    X(depth_tables, second, float, 4, de_depth, (x.ngeom, x.nels, 2, x.inlays + 1))                \
    /* (ngeom, nels, inlays+1) third-moment term of the energy spread */                           \
    X(depth_tables, second, float, 3, depth_third, (x.ngeom, x.nels, x.inlays + 1))                \
    /* Straggling and depth-program files. */                                                      \
    /* (ngeom, nels) straggling file of the element in the spectrum */                             \
    X(depth_tables, first, std::string, 2, stragg_file, (x.ngeom, x.nels))                         \
    /* (ngeom) file of the outside depth program for the spectrum */                               \
    X(depth_tables, first, std::string, 1, depth_prog_file, (x.ngeom))

// depth_tables: per-depth energy-spread and angular-spread tables of each spectrum.
struct DepthTables {
    bool operator==(const DepthTables&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_DEPTH_TABLES_ARRAYS(VLK_DECLARE_ARRAY)
    // Renewed with the spread tables (the straggling, a depth program's tables); the
    // low-energy weights an evaluation settles for its own spectrum do not renew it, nor does
    // a new detector resolution (the derived spread tables follow the model's).
    TableGeneration generation;
};

// The per-sample arrays of ms_poly (see datamodel/sample_arrays.h).
#define VLK_MS_POLY_ARRAYS(X)                                                                      \
    /* Multiple-scattering correction polynomial, per element and spectrum. */                     \
    /* (nels, 4, ngeom) coefficients c1 to c4 of the correction c1 + c2*ch + c3*ch^2 + c4*ch^3 */  \
    /* in channel ch, applied below channel ms_limit; fitted */                                    \
    X(ms_poly, first, float, 3, mspoly, (x.nels, 4, x.ngeom))                                      \
    /* (nels, 4, ngeom) step size of each coefficient in the local grid search */                  \
    X(ms_poly, first, float, 3, vms, (x.nels, 4, x.ngeom))                                         \
    /* (nels, 4, ngeom) reference coefficients; the fitted coefficients stay within a band */      \
    /* around them */                                                                              \
    X(ms_poly, first, float, 3, xmspolyx, (x.nels, 4, x.ngeom))                                    \
    /* (nels, ngeom) value that the polynomial takes at channel ms_limit */                        \
    X(ms_poly, first, float, 2, val_cutoff, (x.nels, x.ngeom))                                     \
    /* (nels, ngeom) channel below which the correction applies; 0 = no correction */              \
    X(ms_poly, first, int, 2, ms_limit, (x.nels, x.ngeom))                                         \
    /* (nels, ngeom) 1 when the coefficients of this element and spectrum are fitted */            \
    X(ms_poly, first, int, 2, ms_fit, (x.nels, x.ngeom))                                           \
    /* (nels, ngeom) 2 when val_cutoff is 1 (the limit routines leave mspoly alone), otherwise */  \
    /* 1 */                                                                                        \
    X(ms_poly, first, int, 2, ms_mode, (x.nels, x.ngeom))

// ms_poly: multiple-scattering correction polynomial per element and spectrum.
struct MsPoly {
    bool operator==(const MsPoly&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_MS_POLY_ARRAYS(VLK_DECLARE_ARRAY)
};

// The per-sample arrays of thin_film_ps (see datamodel/sample_arrays.h).
#define VLK_THIN_FILM_PS_ARRAYS(X)                                                                 \
    /* Thin-film plural-scattering background, per element and spectrum. */                        \
    /* (nels, ngeom) plural-scattering correction factor of the thin film */                       \
    X(thin_film_ps, first, float, 2, cpstf, (x.nels, x.ngeom))                                     \
    /* (nels, ngeom) first channel of the background; 0 = none */                                  \
    X(thin_film_ps, first, int, 2, tf_first, (x.nels, x.ngeom))                                    \
    /* (nels, ngeom) last channel of the background */                                             \
    X(thin_film_ps, first, int, 2, tf_last, (x.nels, x.ngeom))

// thin_film_ps: thin-film plural-scattering background per element and spectrum.
struct ThinFilmPs {
    bool operator==(const ThinFilmPs&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_THIN_FILM_PS_ARRAYS(VLK_DECLARE_ARRAY)
};

}  // namespace vlk
