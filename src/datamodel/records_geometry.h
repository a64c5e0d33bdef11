// Per-spectrum records of a sample: the set-up of each spectrum (geometry, technique,
// windows, file names) and its fitted experiment parameters.
#pragma once

#include <string>

#include "datamodel/array_list.h"
#include "datamodel/records_physics.h"
#include "toolbox/farray.h"

namespace vlk {

// The slots of the experiment parameters of a spectrum: the first index of exp_par, chpar
// and fit_par (and of their copies exp_parx, vpar), the second of xparx, sl_par
// and dl_par. The angles are read in degrees and held in radians from the angle set-up
// (IANGLE_ONCE) on.
namespace exp_slot {
enum Slot : int {
    kGain = 1,             // energy calibration gain, keV/channel
    kOffset = 2,           // energy calibration offset, keV
    kUnassigned = 3,       // holds no parameter
    kCharge = 4,           // collected charge times detector solid angle
    kQuadratic = 5,        // quadratic term of the energy calibration, keV/channel^2
    kBeamEnergy = 6,       // beam energy, keV
    kScatteringAngle = 7,  // scattering angle
    kIncidenceAngle = 8,   // incidence angle
    kExitAngle = 9,        // exit angle
    kFwhm = 10,            // detector resolution FWHM, keV
    kFwhmSlope = 11,       // term of the FWHM proportional to the detected energy
};
// Number of slots (npargeo).
inline constexpr int kCount = kFwhmSlope;
}  // namespace exp_slot

// The header lines of a geometry file, in their order (comment lines between them are not
// counted): the second index of header_line.
namespace geo_header {
enum Line : int {
    kFormat = 1,
    kWindows = 2,
    kParticles = 3,
    kBeamEnergy = 4,
    kResolution = 5,
    kGeometryType = 6,
    kAngles = 7,
    kSolidAngle = 8,
    kCalibration = 9,
};
inline constexpr int kCount = kCalibration;
}  // namespace geo_header

// The per-sample arrays of geometry_setup (see datamodel/sample_arrays.h).
#define VLK_GEOMETRY_SETUP_ARRAYS(X)                                                               \
    /* Particles, energies and angle terms of each spectrum. */                                    \
    /* (ngeom, 2) mass (amu) of the beam ion (1) and of the detected particle (2) */               \
    X(geometry_setup, first, float, 2, m1, (x.ngeom, 2))                                           \
    /* (ngeom, 2) atomic number of the beam ion (1) and of the detected particle (2) */            \
    X(geometry_setup, first, int, 2, z1, (x.ngeom, 2))                                             \
    /* (ngeom) beam charge state given to the PIXE engine */                                       \
    X(geometry_setup, first, float, 1, charge_state, (x.ngeom))                                    \
    /* (ngeom, 2) highest energy needed in the stopping and straggling tables on the way in (1) */ \
    /* and out (2), keV */                                                                         \
    X(geometry_setup, first, float, 2, emax_inout, (x.ngeom, 2))                                   \
    /* (ngeom) geometry type: 1, 2 or 3 (IBM, Cornell, general) */                                 \
    X(geometry_setup, first, int, 1, geometry, (x.ngeom))                                          \
    /* (ngeom) transmission geometry as the header states it (the angle terms, */                  \
    /* derived_tables.trans_geo, clear it for a reflection geometry) */                            \
    X(geometry_setup, first, bool, 1, trans_geo_read, (x.ngeom))                                   \
    /* Element choices of each spectrum. */                                                        \
    /* (ngeom) element whose kinematic factor is the spectrum's kmax (set by the kinematics */     \
    /* set-up) */                                                                                  \
    X(geometry_setup, first, int, 1, kinem_el, (x.ngeom))                                          \
    /* (ngeom) recoiling (detected) element of a recoil-detection spectrum, as a position in */    \
    /* the sample's elements */                                                                    \
    X(geometry_setup, first, int, 1, recoil_el, (x.ngeom))                                         \
    /* (ngeom) a layer index stored by the depth-grid set-up for the spectrum */                   \
    X(geometry_setup, first, int, 1, recoil_el_of, (x.ngeom))                                      \
    /* Energy and depth-grid terms of each spectrum. */                                            \
    /* (ngeom) thickness of a sublayer of the depth grid before division by cinc */                \
    X(geometry_setup, first, float, 1, sublayer_step, (x.ngeom))                                   \
    /* (ngeom, 2) the two energy bounds of the stopping tables of the spectrum, read by the */     \
    /* double-scattering depth grid */                                                             \
    X(geometry_setup, first, float, 2, beam_energy_range, (x.ngeom, 2))                            \
    /* (ngeom) an energy limit of the spectrum, read by the energy-limit set-up and the */         \
    /* synthesis */                                                                                \
    X(geometry_setup, first, float, 1, emin_fix, (x.ngeom))                                        \
    /* (ngeom) lowest energy considered in the spectrum, keV */                                    \
    X(geometry_setup, first, float, 1, emin_geo, (x.ngeom))                                        \
    /* Energy grids of the stopping and cross-section tables of each spectrum. */                  \
    /* (ngeom, 2) effective-charge parameter of the ion on the way in (1) and out (2) */           \
    X(geometry_setup, first, float, 2, ambda, (x.ngeom, 2))                                        \
    /* (ngeom) energy step of the stopping tables, keV */                                          \
    X(geometry_setup, first, float, 1, xnnstop, (x.ngeom))                                         \
    /* (ngeom) energy step of the cross-section tables, keV */                                     \
    X(geometry_setup, first, float, 1, scross, (x.ngeom))                                          \
    /* (ngeom) energy step of the stopping table of the outgoing particle of a reaction */         \
    /* spectrum, keV */                                                                            \
    X(geometry_setup, first, float, 1, cnnstop, (x.ngeom))                                         \
    /* (ngeom) lowest energy of that table, keV */                                                 \
    X(geometry_setup, first, float, 1, onnstop, (x.ngeom))                                         \
    /* (ngeom) step factor of the stopping tables of the spectrum */                               \
    X(geometry_setup, first, float, 1, stop_factor, (x.ngeom))                                     \
    /* (ngeom, 2) helium stopping sums of the elements at 1500 and 750 keV (legs 1 and 2), the */  \
    /* references of the depth step at the state's angles and beam energy; 0 where none */         \
    X(geometry_setup, first, float, 2, stop_helium, (x.ngeom, 2))                                  \
    /* Nuclear reaction, resonance and depth-profile settings of each spectrum. */                 \
    /* (ngeom) first kinematic coefficient of the nuclear reaction */                              \
    X(geometry_setup, first, float, 1, anra, (x.ngeom))                                            \
    /* (ngeom) second kinematic coefficient of the nuclear reaction */                             \
    X(geometry_setup, first, float, 1, bnra, (x.ngeom))                                            \
    /* (ngeom) third kinematic coefficient of the nuclear reaction */                              \
    X(geometry_setup, first, float, 1, cnra, (x.ngeom))                                            \
    /* (ngeom) Q value of the nuclear reaction, keV */                                             \
    X(geometry_setup, first, float, 1, qnra, (x.ngeom))                                            \
    /* (ngeom, 4) masses (amu) of the four particles of the reaction */                            \
    X(geometry_setup, first, float, 2, mnra, (x.ngeom, 4))                                         \
    /* (ngeom, 4) atomic numbers of the four particles of the reaction, in the order of mnra */    \
    X(geometry_setup, first, int, 2, ion_z_mass, (x.ngeom, 4))                                     \
    /* (ngeom) reaction element of a reaction or resonance spectrum, as a position in the */       \
    /* sample's elements */                                                                        \
    X(geometry_setup, first, int, 1, nr_el, (x.ngeom))                                             \
    /* (ngeom) element of interest of a depth-profile spectrum */                                  \
    X(geometry_setup, first, int, 1, sims_el, (x.ngeom))                                           \
    /* (ngeom) highest beam energy of the resonance-profiling data, keV */                         \
    X(geometry_setup, first, float, 1, emaxnrp, (x.ngeom))                                         \
    /* (ngeom) width of the resonance (0 when not given) */                                        \
    X(geometry_setup, first, float, 1, nrp_reswidth, (x.ngeom))                                    \
    /* (ngeom) number of the spectrum among the resonance-profiling spectra of the sample */       \
    X(geometry_setup, first, int, 1, pointer_nrp_iong, (x.ngeom))                                  \
    /* (ngeom) beam energy given for a neutron depth-profiling spectrum */                         \
    X(geometry_setup, first, float, 1, ndp_energy, (x.ngeom))                                      \
    /* Cross-section switches of each spectrum. */                                                 \
    /* (ngeom) set wherever res_active is set for an element of the spectrum; read by the */       \
    /* roughness routines and the synthesis */                                                     \
    X(geometry_setup, first, bool, 1, rough_geo_on, (x.ngeom))                                     \
    /* (ngeom) no resonance convolution on any element of the spectrum */                          \
    X(geometry_setup, first, bool, 1, res_conv_none, (x.ngeom))                                    \
    /* (ngeom) resonance convolution on all elements of the spectrum */                            \
    X(geometry_setup, first, bool, 1, res_conv_all, (x.ngeom))                                     \
    /* (ngeom) a list of the cross-section files that this detector can take is given (its name */ \
    /* is ebs_file) */                                                                             \
    X(geometry_setup, first, bool, 1, f_ebsfiles, (x.ngeom))                                       \
    /* Channel windows and channel counts of each spectrum. */                                     \
    /* (ngeom) channel compression factor of the spectrum; 1 = none */                             \
    X(geometry_setup, first, float, 1, xcmprfct, (x.ngeom))                                        \
    /* (ngeom) number of fitting windows (channel windows) of the spectrum, at most 5 */           \
    X(geometry_setup, first, int, 1, nroi, (x.ngeom))                                              \
    /* (ngeom, 5) first channel of each window */                                                  \
    X(geometry_setup, first, int, 2, roi_lo, (x.ngeom, 5))                                         \
    /* (ngeom, 5) last channel of each window */                                                   \
    X(geometry_setup, first, int, 2, roi_hi, (x.ngeom, 5))                                         \
    /* (ngeom) channel shift of window 1 that each simulation starts from (0 by default) */        \
    X(geometry_setup, first, int, 1, conv_kind, (x.ngeom))                                         \
    /* (ngeom) number of channels of the data as read */                                           \
    X(geometry_setup, first, int, 1, nch_orig, (x.ngeom))                                          \
    /* (ngeom) number of channels of the spectrum after compression */                             \
    X(geometry_setup, first, int, 1, nch, (x.ngeom))                                               \
    /* (ngeom) optional second integer of the data-format line of the geometry file */             \
    X(geometry_setup, first, int, 1, data_format2, (x.ngeom))                                      \
    /* (ngeom) channels at the head of the data file that hold the measuring times, left out */  \
    /* of the first summed channel (0 when the spectrum is not summed) */                          \
    X(geometry_setup, first, int, 1, head_time_channels, (x.ngeom))                                \
    /* Stopping switches. */                                                                       \
    /* (ngeom) stopping model that a geometry keyword sets for all elements of the spectrum */     \
    X(geometry_setup, second, StoppingModel, 1, stop_default, (x.ngeom))                           \
    /* (ngeom) the stopping powers of this spectrum are fitted */                                  \
    X(geometry_setup, second, bool, 1, stop_fit_on, (x.ngeom))                                     \
    /* (ngeom, 2) per leg (1 way in, 2 way out): the effective charge state is read from a file */ \
    X(geometry_setup, second, bool, 2, charge_state_from_file, (x.ngeom, 2))                       \
    /* Technique flags of each spectrum. */                                                        \
    /* (ngeom) backscattering spectrum (RBS/EBS) */                                                \
    X(geometry_setup, first, bool, 1, is_rbs, (x.ngeom))                                           \
    /* (ngeom) elastic recoil detection spectrum */                                                \
    X(geometry_setup, first, bool, 1, is_erda, (x.ngeom))                                          \
    /* (ngeom) nuclear reaction spectrum */                                                        \
    X(geometry_setup, first, bool, 1, is_nra, (x.ngeom))                                           \
    /* (ngeom) neutron depth profiling spectrum (set together with is_nra) */                      \
    X(geometry_setup, first, bool, 1, is_ndp, (x.ngeom))                                           \
    /* (ngeom) resonance profiling data (yield against beam energy) */                             \
    X(geometry_setup, first, bool, 1, is_nrp, (x.ngeom))                                           \
    /* (ngeom) PIXE spectrum, simulated by the PIXE engine */                                      \
    X(geometry_setup, first, bool, 1, is_pixe, (x.ngeom))                                          \
    /* (ngeom) directly measured depth profile */                                                  \
    X(geometry_setup, first, bool, 1, is_sims, (x.ngeom))                                          \
    /* (ngeom) the depth profile was read in the logarithmic layout; channels flagged in */        \
    /* sims_log_underflow_flag are left out of its figure of merit */                              \
    X(geometry_setup, first, bool, 1, sims_log, (x.ngeom))                                         \
    /* Recoil cross sections and automatic sublayers. */                                           \
    /* (ngeom) set by the geometry reader for a recoil spectrum of a helium-4 beam that detects */ \
    /* deuterium; with it INIT sets up the recoil cross sections of the recoil element */          \
    X(geometry_setup, first, bool, 1, xnr_fit_on, (x.ngeom))                                       \
    /* (ngeom) the same for a recoil spectrum of a helium-4 beam that detects hydrogen of mass */  \
    /* 1 */                                                                                        \
    X(geometry_setup, first, bool, 1, xnr_fit_on2, (x.ngeom))                                      \
    /* (ngeom) automatic sublayering of the depth grid is used */                                  \
    X(geometry_setup, first, bool, 1, auto_sublayers, (x.ngeom))                                   \
    /* (ngeom) automatic sublayering is switched off by the user */                                \
    X(geometry_setup, first, bool, 1, autol_off, (x.ngeom))                                        \
    /* (ngeom) automatic sublayering is switched off by the user for a resonance-profiling */      \
    /* spectrum with a resonance width above 0 */                                                  \
    X(geometry_setup, first, bool, 1, autol_off_nrp, (x.ngeom))                                    \
    /* Particle names. */                                                                          \
    /* (ngeom, 2) particle names of the spectrum: 1 beam ion, 2 detected particle */               \
    X(geometry_setup, first, std::string, 2, ion_name, (x.ngeom, 2))                               \
    /* (ngeom, 5) particle names of the nuclear reaction of the spectrum */                        \
    X(geometry_setup, first, std::string, 2, reaction_name, (x.ngeom, 5))                          \
    /* File names. */                                                                              \
    /* (ngeom) data (spectrum) file of the spectrum, copied from its batch entry */                \
    X(geometry_setup, first, std::string, 1, data_file, (x.ngeom))                                 \
    /* (ngeom, 2) effective-charge-state files: 1 way in, 2 way out */                             \
    X(geometry_setup, first, std::string, 2, charge_state_file, (x.ngeom, 2))                      \
    /* (ngeom) folder prefix given by the data-path keyword of the geometry settings; no */        \
    /* routine reads it */                                                                         \
    X(geometry_setup, first, std::string, 1, path_data, (x.ngeom))                                 \
    /* (ngeom, nels) name of the profile file of each spectrum and element */                      \
    X(geometry_setup, first, std::string, 2, profile_file, (x.ngeom, x.nels))                      \
    /* (ngeom, 9) line of the geometry file that holds header line k (geo_header::Line), for */    \
    /* messages about a value read there; 0 until the header is read */                            \
    X(geometry_setup, first, int, 2, header_line, (x.ngeom, geo_header::kCount))                   \
    /* (ngeom) line of the geometry file whose stopping keyword ("sr03", "srim") last asked */     \
    /* for the outside stopping module; 0 when none did */                                         \
    X(geometry_setup, first, int, 1, generator_line, (x.ngeom))                                    \
    /* Watch of the geometry file in REPEAT mode. */                                               \
    /* (ngeom) last-write time of the spectrum's geometry file when it was last read */            \
    X(geometry_setup, first, int, 1, geo_time, (x.ngeom))                                          \
    /* Stopping keywords counted by the first settings pre-scan. */                                \
    /* (ngeom) number of "molfit" and "molstop" keyword lines of each geometry file; allocated */  \
    /* by the pre-scan before the first allocation block, released with the sample arrays */       \
    X(geometry_setup, reader, int, 1, nmols_stop, (x.ngeom))

// First and last channel of a range of channels.
struct ChannelSpan {
    bool operator==(const ChannelSpan&) const = default;
    int lo = 1;
    int hi = 0;
};

// geometry_setup: one spectrum (geometry) of the sample, index iong = 1..ngeom.
struct GeometrySetup {
    bool operator==(const GeometrySetup&) const = default;
    // Some geometry file asked for XML output (keyword "xml"), which is not written.
    bool xml_requested = false;

