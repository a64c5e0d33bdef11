// Physics tables of a sample: kinematics, tabulated and gridded cross sections,
// SigmaCalc tables, resonance profiling, stopping powers, straggling and depth tables,
// the multiple-scattering correction and the thin-film background.
#pragma once

#include <string>

#include "toolbox/farray.h"

namespace vlk {

// isotope_kinematics: kinematic and cross-section factors per element, isotope and spectrum.
struct IsotopeKinematics {
    // Kinematic and cross-section factors per element.
    // (nels, ngeom) kinematic factor (scattering or recoil) of each element
    FArray<float, 2> recoi;
    // (nels, ngeom) spread of the kinematic factors of the element's isotopes
    FArray<float, 2> maxdk;
    // (nels, 6, ngeom) kinematic factor of each isotope minus that of its element
    FArray<float, 3> deltak;
    // (nels, 6, ngeom) Rutherford cross-section factor of each isotope without its energy
    // dependence
    FArray<float, 3> sigfact;
    // (nels, 6, ngeom) the isotope contributes to the spectrum
    FArray<bool, 3> fsigfact;
    // (nels, ngeom, 2) the element takes part in the first (1) or second (2) event of double
    // scattering
    FArray<bool, 3> fsigfact_ds;
    // (nels, ngeom) the element is calculated in this spectrum
    FArray<bool, 2> flag_calc_el;

    // Depth points reached.
    // (ngeom, nels) last depth point reached by each element in each spectrum
    FArray<int, 2> last_point;

    // Screening term.
    // (ngeom, nels) half-angle sine term of each element, read by the screening correction
    FArray<float, 2> sith2_cm;

    template <class F>
    void for_each_array(F&& f) {
        f(recoi); f(maxdk); f(deltak); f(sigfact); f(fsigfact); f(fsigfact_ds); f(flag_calc_el);
        f(last_point); f(sith2_cm);
    }
};

// xsec_table: tabulated cross sections per element and spectrum (energies in keV; values are
// ratios to Rutherford for scattering and recoils, mb/sr for reactions) and their
// equal-step energy grids.
struct XsecTable {
    // Tabulated cross sections per element and spectrum.
    // (0:maxnr, nels, ngeom) energies of the table, keV, ascending
    FArray<float, 3> xnr;
    // (0:maxnr, nels, ngeom) cross-section values at xnr: ratio to Rutherford for scattering and
    // recoils, mb/sr for reactions; fitted
    FArray<float, 3> ynr;
    // (0:maxnr, nels, ngeom) running integral of ynr over xnr
    FArray<float, 3> yintnr;
    // (nels, ngeom) number of points of the table
    FArray<int, 2> nxnr;
    // (nels, ngeom) a tabulated (non-Rutherford) cross section is used; otherwise Rutherford with
    // screening
    FArray<bool, 2> nonrut_on;
    // (nels, ngeom) resonance averaging is requested for the element
    FArray<bool, 2> res_request;
    // (nels, ngeom) resonance averaging is switched off for the element
    FArray<bool, 2> nores_flag;
    // (nels, ngeom) the resonance treatment is active for the element
    FArray<bool, 2> res_active;

    // Cross sections on the equal-step energy grid.
    // (nels, 0:icross, ngeom) cross-section ratio to Rutherford (1 where the element has no table)
    FArray<float, 3> nonrutcs;
    // (nels, 0:icross, ngeom) electron-screening correction factor
    FArray<float, 3> screenin;
    // (nels, 0:icross, ngeom) cross-section ratio as used by the double-scattering sum
    FArray<float, 3> nonrutcs_ds;
    // (0:icross, nels, ngeom) for each grid point, the index of the tabulated point below it
    FArray<int, 3> indexnr;
    // (nels, inlays+1, ngeom) resonance-averaged cross-section ratio of each element at each depth
    // point
    FArray<float, 3> res_nonrutcs;

