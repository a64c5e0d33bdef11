// Per-spectrum records of a sample: the set-up of each spectrum (geometry, technique,
// windows, file names) and its fitted experiment parameters.
#pragma once

#include <string>

#include "toolbox/farray.h"

namespace vlk {

// geometry_setup: one spectrum (geometry) of the sample, index iong = 1..ngeom.
struct GeometrySetup {
    // Some geometry file asked for XML output (keyword "xml"), which is not written.
    bool xml_requested = false;

    // Particles, energies and angle terms of each spectrum.
    // (ngeom) lowest beam energy reached in the depth grid, keV
    FArray<float, 1> e0min;
    // (ngeom, 2) mass (amu) of the beam ion (1) and of the detected particle (2)
    FArray<float, 2> m1;
    // (ngeom, 2) atomic number of the beam ion (1) and of the detected particle (2)
    FArray<int, 2> z1;
    // (ngeom) largest kinematic factor of the spectrum
    FArray<float, 1> kmax;
    // (ngeom) smallest kinematic factor of the spectrum
    FArray<float, 1> mindk;
    // (ngeom) beam charge state given to the PIXE engine
    FArray<float, 1> charge_state;
    // (ngeom, 2) highest energy needed in the stopping and straggling tables on the way in (1) and
    // out (2), keV
    FArray<float, 2> emax_inout;
    // (ngeom) cosine of the scattering angle
    FArray<float, 1> coth;
    // (ngeom) square of the cosine of the scattering angle (recoil-detection spectra)
    FArray<float, 1> cothsq;
    // (ngeom) cube of the cosine of the scattering angle (recoil-detection spectra)
    FArray<float, 1> cothcub;
    // (ngeom) sine of the scattering angle
    FArray<float, 1> sith;
    // (ngeom) 1 / sin^4 of half the scattering angle
    FArray<float, 1> sith24;
    // (ngeom) square of the sine of the scattering angle
    FArray<float, 1> sithsq;
    // (ngeom) 1 / cosine of the incidence angle
    FArray<float, 1> cinc;
    // (ngeom) path factor of the incoming leg, 0.001 / cosine of the incidence angle
    FArray<float, 1> factg1;
    // (ngeom) path factor of the outgoing leg, 0.001 / magnitude of the cosine of the exit angle
    FArray<float, 1> factg2;
    // (ngeom) pi/2 minus the magnitude of the incidence angle, radians
    FArray<float, 1> pi2_ain;
    // (ngeom) geometry type: 1, 2 or 3 (IBM, Cornell, general)
    FArray<int, 1> geometry;
    // (ngeom) transmission geometry
    FArray<bool, 1> trans_geo;

    // Element choices of each spectrum.
    // (ngeom) element whose kinematic factor is the spectrum's kmax (set by the kinematics set-up)
    FArray<int, 1> kinem_el;
    // (ngeom) recoiling (detected) element of a recoil-detection spectrum, as a position in the
    // sample's elements
    FArray<int, 1> recoil_el;
    // (ngeom) a layer index stored by the depth-grid set-up for the spectrum
    FArray<int, 1> recoil_el_of;

    // Energy and depth-grid terms of each spectrum.
    // (ngeom) thickness of a sublayer of the depth grid before division by cinc
    FArray<float, 1> sublayer_step;
    // (ngeom, 2) the two energy bounds of the stopping tables of the spectrum, read by the
    // double-scattering depth grid
    FArray<float, 2> beam_energy_range;
    // (ngeom) an energy limit of the spectrum, read by the energy-limit set-up and the synthesis
    FArray<float, 1> emin_fix;
    // (ngeom) lowest energy considered in the spectrum, keV
    FArray<float, 1> emin_geo;

