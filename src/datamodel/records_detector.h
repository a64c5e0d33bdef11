// Per-spectrum settings of the geometry file's keyword section: detector and foils,
// foil compositions, pile-up and electronics, double scattering and screening,
// energy spread, and the detector-response kernels.
#pragma once

#include <string>

#include "toolbox/farray.h"

namespace vlk {

// detector_setup: detector, absorber foil, dead layer, active layer and beam foil of each
// spectrum.
struct DetectorSetup {
    // Detector, absorber foil, dead layer, active layer and beam foil.
    // (ngeom) detector solid angle, msr
    FArray<float, 1> omega;
    // (ngeom) first coefficient of the foil energy grid
    FArray<float, 1> afoil;
    // (ngeom) second coefficient of the foil energy grid
    FArray<float, 1> bfoil;
    // (0:nfoil_energies, ngeom) energy lost in the absorber foil on the foil energy grid
    FArray<float, 2> deltfoil;
    // (ngeom) highest energy of the foil energy-loss table
    FArray<float, 1> emaxfoil;
    // (ngeom) lowest energy of the foil energy-loss table
    FArray<float, 1> eminfoil;
    // (ngeom, maxfoillay) thickness of each absorber-foil layer, 1e15 at/cm2
    FArray<float, 2> thfoil;
    // (ngeom, maxfoillay) thickness inhomogeneity (standard deviation) of each absorber-foil
    // layer, 1e15 at/cm2
    FArray<float, 2> inhfoil;
    // (ngeom) thickness of the detector dead layer, 1e15 at/cm2
    FArray<float, 1> thdead;
    // (ngeom) thickness of the detector active layer, 1e15 at/cm2
    FArray<float, 1> thick_active;
    // (ngeom, maxfoillay) thickness of each beam-foil layer, 1e15 at/cm2
    FArray<float, 2> thbeamfoil;
    // (0:nfoil_energies, ngeom) straggling through the absorber foil with the Tschalar correction,
    // on the foil energy grid
    FArray<float, 2> tschalar_foil;
    // (0:nfoil_energies, ngeom) straggling variance through the absorber foil on the foil energy
    // grid
    FArray<float, 2> stragg2_foil;
    // (ngeom) number of absorber-foil layers
    FArray<int, 1> nlayfoil;
    // (ngeom, maxfoillay) number of elements of each absorber-foil layer
    FArray<int, 2> nelsfoil;
    // (ngeom) number of elements of the dead layer
    FArray<int, 1> nelsdead;
    // (ngeom) number of beam-foil layers
    FArray<int, 1> nlaybeamfoil;
    // (ngeom, maxfoillay) number of elements of each beam-foil layer
    FArray<int, 2> nelsbeamfoil;
    // (ngeom) position of the active-layer element (silicon) in the extended element list of the
    // stopping tables
    FArray<int, 1> active2nelstot;
    // (ngeom) beam energy after the beam foil, keV (the beam energy itself without a foil)
    FArray<float, 1> e0_beamfoil;
    // (ngeom, -1:1) the three energy-loss terms of the beam foil, second index -1, 0, 1
    FArray<float, 2> de_beamfoil;

    // Detector-efficiency table scalars.
    // (ngeom) lowest energy of the efficiency table
    FArray<float, 1> effi_emin;
    // (ngeom) energy step of the efficiency table
    FArray<float, 1> effi_step;
    // (ngeom) number of points of the efficiency table
    FArray<int, 1> effi_npts;
    // (ngeom) a detector efficiency is applied to the spectrum
    FArray<bool, 1> effi_flag;

    // Non-ionising energy loss in the active layer.
    // (ngeom) factor of the non-ionising energy loss in the detector's active layer; -1.0 until
    // the geometry settings give or compute it
    FArray<float, 1> factornil;

    // Switches of the detector and foils.
    // (ngeom) an absorber foil lies in front of the detector
    FArray<bool, 1> foil_on;
    // (ngeom) a beam foil lies before the sample
    FArray<bool, 1> beamfoil_on;
    // (ngeom) the detector has a dead layer
    FArray<bool, 1> dead_on;
    // (ngeom) the detector's active layer is given
    FArray<bool, 1> active_on;
    // (ngeom) the non-ionising energy loss in the active layer is taken into account
    FArray<bool, 1> nil_on;

    // Efficiency and calibration files.
    // (ngeom) detector-efficiency file
    FArray<std::string, 1> effi_file;
    // (ngeom) detector calibration file, used by the PIXE set-up
    FArray<std::string, 1> calib_file;