    // Form of the tabulated cross sections.
    // (nels, ngeom, 3) per element and spectrum, the tabulated cross section is already (1)
    // differential, (2) in the laboratory frame, (3) a ratio to Rutherford; a false entry makes
    // the reader convert the table
    FArray<bool, 3> nonrut_form;

    // Cross-section files.
    // (nels, ngeom, 2) tabulated cross-section file of each element, spectrum and entry; blank =
    // none
    FArray<std::string, 3> nonrut_file;
    // (ngeom) list of the cross-section files that this detector can take
    FArray<std::string, 1> ebs_file;
    // (ngeom) folder prefix of the cross-section files
    FArray<std::string, 1> path_sigma;

    template <class F>
    void for_each_array(F&& f) {
        f(xnr); f(ynr); f(yintnr); f(nxnr); f(nonrut_on); f(res_request); f(nores_flag);
        f(res_active); f(nonrutcs); f(screenin); f(nonrutcs_ds); f(indexnr); f(res_nonrutcs);
        f(nonrut_form); f(nonrut_file); f(ebs_file); f(path_sigma);
    }
};

// xsec_work: work vectors of the cross-section reader.
struct XsecWork {
    // Work vectors of the cross-section reader.
    // (maxnr) energies of a cross-section file while it is read
    FArray<float, 1> aux_xnr;
    // (maxnr) values of a cross-section file while it is read
    FArray<float, 1> aux_ynr;
    // (max(maxnr, 16928)) integer work vector of the cross-section reader; also the element-pair
    // tables (2 x 92 x 92 = 16928 entries) of the double-scattering set-up
    FArray<int, 1> ds_pair_work;

    template <class F>
    void for_each_array(F&& f) {
        f(aux_xnr); f(aux_ynr); f(ds_pair_work);
    }
};

// xsec_fit: fit state of a tabulated cross section.
struct XsecFit {
    // The fitted scaling of one tabulated cross section (geometry keyword "cros").
    bool xnr_fitted = false;    // a tabulated cross section is fitted
    int xnr_fit_el = 0;         // its element (sample index)
    int xnr_fit_geo = 0;        // reference spectrum: the last that named a cross-section file
    float xnr_fit_emin = 0.0f;  // energy window of the fitted points, keV (both 0: all)
    float xnr_fit_emax = 0.0f;

    // Fit state of tabulated cross sections.
    // (maxnr, ngeom) step size of each fitted point in the local grid search
    FArray<float, 2> dynr;
    // (maxnr) list of the point numbers of that table that the fit moves
    FArray<int, 1> innr;
    // (ngeom, maxnr) per spectrum and point: 1 when that point (or function parameter) is fitted
    FArray<int, 2> change_sigma_function;
    // (maxnr, ngeom) per point and spectrum: the spectrum must be simulated again when the point
    // moves; the Markov-chain cross-section moves read it; no routine sets it, so it stays false
    FArray<bool, 2> recalc_iong_xnr;
    // (ngeom) the tabulated cross section of the spectrum is fitted
    FArray<bool, 1> flag_fit_sigma_data;

    template <class F>
    void for_each_array(F&& f) {
        f(dynr); f(innr); f(change_sigma_function); f(recalc_iong_xnr); f(flag_fit_sigma_data);
    }
};

// sigmacalc_table: cross sections from SigmaCalc-format files, per element, spectrum and
// entry (last index 1..2).
struct SigmacalcTable {
    // SigmaCalc cross-section tables.
    // (maxnr, nels, ngeom, 2) energies of the SigmaCalc table, keV
    FArray<float, 4> xe_sc;
    // (nels, ngeom, 2) number of angles of the table (at most 50)
    FArray<int, 3> sigmacalc_nangles;
    // (nels, ngeom, 2) number of energies of the table
    FArray<int, 3> sigmacalc_nenergies;
    // (nels, ngeom, 2) the cross section of this entry comes from a SigmaCalc-format file
    FArray<bool, 3> sigmacalc;
    // (nels, ngeom, 2) stem of the name of that SigmaCalc file
    FArray<std::string, 3> sigmacalc_name;