    // Energy grids of the stopping and cross-section tables of each spectrum.
    // (ngeom, 2) effective-charge parameter of the ion on the way in (1) and out (2)
    FArray<float, 2> ambda;
    // (ngeom) energy step of the stopping tables, keV
    FArray<float, 1> xnnstop;
    // (ngeom) energy step of the cross-section tables, keV
    FArray<float, 1> scross;
    // (ngeom) energy step of the stopping table of the outgoing particle of a reaction spectrum,
    // keV
    FArray<float, 1> cnnstop;
    // (ngeom) lowest energy of that table, keV
    FArray<float, 1> onnstop;
    // (ngeom) step factor of the stopping tables of the spectrum
    FArray<float, 1> stop_factor;

    // Nuclear reaction, resonance and depth-profile settings of each spectrum.
    // (ngeom) first kinematic coefficient of the nuclear reaction
    FArray<float, 1> anra;
    // (ngeom) second kinematic coefficient of the nuclear reaction
    FArray<float, 1> bnra;
    // (ngeom) third kinematic coefficient of the nuclear reaction
    FArray<float, 1> cnra;
    // (ngeom) Q value of the nuclear reaction, keV
    FArray<float, 1> qnra;
    // (ngeom, 4) masses (amu) of the four particles of the reaction
    FArray<float, 2> mnra;
    // (ngeom, 4) atomic numbers of the four particles of the reaction, in the order of mnra
    FArray<int, 2> ion_z_mass;
    // (ngeom) reaction element of a reaction or resonance spectrum, as a position in the sample's
    // elements
    FArray<int, 1> nr_el;
    // (ngeom) element of interest of a depth-profile spectrum
    FArray<int, 1> sims_el;
    // (ngeom) highest beam energy of the resonance-profiling data, keV
    FArray<float, 1> emaxnrp;
    // (ngeom) width of the resonance (0 when not given)
    FArray<float, 1> nrp_reswidth;
    // (ngeom) number of the spectrum among the resonance-profiling spectra of the sample
    FArray<int, 1> pointer_nrp_iong;
    // (ngeom) beam energy given for a neutron depth-profiling spectrum
    FArray<float, 1> ndp_energy;

    // Cross-section switches of each spectrum.
    // (ngeom) set wherever res_active is set for an element of the spectrum; read by the roughness
    // routines and the synthesis
    FArray<bool, 1> rough_geo_on;
    // (ngeom) no resonance convolution on any element of the spectrum
    FArray<bool, 1> res_conv_none;
    // (ngeom) resonance convolution on all elements of the spectrum
    FArray<bool, 1> res_conv_all;
    // (ngeom) a list of the cross-section files that this detector can take is given (its name is
    // ebs_file)
    FArray<bool, 1> f_ebsfiles;

    // Channel windows and channel counts of each spectrum.
    // (ngeom) channel compression factor of the spectrum; 1 = none
    FArray<float, 1> xcmprfct;
    // (ngeom) number of fitting windows (channel windows) of the spectrum, at most 5
    FArray<int, 1> nroi;
    // (ngeom, 5) first channel of each window
    FArray<int, 2> roi_lo;
    // (ngeom, 5) last channel of each window
    FArray<int, 2> roi_hi;
    // (ngeom, 5) first channel of each window in the figure of merit: roi_lo + low_shift for
    // window 1, roi_lo for the others
    FArray<int, 2> fit_lo;
    // (ngeom) channel shift added to the start of window 1 by the depth convolution
    FArray<int, 1> low_shift;
    // (nels, ngeom) highest channel of the element's signal in the spectrum
    FArray<int, 2> surface_channel;
    // (ngeom) number of channels of the data as read
    FArray<int, 1> nch_orig;
    // (ngeom) number of channels of the spectrum after compression
    FArray<int, 1> nch;
    // (ngeom) optional second integer of the data-format line of the geometry file
    FArray<int, 1> data_format2;