    // The channels that the fitting windows of spectrum g span: from the first channel of
    // window 1 to the last channel of window nroi. A geometry file whose window line is
    // blank gives no windows: its spectrum is simulated over all its channels 1..nch and
    // has no channel in the figure of merit.
    ChannelSpan window_span(int g) const {
        const int n = nroi(g);
        if (n < 1) return {1, nch(g)};
        return {roi_lo(g, 1), roi_hi(g, n)};
    }

    // The whole number of its data file's channels that each channel of spectrum g sums (1
    // when it sums none). The synthesis of a summed spectrum works on those file channels,
    // nch(g) * summing_factor(g) of them, and sums them into its channels afterwards.
    int summing_factor(int g) const {
        const float a = xcmprfct(g);
        return a > 1.0f ? static_cast<int>(a + 0.5f) : 1;
    }
    // The file channels that the channels of spectrum g sum: summed channel c holds file
    // channels f (c - 1) + 1 .. f c (nch(g) itself when it sums none).
    int summed_file_channels(int g) const { return nch(g) * summing_factor(g); }

    // The per-sample arrays, declared in the list above.
    VLK_GEOMETRY_SETUP_ARRAYS(VLK_DECLARE_ARRAY)














    // Spectrum number of the neutron-depth-profiling spectrum of the sample (the last one
    // declared that is not linked to another spectrum); its data give the start value of the
    // exponential background. 0 until one is declared.
    int ndp_iong = 0;
    // Its exponential background (fitted) is in geo_params.
};

// The per-sample arrays of geo_params (see datamodel/sample_arrays.h).
#define VLK_GEO_PARAMS_ARRAYS(X)                                                                   \
    /* Experiment parameters. */                                                                   \
    /* (npargeo, ngeom) the 11 fitted experiment parameters of each spectrum */                    \
    X(geo_params, first, float, 2, exp_par, (x.npargeo, x.ngeom))                                  \
    /* Fit ranges of the experiment parameters. */                                                 \
    /* (npargeo, ngeom) change amplitude of each experiment parameter; a parameter is fitted */    \
    /* when its amplitude is above 0 (geo_params) */                                               \
    X(geo_params, first, float, 2, chpar, (x.npargeo, x.ngeom))                                    \
    /* (ngeom, npargeo, 3) per spectrum and parameter: lower limit (1), upper limit (2) and */     \
    /* reference value (3) of the parameter's fit range (geo_params) */                            \
    X(geo_params, first, float, 3, xparx, (x.ngeom, x.npargeo, 3))                                 \
    /* Figures of merit of each spectrum. */                                                       \
    /* (ngeom) expected lowest figure of merit of each spectrum, estimated by the fit start-up */  \
    /* from the scatter of the measured data (1 in a simulation-only run) */                       \
    X(geo_params, first, float, 1, chimin, (x.ngeom))                                              \
    /* Fit switches of the experiment parameters. */                                               \
    /* (npargeo, ngeom) parameter slot k of the spectrum (its exp_par value) is fitted */          \
    X(geo_params, first, bool, 2, fit_par, (x.npargeo, x.ngeom))                                   \
    /* Function-form cross sections. */                                                            \
    /* (ngeom, 3, 3) the numbers of a function-form cross section (or sensitivity): three lines */ \
    /* (last index) of three numbers (middle index) as read from its file, the function's */       \
    /* parameters and their limits */                                                              \
    X(geo_params, first, float, 3, vals_sigma_function, (x.ngeom, 3, 3))                           \
    /* (ngeom, 3) step size of each of the 3 function parameters in the local grid search */       \
    X(geo_params, first, float, 2, v_sigma_function, (x.ngeom, 3))                                 \
    /* (ngeom) the cross section (sensitivity) of the spectrum is given as a 3-parameter */        \
    /* function */                                                                                 \
    X(geo_params, first, bool, 1, flag_function_data, (x.ngeom))                                   \
    /* Charge ties between spectra. */                                                             \
    /* (ngeom) ratio of the spectrum's charge x solid angle to that of the spectrum its charge */  \
    /* is tied to */                                                                               \
    X(geo_params, first, float, 1, spec_cha, (x.ngeom))

// geo_params: the fitted experiment parameters of each spectrum (slots named in exp_slot),
// their fit ranges and switches, and the figures of merit.
struct GeoParams {
    bool operator==(const GeoParams&) const = default;
    // The exponential background ndp_amp * 10^(ndp_slope * channel) of the sample's
    // neutron-depth-profiling spectrum (geometry_setup.ndp_iong).
    float ndp_amp = 0;
    float ndp_slope = 0;
    // The per-sample arrays, declared in the list above.
    VLK_GEO_PARAMS_ARRAYS(VLK_DECLARE_ARRAY)
};

}  // namespace vlk