    // SigmaCalc cross sections.
    // (50, nels, ngeom, 2) angles of the SigmaCalc file, at most 50, degrees
    FArray<float, 4> xa_sc;
    // (50, 0:icross, nels, ngeom, 2) cross section at each angle and grid energy
    FArray<float, 5> y_sc;

    template <class F>
    void for_each_array(F&& f) {
        f(xe_sc); f(sigmacalc_nangles); f(sigmacalc_nenergies); f(sigmacalc); f(sigmacalc_name);
        f(xa_sc); f(y_sc);
    }
};

// nrp_xsec: resonance-profiling (yield against beam energy) tables.
struct NrpXsec {
    // Resonance-profiling tables (allocated only for samples with resonance-profiling or
    // depth-profile spectra).
    // (0:maxnr) resonance cross-section work table on the cross-section point grid
    FArray<float, 1> sigma_nrp_data;
    // (0:maxnr) second work table on the cross-section point grid
    FArray<float, 1> sigmsigma_nrp_xnra_nrp_e;
    // (0:maxnr) integrated resonance cross section on the point grid
    FArray<float, 1> sigma_nrp_intdata;
    // (ngeom, nrp_ne0) beam energies of each spectrum's excitation curve
    FArray<float, 2> e0_nrp;
    // (nrp_ndepth, nrp_ne0, 2, inlays+1) energy spread per resonance-profiling entry, beam energy,
    // leg and slab
    FArray<float, 4> de_depth_nrp;
    // (nrp_ndepth, nrp_ne0) index table per resonance-profiling entry and beam energy, used by the
    // exit-energy calculation and the straggling set-up
    FArray<int, 2> idepth_nrp;

    template <class F>
    void for_each_array(F&& f) {
        f(sigma_nrp_data); f(sigmsigma_nrp_xnra_nrp_e); f(sigma_nrp_intdata); f(e0_nrp);
        f(de_depth_nrp); f(idepth_nrp);
    }
};

// stopping_set: stopping-power tables and models; leg 1 is the beam, leg 2 the detected
// particle.
struct StoppingSet {
    // Stopping data.
    // (93, 54) stopping coefficients of the ZBL 2000 model, 93 rows of 54 values, read from
    // "scoef.95a" and "scoef.95b"
    FArray<float, 2> stopc;
    // (0:maxstopfile) stopping values read from a stopping-table file
    FArray<float, 1> s_stopfile;
    // (ngeom, 2, nmols) per spectrum, leg (1 in, 2 out) and molecule: the molecule has stopping of
    // its own (keywords "Molfit" and "Molstop") instead of the sum over its elements
    FArray<bool, 3> mol_own_stop;

    // Stopping-power set-up.
    // (nelstot_final+nmols, 0:innstop, ngeom, 2) stopping power of each element or molecule at
    // each energy step
    FArray<float, 4> nnstop;
    // (ngeom, 0:innstop, 2) nuclear part of the stopping of the fitted element or molecule, kept
    // to rebuild nnstop
    FArray<float, 3> nuclearstopping;
    // (ngeom, 2, nelstot_final+nmols) stopping model: 1 ZBL 1990, 2 ZBL 2000, 3 MSTAR, 4 tables of
    // the outside generator, 5 user file
    FArray<int, 3> stop_model;
    // (ngeom, 2, nelstot_final+nmols, 8) the 8 coefficients of the stopping formula
    FArray<float, 4> mcoeff;
    // (ngeom, nelstot_final+nmols, 2) scale factor applied to the stopping power
    FArray<float, 3> scalese;
    // (ngeom, 2, nelstot_final+nmols) the stopping power is read from the file named in stop_file
    FArray<bool, 3> stop_from_file;
    // (ngeom, 2, max(nelstot_final+nmols, 2)) name of the stopping-power file
    FArray<std::string, 3> stop_file;
    // (max(nchcompr_max, 5000, 2*innstop)) work vector of the stopping-table build
    FArray<float, 1> aux1_nnstop;
    // (max(nchcompr_max, 5000, 2*innstop)) second work vector of the stopping-table build
    FArray<float, 1> aux2_nnstop;