    template <class F>
    void for_each_array(F&& f) {
        f(omega); f(afoil); f(bfoil); f(deltfoil); f(emaxfoil); f(eminfoil); f(thfoil); f(inhfoil);
        f(thdead); f(thick_active); f(thbeamfoil); f(tschalar_foil); f(stragg2_foil); f(nlayfoil);
        f(nelsfoil); f(nelsdead); f(nlaybeamfoil); f(nelsbeamfoil); f(active2nelstot);
        f(e0_beamfoil); f(de_beamfoil); f(effi_emin); f(effi_step); f(effi_npts); f(effi_flag);
        f(factornil); f(foil_on); f(beamfoil_on); f(dead_on); f(active_on); f(nil_on); f(effi_file);
        f(calib_file);
    }
};

// foil_tables: compositions of the absorber foil, beam foil and dead layer, element slot
// (1..92) first.
struct FoilTables {
    // Foil and dead-layer compositions.
    // (92, ngeom, maxfoillay) atomic fraction of each element of each absorber-foil layer
    FArray<float, 3> cpfoil;
    // (92, ngeom, maxfoillay) mass (amu) of each absorber-foil element, looked up from its name
    FArray<float, 3> mfoil;
    // (92, ngeom, maxfoillay) atomic number of each absorber-foil element (-1 when its name names
    // no element)
    FArray<int, 3> zfoil;
    // (92, ngeom, maxfoillay) position of each absorber-foil element in the extended element list
    // of the stopping tables
    FArray<int, 3> foil2nelstot;
    // (92, ngeom) atomic fraction of each dead-layer element
    FArray<float, 2> cpdead;
    // (92, ngeom) mass (amu) of each dead-layer element
    FArray<float, 2> mdead;
    // (92, ngeom) atomic number of each dead-layer element (-1 when its name names no element)
    FArray<int, 2> zdead;
    // (92, ngeom) position of each dead-layer element in the extended element list
    FArray<int, 2> dead2nelstot;
    // (92, ngeom, maxfoillay) atomic fraction of each element of each beam-foil layer
    FArray<float, 3> cpbeamfoil;
    // (92, ngeom, maxfoillay) atomic number of each beam-foil element
    FArray<int, 3> zbeamfoil;
    // (92, ngeom, maxfoillay) position of each beam-foil element in the extended element list
    FArray<int, 3> beamfoil2nelstot;

    // Element names and symbols of the foils and the dead layer.
    // (92, ngeom) chemical symbols of the absorber-foil elements, for the outside depth programs
    FArray<std::string, 2> foil_symbol;
    // (92, ngeom, maxfoillay) element names of the absorber-foil layers, as written in the
    // geometry file
    FArray<std::string, 3> foil_name;
    // (92, ngeom, maxfoillay) element names of the beam-foil layers
    FArray<std::string, 3> beamfoil_name;
    // (92, ngeom) element names of the detector dead layer
    FArray<std::string, 2> dead_name;

    template <class F>
    void for_each_array(F&& f) {
        f(cpfoil); f(mfoil); f(zfoil); f(foil2nelstot); f(cpdead); f(mdead); f(zdead);
        f(dead2nelstot); f(cpbeamfoil); f(zbeamfoil); f(beamfoil2nelstot); f(foil_symbol);
        f(foil_name); f(beamfoil_name); f(dead_name);
    }
};

// pileup_setup: pile-up and acquisition settings of each spectrum.
struct PileupSetup {
    // Pile-up and acquisition settings of each spectrum.
    // (ngeom) amplifier shaping time, us; 0 = no pile-up correction
    FArray<float, 1> pilupfct;
    // (ngeom) real time of the measurement, s, as read from the data file
    FArray<float, 1> realtime;
    // (ngeom) live time of the measurement, s, as read from the data file
    FArray<float, 1> livetime;
    // (ngeom) ratio of live time to real time
    FArray<float, 1> live_real;
    // (ngeom) pile-up rejector time, us
    FArray<float, 1> pur;
    // (ngeom) pile-up rejector coefficient
    FArray<float, 1> purco;
    // (ngeom) ratio of the pulse peak time to the shaping time
    FArray<float, 1> TpTw;
    // (ngeom) gamma parameter of the fast pile-up algorithm, 0 to 1
    FArray<float, 1> gamma_amsel;
    // (ngeom) R parameter of the Molodtsov-Gurbich pulse model
    FArray<float, 1> r_molodtsov;
    // (ngeom) baseline-restorer level, keV
    FArray<float, 1> blr;
    // (ngeom) lower-level discriminator channel used by the pile-up calculation
    FArray<int, 1> lld_ch;
    // (ngeom) pile-up algorithm: 0 none, 1 and 2 fast algorithm, 3 Wielopolski-Gardner, 4
    // Molodtsov-Gurbich
    FArray<int, 1> pileup_model;
    // (ngeom) amplifier pulse shape of the pulse model: 1 CR-RC, 2 CR-2RC
    FArray<int, 1> pulse_type;
    // (ngeom) the pile-up rejector is on
    FArray<bool, 1> pur_on;
    // (ngeom) the first pulse of a bimodal signal is lost
    FArray<bool, 1> first_pulse_lost;
    // (ngeom) true when blr is above 0 (set by the geometry reader); read by the pulse-pair timing
    // of the pile-up model
    FArray<bool, 1> pileup_t1t2;