    // Recalculation and stopping switches.
    // (ngeom) the spectrum must be simulated again at the next evaluation
    FArray<bool, 1> recalc;
    // (ngeom) stopping-model code that a geometry keyword sets for all elements of the spectrum
    FArray<int, 1> stop_default;
    // (ngeom) the stopping powers of this spectrum are fitted
    FArray<bool, 1> stop_fit_on;
    // (ngeom, 2) per leg (1 way in, 2 way out): the effective charge state is read from a file
    FArray<bool, 2> charge_state_from_file;

    // Technique flags of each spectrum.
    // (ngeom) backscattering spectrum (RBS/EBS)
    FArray<bool, 1> is_rbs;
    // (ngeom) elastic recoil detection spectrum
    FArray<bool, 1> is_erda;
    // (ngeom) nuclear reaction spectrum
    FArray<bool, 1> is_nra;
    // (ngeom) neutron depth profiling spectrum (set together with is_nra)
    FArray<bool, 1> is_ndp;
    // (ngeom) resonance profiling data (yield against beam energy)
    FArray<bool, 1> is_nrp;
    // (ngeom) PIXE spectrum, simulated by the PIXE engine
    FArray<bool, 1> is_pixe;
    // (ngeom) directly measured depth profile
    FArray<bool, 1> is_sims;
    // (ngeom) the depth profile was read in the logarithmic layout; channels flagged in
    // sims_log_underflow_flag are left out of its figure of merit
    FArray<bool, 1> sims_log;

    // Recoil cross sections and automatic sublayers.
    // (ngeom) set by the geometry reader for a recoil spectrum of a helium-4 beam that detects
    // deuterium; with it INIT sets up the recoil cross sections of the recoil element
    FArray<bool, 1> xnr_fit_on;
    // (ngeom) the same for a recoil spectrum of a helium-4 beam that detects hydrogen of mass 1
    FArray<bool, 1> xnr_fit_on2;
    // (ngeom) automatic sublayering of the depth grid is used
    FArray<bool, 1> auto_sublayers;
    // (ngeom) automatic sublayering is switched off by the user
    FArray<bool, 1> autol_off;
    // (ngeom) automatic sublayering is switched off by the user for a resonance-profiling spectrum
    // with a resonance width above 0
    FArray<bool, 1> autol_off_nrp;

    // Particle names.
    // (ngeom, 2) particle names of the spectrum: 1 beam ion, 2 detected particle
    FArray<std::string, 2> ion_name;
    // (ngeom, 5) particle names of the nuclear reaction of the spectrum
    FArray<std::string, 2> reaction_name;

    // File names.
    // (ngeom) data (spectrum) file of the spectrum, copied from its batch entry
    FArray<std::string, 1> data_file;
    // (ngeom, 2) effective-charge-state files: 1 way in, 2 way out
    FArray<std::string, 2> charge_state_file;
    // (ngeom) folder prefix given by the data-path keyword of the geometry settings; no routine
    // reads it
    FArray<std::string, 1> path_data;
    // (ngeom, nels) name of the profile file of each spectrum and element
    FArray<std::string, 2> profile_file;

    // Watch of the geometry file in REPEAT mode.
    // (ngeom) last-write time of the spectrum's geometry file when it was last read
    FArray<int, 1> geo_time;

    // Stopping keywords counted by the first settings pre-scan.
    // (ngeom) number of "molfit" and "molstop" keyword lines of each geometry file; allocated
    // by the pre-scan before the first allocation block, released with the sample arrays
    FArray<int, 1> nmols_stop;

    // Spectrum number of the neutron-depth-profiling spectrum of the sample (the last one
    // declared that is not linked to another spectrum); its data give the start value of the
    // exponential background. 0 until one is declared.
    int ndp_iong = 0;