    template <class F>
    void for_each_array(F&& f) {
        f(stopc); f(s_stopfile); f(mol_own_stop); f(nnstop); f(nuclearstopping); f(stop_model);
        f(mcoeff); f(scalese); f(stop_from_file); f(stop_file); f(aux1_nnstop); f(aux2_nnstop);
    }
};

// stopping_fit: the measured stopping values of the stopping-fit mode and the fitted
// stopping coefficients.
struct StoppingFit {
    // Stopping-fit mode and the fitted coefficient set (scalars of the sample).
    bool fitsc_mode = false;   // the stopping-curve fit mode ("fitsc") is on
    int fitsc_npts = 0;        // measured stopping points read, at most 1000
    bool stop_fitted = false;  // eight stopping coefficients are fitted
    int stop_fit_index = 0;    // extended index of the fitted target; 0 = none
    int stop_fit_geo = 0;      // spectrum whose coefficients are fitted
    int stop_fit_leg = 0;      // leg whose coefficients are fitted

    // Stopping-fit data.
    // (8) copy of the 8 fitted stopping coefficients kept with the trial state
    FArray<float, 1> mcoeffr;
    // (8) copy of the 8 fitted stopping coefficients kept with the best state
    FArray<float, 1> mcoeffx;
    // (8) reference value (centre of the allowed range) of each fitted coefficient
    FArray<float, 1> xmcoeffx;
    // (8) step size of each fitted coefficient
    FArray<float, 1> dmcoeff;
    // (1000) energies of the measured stopping values
    FArray<float, 1> e_fitsc;
    // (1000) measured stopping values
    FArray<float, 1> s_fitsc;
    // (1000) uncertainties of the measured stopping values
    FArray<float, 1> error_fitsc;

    template <class F>
    void for_each_array(F&& f) {
        f(mcoeffr); f(mcoeffx); f(xmcoeffx); f(dmcoeff); f(e_fitsc); f(s_fitsc); f(error_fitsc);
    }
};

// straggling_tables: Chu/Yang straggling tables.
struct StragglingTables {
    // Chu straggling correction coefficients.
    // (4, 92) Chu straggling correction coefficients A1 to A4 for each target atomic number 1 to
    // 92
    FArray<float, 2> chucoef;

    // Straggling tables.
    // (ngeom, nelstot_final+nmols, 0:nzeta, 2) effective-charge fraction for straggling, per leg
    FArray<float, 4> zeta_stragg;
    // (ngeom, nelstot_final+nmols, 0:nzeta, 2) Yang correlation term, per leg
    FArray<float, 4> sdelta2_stragg;
    // (ngeom, nelstot_final+nmols, 0:nzeta) Chu correction factor
    FArray<float, 3> schu2_stragg;
    // (ngeom, 2) energy step of these tables, per leg
    FArray<float, 2> step_zeta_stragg;

    template <class F>
    void for_each_array(F&& f) {
        f(chucoef); f(zeta_stragg); f(sdelta2_stragg); f(schu2_stragg); f(step_zeta_stragg);
    }
};

// depth_tables: per-depth energy-spread and angular-spread tables of each spectrum.
struct DepthTables {
    // Energy spread per spectrum and element.
    // (ngeom, nels) scaling factor of the values of the element's straggling file
    FArray<float, 2> f_depth;
    // (ngeom, nels) constant, keV, added to the values of the straggling file
    FArray<float, 2> cte_depth;
    // (ngeom, nels) how the element's energy spread is obtained: 2 computed straggling, 3 a
    // straggling file, 4 an outside depth program; above 1 the depth convolution applies it
    FArray<int, 2> depth_mode;
    // (ngeom, nels) number of valid rows of the element's depth and energy-spread tables
    FArray<int, 2> depth_npts;

    // Areal density at each slab.
    // (ngeom, inlays+1) areal density from the surface to the start of each slab (0 for the first)
    FArray<float, 2> ntot_int;