    // Lower-level discriminator.
    // (ngeom) the lower-level discriminator channel lld_ch is set
    FArray<bool, 1> lld_set;
    // (ngeom) the lower-level discriminator is given by the user and is not searched
    FArray<bool, 1> lld_fixed;

    // Pile-up cache file.
    // (ngeom) name of the pile-up cache file of the spectrum
    FArray<std::string, 1> pileup_file;

    template <class F>
    void for_each_array(F&& f) {
        f(pilupfct); f(realtime); f(livetime); f(live_real); f(pur); f(purco); f(TpTw);
        f(gamma_amsel); f(r_molodtsov); f(blr); f(lld_ch); f(pileup_model); f(pulse_type);
        f(pur_on); f(first_pulse_lost); f(pileup_t1t2); f(lld_set); f(lld_fixed); f(pileup_file);
    }
};

// ds_setup: double-scattering and screening settings of each spectrum.
struct DsSetup {
    // Double-scattering and screening settings.
    // (ngeom) cut-off scattering angle of double scattering, degrees
    FArray<float, 1> a_cutoff;
    // (ngeom) cut-off path ratio of double scattering
    FArray<float, 1> p_cutoff;
    // (ngeom) coarseness of the double-scattering depth grid
    FArray<float, 1> xdmin_ds;
    // (ngeom) rejection threshold of the double-scattering calculation
    FArray<float, 1> ds_reject;
    // (ngeom) final path-length cut-off, as a ratio to single scattering
    FArray<float, 1> ds_co;
    // (ngeom) scaling factor of the double-scattering spectrum
    FArray<float, 1> ds_corr;
    // (ngeom) number of scattering directions of the double-scattering grid
    FArray<int, 1> np;
    // (ngeom, 92) per spectrum and element slot, a code (-1, 0 or 1) for the element's part in the
    // double-scattering calculation
    FArray<int, 2> calc_ds;
    // (ngeom) name of the double-scattering spectrum file
    FArray<std::string, 1> ds_file;
    // (ngeom) double scattering is calculated for the spectrum (geometry keyword "ds")
    FArray<bool, 1> ds_on;
    // (ngeom) double scattering is read from its file
    FArray<bool, 1> ds_read_file;
    // (ngeom) accuracy option "precise" chosen instead of "normal"
    FArray<bool, 1> ds_precise;
    // (ngeom) the scaling factor ds_corr is applied
    FArray<bool, 1> ds_scaled;
    // (ngeom) particle loss is computed
    FArray<bool, 1> ds_particle_loss;
    // (ngeom) the final path-length cut-off ds_co is applied
    FArray<bool, 1> ds_path_cutoff;
    // (ngeom) multiple-scattering correction of double scattering in ultra-thin films
    FArray<bool, 1> ds_ms_thin;
    // (ngeom) screening switch of the double-scattering options
    FArray<bool, 1> ds_screening_off;
    // (ngeom) option "nolow" given
    FArray<bool, 1> ds_nolow;
    // (ngeom) take the double-scattering spectrum from ds_file when that file exists
    FArray<bool, 1> ds_from_file;
    // (ngeom) include recoils produced in the stopping foil of a recoil-detection geometry
    FArray<bool, 1> ds_foil;
    // (nels, 5000) per element and scattering direction, kinematic factor of the first scattering
    // event (work table of the double-scattering calculation)
    FArray<float, 2> recoi1;
    // (nels, 5000) the same for the second scattering event
    FArray<float, 2> recoi2;

    // Screening option of the cross sections.
    // (ngeom) screening option of the spectrum's cross sections
    FArray<std::string, 1> screen_code;