    template <class F>
    void for_each_array(F&& f) {
        f(e0min); f(m1); f(z1); f(kmax); f(mindk); f(charge_state); f(emax_inout); f(coth);
        f(cothsq); f(cothcub); f(sith); f(sith24); f(sithsq); f(cinc); f(factg1); f(factg2);
        f(pi2_ain); f(geometry); f(trans_geo); f(kinem_el); f(recoil_el); f(recoil_el_of);
        f(sublayer_step); f(beam_energy_range); f(emin_fix); f(emin_geo); f(ambda); f(xnnstop);
        f(scross); f(cnnstop); f(onnstop); f(stop_factor); f(anra); f(bnra); f(cnra); f(qnra);
        f(mnra); f(ion_z_mass); f(nr_el); f(sims_el); f(emaxnrp); f(nrp_reswidth);
        f(pointer_nrp_iong); f(ndp_energy); f(rough_geo_on); f(res_conv_none); f(res_conv_all);
        f(f_ebsfiles); f(xcmprfct); f(nroi); f(roi_lo); f(roi_hi); f(fit_lo); f(low_shift);
        f(surface_channel); f(nch_orig); f(nch); f(data_format2); f(recalc); f(stop_default);
        f(stop_fit_on); f(charge_state_from_file); f(is_rbs); f(is_erda); f(is_nra); f(is_ndp);
        f(is_nrp); f(is_pixe); f(is_sims); f(sims_log); f(xnr_fit_on); f(xnr_fit_on2);
        f(auto_sublayers); f(autol_off); f(autol_off_nrp); f(ion_name); f(reaction_name);
        f(data_file); f(charge_state_file); f(path_data); f(profile_file); f(geo_time);
        f(nmols_stop);
    }
};

// geo_params: the fitted experiment parameters of each spectrum (exp_par slots: 1 gain
// keV/channel, 2 offset keV, 3 unassigned, 4 charge x solid angle, 5 quadratic calibration
// term, 6 beam energy keV, 7 scattering angle, 8 incidence angle, 9 exit angle, 10 detector
// FWHM keV, 11 FWHM term proportional to energy), their fit ranges and switches, and the
// figures of merit.
struct GeoParams {
    // Experiment parameters.
    // (npargeo, ngeom) the 11 fitted experiment parameters of each spectrum
    FArray<float, 2> exp_par;

    // Fit ranges of the experiment parameters.
    // (npargeo, ngeom) change amplitude of each experiment parameter; a parameter is fitted when
    // its amplitude is above 0 (geo_params)
    FArray<float, 2> chpar;
    // (ngeom, npargeo, 3) per spectrum and parameter: lower limit (1), upper limit (2) and
    // reference value (3) of the parameter's fit range (geo_params)
    FArray<float, 3> xparx;

    // Figures of merit of each spectrum.
    // (ngeom) figure of merit of each spectrum in the current state (the objective function sums
    // them)
    FArray<float, 1> chig;
    // (ngeom) expected lowest figure of merit of each spectrum, estimated by the fit start-up from
    // the scatter of the measured data (1 in a simulation-only run)
    FArray<float, 1> chimin;

    // Fit switches of the experiment parameters.
    // (npargeo, ngeom) parameter slot k of the spectrum (its exp_par value) is fitted
    FArray<bool, 2> fit_par;

    // Function-form cross sections.
    // (ngeom, 3, 3) the numbers of a function-form cross section (or sensitivity): three lines
    // (last index) of three numbers (middle index) as read from its file, the function's
    // parameters and their limits
    FArray<float, 3> vals_sigma_function;
    // (ngeom, 3) step size of each of the 3 function parameters in the local grid search
    FArray<float, 2> v_sigma_function;
    // (ngeom) the cross section (sensitivity) of the spectrum is given as a 3-parameter function
    FArray<bool, 1> flag_function_data;

    // Charge ties between spectra.
    // (ngeom) ratio of the spectrum's charge x solid angle to that of the spectrum its charge is
    // tied to
    FArray<float, 1> spec_cha;

    template <class F>
    void for_each_array(F&& f) {
        f(exp_par); f(chpar); f(xparx); f(chig); f(chimin); f(fit_par); f(vals_sigma_function);
        f(v_sigma_function); f(flag_function_data); f(spec_cha);
    }
};

}  // namespace vlk