    // Angular-spread and depth tables.
    // (nels, 6, 0:icross, ngeom) angular-spread cross-section factor per element and isotope (at
    // most 6) on the cross-section grid
    FArray<float, 4> x_as;
    // (nels, inlays+1, ngeom, 2) kinematic-factor terms of the angular spread
    FArray<float, 4> k_as;
    // (nels, inlays+1, ngeom, 3) stopping terms of the angular spread
    FArray<float, 4> s_as;
    // (ngeom, inlays+1) angle term of the path in
    FArray<float, 2> fi1;
    // (ngeom, inlays+1) angle term of the path out
    FArray<float, 2> fi2;
    // (ngeom, nels, inlays+1) angular-spread term of each element
    FArray<float, 3> d_ascatt;
    // (ngeom, nels, 4, inlays+1) four values per element and depth point: the depth scale and the
    // energy values of the energy-spread table
    FArray<float, 4> depth;
    // (ngeom, nels, inlays+1) depth in nm
    FArray<float, 3> depth_nm;
    // (ngeom, nels, 2, inlays+1) energy spread per element, leg and depth point
    FArray<float, 4> de_depth;
    // (ngeom, nels, inlays+1) third-moment term of the energy spread
    FArray<float, 3> depth_third;
    // (ngeom, nels, inlays+1) weight of the low-energy correction per element and depth point
    FArray<float, 3> lowe_fluence;

    // Straggling and depth-program files.
    // (ngeom, nels) straggling file of the element in the spectrum
    FArray<std::string, 2> stragg_file;
    // (ngeom) file of the outside depth program for the spectrum
    FArray<std::string, 1> depth_prog_file;

    template <class F>
    void for_each_array(F&& f) {
        f(f_depth); f(cte_depth); f(depth_mode); f(depth_npts); f(ntot_int); f(x_as); f(k_as);
        f(s_as); f(fi1); f(fi2); f(d_ascatt); f(depth); f(depth_nm); f(de_depth); f(depth_third);
        f(lowe_fluence); f(stragg_file); f(depth_prog_file);
    }
};

// ms_poly: multiple-scattering correction polynomial per element and spectrum.
struct MsPoly {
    // Multiple-scattering correction polynomial, per element and spectrum.
    // (nels, 4, ngeom) coefficients c1 to c4 of the correction c1 + c2*ch + c3*ch^2 + c4*ch^3 in
    // channel ch, applied below channel ms_limit; fitted
    FArray<float, 3> mspoly;
    // (nels, 4, ngeom) step size of each coefficient in the local grid search
    FArray<float, 3> vms;
    // (nels, 4, ngeom) reference coefficients; the fitted coefficients stay within a band around
    // them
    FArray<float, 3> xmspolyx;
    // (nels, ngeom) value that the polynomial takes at channel ms_limit
    FArray<float, 2> val_cutoff;
    // (nels, ngeom) channel below which the correction applies; 0 = no correction
    FArray<int, 2> ms_limit;
    // (nels, ngeom) 1 when the coefficients of this element and spectrum are fitted
    FArray<int, 2> ms_fit;
    // (nels, ngeom) 2 when val_cutoff is 1 (the limit routines leave mspoly alone), otherwise 1
    FArray<int, 2> ms_mode;

    template <class F>
    void for_each_array(F&& f) {
        f(mspoly); f(vms); f(xmspolyx); f(val_cutoff); f(ms_limit); f(ms_fit); f(ms_mode);
    }
};

// thin_film_ps: thin-film plural-scattering background per element and spectrum.
struct ThinFilmPs {
    // Thin-film plural-scattering background, per element and spectrum.
    // (nels, ngeom) plural-scattering correction factor of the thin film
    FArray<float, 2> cpstf;
    // (nels, ngeom) first channel of the background; 0 = none
    FArray<int, 2> tf_first;
    // (nels, ngeom) last channel of the background
    FArray<int, 2> tf_last;

    template <class F>
    void for_each_array(F&& f) {
        f(cpstf); f(tf_first); f(tf_last);
    }
};

}  // namespace vlk