    template <class F>
    void for_each_array(F&& f) {
        f(a_cutoff); f(p_cutoff); f(xdmin_ds); f(ds_reject); f(ds_co); f(ds_corr); f(np);
        f(calc_ds); f(ds_file); f(ds_on); f(ds_read_file); f(ds_precise); f(ds_scaled);
        f(ds_particle_loss); f(ds_path_cutoff); f(ds_ms_thin); f(ds_screening_off); f(ds_nolow);
        f(ds_from_file); f(ds_foil); f(recoi1); f(recoi2); f(screen_code);
    }
};

// spread_setup: straggling, angular spread and the outside depth programs of each spectrum.
struct SpreadSetup {
    // Some spectrum of the sample has a depth-program correction ("wdep", "mdep", "dept").
    bool depth_corr_any = false;

    // Angular-spread switches and factors.
    // (ngeom) factor of the angular-spread effect on the cross section and the kinematic factor
    FArray<float, 1> factor_x_as;
    // (ngeom) factor of the angular-spread effect on the stopping power
    FArray<float, 1> factor_s_as;
    // (ngeom) number of points of the angular-spread stopping-factor table
    FArray<int, 1> n_s_as;
    // (ngeom) angular-spread effects are on (effect on the cross section)
    FArray<bool, 1> as_on;
    // (ngeom) angular-spread effect on the kinematic factor is on
    FArray<bool, 1> as_kinem_on;
    // (ngeom) angular-spread effect on the stopping power is on
    FArray<bool, 1> as_stop_on;

    // Energy-spread settings of each spectrum.
    // (ngeom) width of the detector-resolution kernel, as a standard deviation in channels, stored
    // by the convolution routines; no routine reads it back
    FArray<float, 1> sigfwhm;
    // (ngeom) scaling factor of the straggling
    FArray<float, 1> f_strag;
    // (ngeom) beam energy spread; the straggling calculation turns it into a variance
    FArray<float, 1> bes;
    // (ngeom) half width, in channels, of the detector-resolution kernel
    FArray<int, 1> kernel_half_width;
    // (ngeom) half width, in channels, of the Gaussian detector resolution cut at 1 % of its peak,
    // set by INIT from the detector FWHM and the gain; read by the depth convolutions
    FArray<int, 1> res_halfwidth;
    // (ngeom) straggling state: 0 none (also for PIXE), 2 a straggling factor above 0 is given, 1
    // otherwise
    FArray<int, 1> stragg_state;
    // (ngeom) straggling model: 0 Chu with Yang corrections, 1 Bohr
    FArray<int, 1> stragg_model;
    // (ngeom) shape of the straggling distribution: 1 Gaussian, 2 gamma
    FArray<int, 1> stragg_shape;
    // (ngeom) the low-energy correction is applied
    FArray<bool, 1> flag_lowe;
    // (ngeom) the straggling calculation uses the third moment; nothing sets it, so it stays false
    FArray<bool, 1> flag_third_moment;
    // (nels, 6, ngeom) per element, isotope (1 to 6) and spectrum: the angular-spread factor of
    // the isotope's cross section has been computed
    FArray<bool, 3> f_d_ascatt;

    // Settings for the outside depth programs.
    // (ngeom) inhomogeneity of the absorber foil
    FArray<float, 1> md_inh;
    // (ngeom) temperature
    FArray<float, 1> md_t;
    // (ngeom) threshold energy
    FArray<float, 1> md_thr;
    // (ngeom) Q value of the reaction
    FArray<float, 1> md_q;
    // (ngeom) width of the beam spot
    FArray<float, 1> md_bwidth;
    // (ngeom) length of the beam spot
    FArray<float, 1> md_blen;
    // (ngeom) width of the detector slit
    FArray<float, 1> md_slwidth;
    // (ngeom) length of the detector slit
    FArray<float, 1> md_sllen;
    // (ngeom) distance from the detector to the sample, mm
    FArray<float, 1> md_d_s;
    // (ngeom) beam energy spread, FWHM, read from the geometry settings; also passed to the depth
    // programs
    FArray<float, 1> md_bes;
    // (ngeom) beam angular spread, FWHM
    FArray<float, 1> md_as;
    // (ngeom) the value that the programs' parameter file calls rag
    FArray<float, 1> md_rag;
    // (ngeom) the value that the programs' parameter file calls raa
    FArray<float, 1> md_raa;
    // (ngeom) abundance of the target isotope
    FArray<float, 1> md_abundance;
    // (ngeom) the angle that the parameter file calls f0
    FArray<float, 1> md_f0;
    // (ngeom) scattering angle
    FArray<float, 1> md_theta;
    // (ngeom) incidence angle
    FArray<float, 1> md_alpha;
    // (ngeom) beam energy
    FArray<float, 1> md_e0;
    // (ngeom) maximum depth
    FArray<float, 1> md_depthmax;
    // (ngeom) atomic number of the beam ion (the parameter file's z1)
    FArray<int, 1> md_int4;
    // (ngeom) mass number of the beam ion (m1)
    FArray<int, 1> md_int3;
    // (ngeom) atomic number of the detected particle (z2)
    FArray<int, 1> md_int2;
    // (ngeom) mass number of the detected particle (m2)
    FArray<int, 1> md_int1;
    // (ngeom) the last value of the parameter file's Q-value line, which the file calls nlt
    FArray<int, 1> md_int5;
    // (ngeom) energy set by the exit-energy calculation and passed to the depth programs
    FArray<float, 1> e_low_edout;
    // (ngeom) accuracy parameter passed to the depth programs
    FArray<float, 1> dperror;
    // (nels) work vector: rounded masses of the distinct elements of a layer, for the parameter
    // file
    FArray<float, 1> md_mass;
    // (nels) work vector: summed abundance of each distinct element of a layer
    FArray<float, 1> md_abund;

    // Tschalar effect.
    // (ngeom) the Tschalar effect is applied
    FArray<bool, 1> tschalar_on;

    // Outside depth programs: switches.
    // (ngeom) a depth-program correction is given in the geometry settings; no routine reads it
    FArray<bool, 1> depth_corr_on;
    // (ngeom) an outside depth program gives the energy spread of the spectrum
    FArray<bool, 1> depth_prog_on;
    // (ngeom) the outside depth program of the spectrum is the one that MDEPTH runs
    FArray<bool, 1> mdepth_on;

    // Outside depth programs: one-character codes.
    // (ngeom) shape of the beam spot for the outside depth programs (rectangular or circular)
    FArray<std::string, 1> md_beam_shape;
    // (ngeom) shape of the detector slit for those programs
    FArray<std::string, 1> md_slit_shape;
    // (ngeom) code of the detector position (scattering geometry) in those programs' parameter
    // file
    FArray<std::string, 1> md_code;
    // (ngeom) straggling model of those programs (Chu or Bohr)
    FArray<std::string, 1> md_stragg_kind;

    // Outside depth programs: values for the whole run (those of the last settings file read).
    // Folder of the programs, as the settings file gives it (recorded only: whoever runs a
    // program from it checks it first).
    std::string depth_prog_dir;
    // Number of layers written for the programs.
    int md_nlayers = 0;

    template <class F>
    void for_each_array(F&& f) {
        f(factor_x_as); f(factor_s_as); f(n_s_as); f(as_on); f(as_kinem_on); f(as_stop_on);
        f(sigfwhm); f(f_strag); f(bes); f(kernel_half_width); f(res_halfwidth); f(stragg_state);
        f(stragg_model); f(stragg_shape); f(flag_lowe); f(flag_third_moment); f(f_d_ascatt);
        f(md_inh); f(md_t); f(md_thr); f(md_q); f(md_bwidth); f(md_blen); f(md_slwidth);
        f(md_sllen); f(md_d_s); f(md_bes); f(md_as); f(md_rag); f(md_raa); f(md_abundance);
        f(md_f0); f(md_theta); f(md_alpha); f(md_e0); f(md_depthmax); f(md_int4); f(md_int3);
        f(md_int2); f(md_int1); f(md_int5); f(e_low_edout); f(dperror); f(md_mass); f(md_abund);
        f(tschalar_on); f(depth_corr_on); f(depth_prog_on); f(mdepth_on); f(md_beam_shape);
        f(md_slit_shape); f(md_code); f(md_stragg_kind);
    }
};

// response_tables: detector efficiency and resolution kernels, and convolution work.
struct ResponseTables {
    // Detector-response tables and convolution work.
    // (-nchcompr_max:nchcompr_max) kernel work vector of the depth and resolution convolutions
    FArray<float, 1> values;
    // (0:2*nchcompr_max+1, ngeom) detector efficiency on equal energy bins
    FArray<float, 2> effi;
    // (0:2*nchcompr_max, ngeom) detector-resolution convolution kernel
    FArray<float, 2> dsigmad;
    // (0:2*nchcompr_max, ngeom) kernel of the gamma-shaped depth convolution
    FArray<float, 2> dsigmad_gamma;
    // (0:4*nchcompr_max+1) convolution work vector
    FArray<float, 1> aux_rj;

    template <class F>
    void for_each_array(F&& f) {
        f(values); f(effi); f(dsigmad); f(dsigmad_gamma); f(aux_rj);
    }
};

}  // namespace vlk
