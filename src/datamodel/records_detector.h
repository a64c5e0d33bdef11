// Per-spectrum settings of the geometry file's keyword section: detector and foils,
// foil compositions, pile-up and electronics, double scattering and screening,
// energy spread, and the detector-response kernels.
#pragma once

#include <string>
#include <vector>

#include "datamodel/array_list.h"
#include "datamodel/table_generation.h"
#include "toolbox/farray.h"

namespace vlk {

// Steps of the table of a fitted beam energy's walk through the beam foil over its reach.
inline constexpr int kBeamFoilReachSteps = 1000;

// The per-sample arrays of detector_setup (see datamodel/sample_arrays.h).
#define VLK_DETECTOR_SETUP_ARRAYS(X)                                                               \
    /* (0:2*nchcompr_max+1, ngeom) detector efficiency on equal energy bins */                     \
    X(detector_setup, second, float, 2, effi, (Bounds{0, 2 * x.nchcompr_max + 1}, x.ngeom))        \
    /* Detector, absorber foil, dead layer, active layer and beam foil. */                         \
    /* (ngeom) detector solid angle, msr */                                                        \
    X(detector_setup, first, float, 1, omega, (x.ngeom))                                           \
    /* (ngeom) first coefficient of the foil energy grid */                                        \
    X(detector_setup, first, float, 1, afoil, (x.ngeom))                                           \
    /* (ngeom) second coefficient of the foil energy grid */                                       \
    X(detector_setup, first, float, 1, bfoil, (x.ngeom))                                           \
    /* (0:nfoil_energies, ngeom) energy lost in the absorber foil on the foil energy grid */       \
    X(detector_setup, first, float, 2, deltfoil, (Bounds{0, x.nfoil_energies}, x.ngeom))           \
    /* (ngeom) highest energy of the foil energy-loss table */                                     \
    X(detector_setup, first, float, 1, emaxfoil, (x.ngeom))                                        \
    /* (ngeom) lowest energy of the foil energy-loss table */                                      \
    X(detector_setup, first, float, 1, eminfoil, (x.ngeom))                                        \
    /* (ngeom, maxfoillay) thickness of each absorber-foil layer, 1e15 at/cm2 */                   \
    X(detector_setup, first, float, 2, thfoil, (x.ngeom, x.maxfoillay))                            \
    /* (ngeom, maxfoillay) thickness inhomogeneity (standard deviation) of each absorber-foil */   \
    /* layer, 1e15 at/cm2 */                                                                       \
    X(detector_setup, first, float, 2, inhfoil, (x.ngeom, x.maxfoillay))                           \
    /* (ngeom) thickness of the detector dead layer, 1e15 at/cm2 */                                \
    X(detector_setup, first, float, 1, thdead, (x.ngeom))                                          \
    /* (ngeom) thickness of the detector active layer, 1e15 at/cm2 */                              \
    X(detector_setup, first, float, 1, thick_active, (x.ngeom))                                    \
    /* (ngeom, maxfoillay) thickness of each beam-foil layer, 1e15 at/cm2 */                       \
    X(detector_setup, first, float, 2, thbeamfoil, (x.ngeom, x.maxfoillay))                        \
    /* (0:nfoil_energies, ngeom) straggling through the absorber foil with the Tschalar */         \
    /* correction, on the foil energy grid */                                                      \
    X(detector_setup, first, float, 2, tschalar_foil, (Bounds{0, x.nfoil_energies}, x.ngeom))      \
    /* (0:nfoil_energies, ngeom) straggling variance through the absorber foil on the foil */      \
    /* energy grid */                                                                              \
    X(detector_setup, first, float, 2, stragg2_foil, (Bounds{0, x.nfoil_energies}, x.ngeom))       \
    /* (ngeom) number of absorber-foil layers */                                                   \
    X(detector_setup, first, int, 1, nlayfoil, (x.ngeom))                                          \
    /* (ngeom, maxfoillay) number of elements of each absorber-foil layer */                       \
    X(detector_setup, first, int, 2, nelsfoil, (x.ngeom, x.maxfoillay))                            \
    /* (ngeom) number of elements of the dead layer */                                             \
    X(detector_setup, first, int, 1, nelsdead, (x.ngeom))                                          \
    /* (ngeom) number of beam-foil layers */                                                       \
    X(detector_setup, first, int, 1, nlaybeamfoil, (x.ngeom))                                      \
    /* (ngeom, maxfoillay) number of elements of each beam-foil layer */                           \
    X(detector_setup, first, int, 2, nelsbeamfoil, (x.ngeom, x.maxfoillay))                        \
    /* (ngeom) line of the geometry file that holds the "beamfoil" keyword; 0 without one */      \
    X(detector_setup, first, int, 1, beamfoil_line, (x.ngeom))                                     \
    /* (ngeom) lines of the geometry file that hold the "foil" and "dead" keywords; 0 without */  \
    X(detector_setup, first, int, 1, foil_line, (x.ngeom))                                         \
    X(detector_setup, first, int, 1, dead_line, (x.ngeom))                                         \
    /* (ngeom) position of the active-layer element (silicon) in the extended element list of */   \
    /* the stopping tables */                                                                      \
    X(detector_setup, first, int, 1, active2nelstot, (x.ngeom))                                    \
    /* (ngeom) beam energy after the beam foil, keV (the beam energy itself without a foil) */     \
    X(detector_setup, first, float, 1, e0_beamfoil, (x.ngeom))                                     \
    /* (ngeom, -1:1) the three energy-loss terms of the beam foil, second index -1, 0, 1 */        \
    X(detector_setup, first, float, 2, de_beamfoil, (x.ngeom, Bounds{-1, 1}))                      \
    /* (0:kBeamFoilReachSteps, ngeom) a fitted beam energy's walk through the beam foil, on */     \
    /* equal steps of the energy in front of it over the fit's limits: that energy, keV, the */    \
    /* energy behind the foil, and the variance of the beam's energy spread behind it, keV^2 */   \
    X(detector_setup, first, float, 2, beamfoil_front, (Bounds{0, kBeamFoilReachSteps}, x.ngeom))  \
    X(detector_setup, first, float, 2, beamfoil_behind, (Bounds{0, kBeamFoilReachSteps}, x.ngeom)) \
    X(detector_setup, first, float, 2, beamfoil_bes, (Bounds{0, kBeamFoilReachSteps}, x.ngeom))    \
    /* Detector-efficiency table scalars. */                                                       \
    /* (ngeom) lowest energy of the efficiency table */                                            \
    X(detector_setup, first, float, 1, effi_emin, (x.ngeom))                                       \
    /* (ngeom) energy step of the efficiency table */                                              \
    X(detector_setup, first, float, 1, effi_step, (x.ngeom))                                       \
    /* (ngeom) number of points of the efficiency table */                                         \
    X(detector_setup, first, int, 1, effi_npts, (x.ngeom))                                         \
    /* (ngeom) a detector efficiency is applied to the spectrum */                                 \
    X(detector_setup, first, bool, 1, effi_flag, (x.ngeom))                                        \
    /* Non-ionising energy loss in the active layer. */                                            \
    /* (ngeom) factor of the non-ionising energy loss in the detector's active layer; -1.0 */      \
    /* until the geometry settings give or compute it */                                           \
    X(detector_setup, first, float, 1, factornil, (x.ngeom))                                       \
    /* Switches of the detector and foils. */                                                      \
    /* (ngeom) an absorber foil lies in front of the detector */                                   \
    X(detector_setup, first, bool, 1, foil_on, (x.ngeom))                                          \
    /* (ngeom) a beam foil lies before the sample */                                               \
    X(detector_setup, first, bool, 1, beamfoil_on, (x.ngeom))                                      \
    /* (ngeom) the detector has a dead layer */                                                    \
    X(detector_setup, first, bool, 1, dead_on, (x.ngeom))                                          \
    /* (ngeom) the detector's active layer is given */                                             \
    X(detector_setup, first, bool, 1, active_on, (x.ngeom))                                        \
    /* (ngeom) the non-ionising energy loss in the active layer is taken into account */           \
    X(detector_setup, first, bool, 1, nil_on, (x.ngeom))                                           \
    /* Efficiency and calibration files. */                                                        \
    /* (ngeom) detector-efficiency file */                                                         \
    X(detector_setup, first, std::string, 1, effi_file, (x.ngeom))                                 \
    /* (ngeom) detector calibration file, used by the PIXE set-up */                               \
    X(detector_setup, first, std::string, 1, calib_file, (x.ngeom))

// detector_setup: detector, absorber foil, dead layer, active layer and beam foil of each
// spectrum.
struct DetectorSetup {
    bool operator==(const DetectorSetup&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_DETECTOR_SETUP_ARRAYS(VLK_DECLARE_ARRAY)
};

// The per-sample arrays of foil_tables (see datamodel/sample_arrays.h).
#define VLK_FOIL_TABLES_ARRAYS(X)                                                                  \
    /* Foil and dead-layer compositions. */                                                        \
    /* (92, ngeom, maxfoillay) atomic fraction of each element of each absorber-foil layer */      \
    X(foil_tables, first, float, 3, cpfoil, (92, x.ngeom, x.maxfoillay))                           \
    /* (92, ngeom, maxfoillay) mass (amu) of each absorber-foil element, looked up from its */     \
    /* name */                                                                                     \
    X(foil_tables, first, float, 3, mfoil, (92, x.ngeom, x.maxfoillay))                            \
    /* (92, ngeom, maxfoillay) atomic number of each absorber-foil element (-1 when its name */    \
    /* names no element) */                                                                        \
    X(foil_tables, first, int, 3, zfoil, (92, x.ngeom, x.maxfoillay))                              \
    /* (92, ngeom, maxfoillay) position of each absorber-foil element in the extended element */   \
    /* list of the stopping tables */                                                              \
    X(foil_tables, first, int, 3, foil2nelstot, (92, x.ngeom, x.maxfoillay))                       \
    /* (92, ngeom) atomic fraction of each dead-layer element */                                   \
    X(foil_tables, first, float, 2, cpdead, (92, x.ngeom))                                         \
    /* (92, ngeom) mass (amu) of each dead-layer element */                                        \
    X(foil_tables, first, float, 2, mdead, (92, x.ngeom))                                          \
    /* (92, ngeom) atomic number of each dead-layer element (-1 when its name names no element) */ \
    X(foil_tables, first, int, 2, zdead, (92, x.ngeom))                                            \
    /* (92, ngeom) position of each dead-layer element in the extended element list */             \
    X(foil_tables, first, int, 2, dead2nelstot, (92, x.ngeom))                                     \
    /* (92, ngeom, maxfoillay) atomic fraction of each element of each beam-foil layer */          \
    X(foil_tables, first, float, 3, cpbeamfoil, (92, x.ngeom, x.maxfoillay))                       \
    /* (92, ngeom, maxfoillay) atomic number of each beam-foil element */                          \
    X(foil_tables, first, int, 3, zbeamfoil, (92, x.ngeom, x.maxfoillay))                          \
    /* (92, ngeom, maxfoillay) position of each beam-foil element in the extended element list */  \
    X(foil_tables, first, int, 3, beamfoil2nelstot, (92, x.ngeom, x.maxfoillay))                   \
    /* Element names and symbols of the foils and the dead layer. */                               \
    /* (92, ngeom) chemical symbols of the absorber-foil elements, for the outside depth */        \
    /* programs */                                                                                 \
    X(foil_tables, first, std::string, 2, foil_symbol, (92, x.ngeom))                              \
    /* (92, ngeom, maxfoillay) element names of the absorber-foil layers, as written in the */     \
    /* geometry file */                                                                            \
    X(foil_tables, first, std::string, 3, foil_name, (92, x.ngeom, x.maxfoillay))                  \
    /* (92, ngeom, maxfoillay) element names of the beam-foil layers */                            \
    X(foil_tables, first, std::string, 3, beamfoil_name, (92, x.ngeom, x.maxfoillay))              \
    /* (92, ngeom) element names of the detector dead layer */                                     \
    X(foil_tables, first, std::string, 2, dead_name, (92, x.ngeom))

// foil_tables: compositions of the absorber foil, beam foil and dead layer, element slot
// (1..92) first.
struct FoilTables {
    bool operator==(const FoilTables&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_FOIL_TABLES_ARRAYS(VLK_DECLARE_ARRAY)
};

// The per-sample arrays of pileup_setup (see datamodel/sample_arrays.h).
#define VLK_PILEUP_SETUP_ARRAYS(X)                                                                 \
    /* Pile-up and acquisition settings of each spectrum. */                                       \
    /* (ngeom) amplifier shaping time, us; 0 = no pile-up correction */                            \
    X(pileup_setup, first, float, 1, pilupfct, (x.ngeom))                                          \
    /* (ngeom) real time of the measurement, s, as read from the data file */                      \
    X(pileup_setup, first, float, 1, realtime, (x.ngeom))                                          \
    /* (ngeom) live time of the measurement, s, as read from the data file */                      \
    X(pileup_setup, first, float, 1, livetime, (x.ngeom))                                          \
    /* (ngeom) ratio of live time to real time */                                                  \
    X(pileup_setup, first, float, 1, live_real, (x.ngeom))                                         \
    /* (ngeom) pile-up rejector time, us */                                                        \
    X(pileup_setup, first, float, 1, pur, (x.ngeom))                                               \
    /* (ngeom) pile-up rejector coefficient */                                                     \
    X(pileup_setup, first, float, 1, purco, (x.ngeom))                                             \
    /* (ngeom) ratio of the pulse peak time to the shaping time */                                 \
    X(pileup_setup, first, float, 1, TpTw, (x.ngeom))                                              \
    /* (ngeom) gamma parameter of the fast pile-up algorithm, 0 to 1 */                            \
    X(pileup_setup, first, float, 1, gamma_amsel, (x.ngeom))                                       \
    /* (ngeom) R parameter of the Molodtsov-Gurbich pulse model */                                 \
    X(pileup_setup, first, float, 1, r_molodtsov, (x.ngeom))                                       \
    /* (ngeom) baseline-restorer level, keV */                                                     \
    X(pileup_setup, first, float, 1, blr, (x.ngeom))                                               \
    /* (ngeom) lower-level discriminator channel used by the pile-up calculation */                \
    X(pileup_setup, first, int, 1, lld_ch, (x.ngeom))                                              \
    /* (ngeom) pile-up algorithm: 0 none, 1 and 2 fast algorithm, 3 Wielopolski-Gardner, 4 */      \
    /* Molodtsov-Gurbich */                                                                        \
    X(pileup_setup, first, int, 1, pileup_model, (x.ngeom))                                        \
    /* (ngeom) amplifier pulse shape of the pulse model: 1 CR-RC, 2 CR-2RC */                      \
    X(pileup_setup, first, int, 1, pulse_type, (x.ngeom))                                          \
    /* (ngeom) the pile-up rejector is on */                                                       \
    X(pileup_setup, first, bool, 1, pur_on, (x.ngeom))                                             \
    /* (ngeom) the first pulse of a bimodal signal is lost */                                      \
    X(pileup_setup, first, bool, 1, first_pulse_lost, (x.ngeom))                                   \
    /* (ngeom) true when blr is above 0 (set by the geometry reader); read by the pulse-pair */    \
    /* timing of the pile-up model */                                                              \
    X(pileup_setup, first, bool, 1, pileup_t1t2, (x.ngeom))                                        \
    /* Lower-level discriminator. */                                                               \
    /* (ngeom) the lower-level discriminator channel lld_ch is set */                              \
    X(pileup_setup, first, bool, 1, lld_set, (x.ngeom))                                            \
    /* (ngeom) the lower-level discriminator is given by the user and is not searched */           \
    X(pileup_setup, first, bool, 1, lld_fixed, (x.ngeom))                                          \
    /* Pile-up cache file. */                                                                      \
    /* (ngeom) name of the pile-up cache file of the spectrum */                                   \
    X(pileup_setup, first, std::string, 1, pileup_file, (x.ngeom))

// pileup_setup: pile-up and acquisition settings of each spectrum.
struct PileupSetup {
    bool operator==(const PileupSetup&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_PILEUP_SETUP_ARRAYS(VLK_DECLARE_ARRAY)
};

// Electron screening of the Rutherford cross section of a spectrum (screen_code), by the
// letter of the "scre" keyword.
enum class Screening : char {
    kUnset = 0,       // not chosen (the keyword section's defaults choose Andersen)
    kAndersen = 'a',  // Andersen's correction (the default)
    kLEcuyer = 'e',   // L'Ecuyer's correction
    kNone = 'n',      // no screening
};

// The per-sample arrays of ds_setup (see datamodel/sample_arrays.h).
#define VLK_DS_SETUP_ARRAYS(X)                                                                     \
    /* Double-scattering and screening settings. */                                                \
    /* (ngeom) cut-off scattering angle of double scattering, degrees */                           \
    X(ds_setup, first, float, 1, a_cutoff, (x.ngeom))                                              \
    /* (ngeom) cut-off path ratio of double scattering */                                          \
    X(ds_setup, first, float, 1, p_cutoff, (x.ngeom))                                              \
    /* (ngeom) coarseness of the double-scattering depth grid */                                   \
    X(ds_setup, first, float, 1, xdmin_ds, (x.ngeom))                                              \
    /* (ngeom) rejection threshold of the double-scattering calculation */                         \
    X(ds_setup, first, float, 1, ds_reject, (x.ngeom))                                             \
    /* (ngeom) final path-length cut-off, as a ratio to single scattering */                       \
    X(ds_setup, first, float, 1, ds_co, (x.ngeom))                                                 \
    /* (ngeom) scaling factor of the double-scattering spectrum */                                 \
    X(ds_setup, first, float, 1, ds_corr, (x.ngeom))                                               \
    /* (ngeom) name of the double-scattering spectrum file */                                      \
    X(ds_setup, first, std::string, 1, ds_file, (x.ngeom))                                         \
    /* (ngeom) double scattering is calculated for the spectrum (geometry keyword "ds") */         \
    X(ds_setup, first, bool, 1, ds_on, (x.ngeom))                                                  \
    /* (ngeom) double scattering is read from its file */                                          \
    X(ds_setup, first, bool, 1, ds_read_file, (x.ngeom))                                           \
    /* (ngeom) the line of the geometry file that names ds_file (0: none) */                       \
    X(ds_setup, first, int, 1, ds_file_line, (x.ngeom))                                            \
    /* (ngeom) a preset form of "ds" (full, fast, precise, normal): the calculation takes its */  \
    /* directions and coarseness from the angles of the state it computes */                      \
    X(ds_setup, first, bool, 1, ds_preset, (x.ngeom))                                              \
    /* (ngeom) accuracy option "precise" chosen instead of "normal" */                             \
    X(ds_setup, first, bool, 1, ds_precise, (x.ngeom))                                             \
    /* (ngeom) the scaling factor ds_corr is applied */                                            \
    X(ds_setup, first, bool, 1, ds_scaled, (x.ngeom))                                              \
    /* (ngeom) particle loss is computed */                                                        \
    X(ds_setup, first, bool, 1, ds_particle_loss, (x.ngeom))                                       \
    /* (ngeom) the final path-length cut-off ds_co is applied */                                   \
    X(ds_setup, first, bool, 1, ds_path_cutoff, (x.ngeom))                                         \
    /* (ngeom) multiple-scattering correction of double scattering in ultra-thin films */          \
    X(ds_setup, first, bool, 1, ds_ms_thin, (x.ngeom))                                             \
    /* (ngeom) screening switch of the double-scattering options */                                \
    X(ds_setup, first, bool, 1, ds_screening_off, (x.ngeom))                                       \
    /* (ngeom) option "nolow" given */                                                             \
    X(ds_setup, first, bool, 1, ds_nolow, (x.ngeom))                                               \
    /* (ngeom) take the double-scattering spectrum from ds_file when that file exists */           \
    X(ds_setup, first, bool, 1, ds_from_file, (x.ngeom))                                           \
    /* (ngeom) include recoils produced in the stopping foil of a recoil-detection geometry */     \
    X(ds_setup, first, bool, 1, ds_foil, (x.ngeom))                                                \
    /* (nels, 5000) per element and scattering direction, kinematic factor of the first */         \
    /* scattering event (work table of the double-scattering calculation) */                       \
    X(ds_setup, first, float, 2, recoi1, (x.nels, 5000))                                           \
    /* (nels, 5000) the same for the second scattering event */                                    \
    X(ds_setup, first, float, 2, recoi2, (x.nels, 5000))                                           \
    /* Screening option of the cross sections. */                                                  \
    /* (ngeom) screening option of the spectrum's cross sections */                                \
    X(ds_setup, first, Screening, 1, screen_code, (x.ngeom))

// ds_setup: double-scattering and screening settings of each spectrum.
struct DsSetup {
    bool operator==(const DsSetup&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_DS_SETUP_ARRAYS(VLK_DECLARE_ARRAY)
};

// The per-sample arrays of ds_tables (see datamodel/sample_arrays.h).
#define VLK_DS_TABLES_ARRAYS(X)                                                                    \
    /* What the double-scattering calculation settles and keeps for the next one. */               \
    /* (ngeom) number of scattering directions of the double-scattering grid: the keyword's, */    \
    /* then the grid's (at most its maximum) once it was made */                                   \
    X(ds_tables, first, int, 1, np, (x.ngeom))                                                     \
    /* (ngeom, 92) per spectrum and element slot, a code (-1, 0 or 1) for the element's part in */ \
    /* the double-scattering calculation: the keywords', or with option "nolow" made again */      \
    /* from the composition at every calculation */                                                \
    X(ds_tables, first, int, 2, calc_ds, (x.ngeom, 92))

// Where the counts of one spectrum's double-scattering background come from, as its last
// calculation found: for every slab of the calculation's first-event grid that holds the
// deeper event of some path's counts, the slab's bottom (1e15 at/cm2 from the surface,
// ascending; infinity for the last slab of a grid cut short), and on bands of detected
// energy the counts of that slab and of every deeper one: below[i * nbands + b] for slab i
// and band b (from 0, energies b band_width .. (b + 1) band_width keV, before the detector
// resolution), which spreads the counts of band b with a Gaussian of standard deviation
// sigma[b] keV (the band's own width taken in). `known` is false until a calculation of
// sample `isample` made it (a background read from the cache file, or a recoil spectrum
// with recoils from its stopping foil, leaves it false): the background may then come from
// any depth.
struct DsReach {
    bool operator==(const DsReach&) const = default;
    int isample = 0;
    bool known = false;
    std::vector<float> bottom;
    int nbands = 0;
    float band_width = 0.0f;
    std::vector<float> sigma, below;
};

// The double-scattering spectrum last computed (or loaded) for a spectrum of sample
// `isample`: its key (the state and settings it was computed for, as the cache file's), the
// scale it was multiplied by and its counts per channel. A renewal for the same key and
// scale takes these counts instead of computing them again.
struct DsKept {
    bool operator==(const DsKept&) const = default;
    int isample = 0;
    std::string key;
    float corr = 1.0f;
    std::vector<float> counts;
};

// ds_tables: the double-scattering state that a fit renews for its best state, with the
// generation of the background the calculation adds to each spectrum (spectrum_set.back).
struct DsTables {
    bool operator==(const DsTables&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_DS_TABLES_ARRAYS(VLK_DECLARE_ARRAY)
    // Renewed with the double-scattering background.
    TableGeneration generation;
    // Entry g: the depths the background of spectrum g comes from (empty until a
    // calculation of g).
    std::vector<DsReach> reach;
    // Entry g: the double-scattering spectrum in the background of spectrum g.
    std::vector<DsKept> kept;
};

// The energy spread a spectrum is convolved with (stragg_state).
enum class StragglingState : int {
    kNone = 0,        // no convolution (no FWHM convolution in the run, or a PIXE spectrum)
    kDetector = 1,    // the detector resolution alone (a straggling factor of 0)
    kStraggling = 2,  // detector resolution and straggling, computed or from files
    kProgram = 3,     // the spread of an outside depth program
};

// The straggling model of a spectrum (stragg_model).
enum class StragglingModel : int {
    kChuYang = 0,  // Chu's straggling with Yang's corrections (the default)
    kBohr = 1,     // Bohr's straggling
};

// The shape of the energy-spread distribution of a spectrum (stragg_shape).
enum class StragglingShape : int {
    kNone = 0,      // not chosen (the keyword pre-scan chooses Gaussian)
    kGaussian = 1,  // a Gaussian
    kGamma = 2,     // a gamma distribution
};

// The per-sample arrays of spread_setup (see datamodel/sample_arrays.h).
#define VLK_SPREAD_SETUP_ARRAYS(X)                                                                 \
    /* Angular-spread switches and factors. */                                                     \
    /* (ngeom) factor of the angular-spread effect on the cross section and the kinematic */       \
    /* factor */                                                                                   \
    X(spread_setup, first, float, 1, factor_x_as, (x.ngeom))                                       \
    /* (ngeom) factor of the angular-spread effect on the stopping power */                        \
    X(spread_setup, first, float, 1, factor_s_as, (x.ngeom))                                       \
    /* (ngeom) number of points of the angular-spread stopping-factor table */                     \
    X(spread_setup, first, int, 1, n_s_as, (x.ngeom))                                              \
    /* (ngeom) angular-spread effects are on (effect on the cross section) */                      \
    X(spread_setup, first, bool, 1, as_on, (x.ngeom))                                              \
    /* (ngeom) angular-spread effect on the kinematic factor is on */                              \
    X(spread_setup, first, bool, 1, as_kinem_on, (x.ngeom))                                        \
    /* (ngeom) angular-spread effect on the stopping power is on */                                \
    X(spread_setup, first, bool, 1, as_stop_on, (x.ngeom))                                         \
    /* Energy-spread settings of each spectrum. */                                                 \
    /* (ngeom) scaling factor of the straggling */                                                 \
    X(spread_setup, first, float, 1, f_strag, (x.ngeom))                                           \
    /* (ngeom) beam energy spread; the straggling calculation turns it into a variance */          \
    X(spread_setup, first, float, 1, bes, (x.ngeom))                                               \
    /* (ngeom) half width, in channels, of the Gaussian detector resolution cut at 1 % of its */   \
    /* peak, set by INIT from the detector FWHM and the gain; read by the depth convolutions */    \
    X(spread_setup, first, int, 1, res_halfwidth, (x.ngeom))                                       \
    /* (ngeom) the energy spread the spectrum is convolved with */                                 \
    X(spread_setup, first, StragglingState, 1, stragg_state, (x.ngeom))                            \
    /* (ngeom) straggling model */                                                                 \
    X(spread_setup, first, StragglingModel, 1, stragg_model, (x.ngeom))                            \
    /* (ngeom) shape of the straggling distribution */                                             \
    X(spread_setup, first, StragglingShape, 1, stragg_shape, (x.ngeom))                            \
    /* (ngeom) the low-energy correction is applied */                                             \
    X(spread_setup, first, bool, 1, flag_lowe, (x.ngeom))                                          \
    /* (ngeom) the straggling calculation uses the third moment; nothing sets it, so it stays */   \
    /* false */                                                                                    \
    X(spread_setup, first, bool, 1, flag_third_moment, (x.ngeom))                                  \
    /* (nels, 6, ngeom) per element, isotope (1 to 6) and spectrum: the angular-spread factor */   \
    /* of the isotope's cross section has been computed */                                         \
    X(spread_setup, first, bool, 3, f_d_ascatt, (x.nels, 6, x.ngeom))                              \
    /* Settings for the outside depth programs. */                                                 \
    /* (ngeom) inhomogeneity of the absorber foil */                                               \
    X(spread_setup, first, float, 1, md_inh, (x.ngeom))                                            \
    /* (ngeom) temperature */                                                                      \
    X(spread_setup, first, float, 1, md_t, (x.ngeom))                                              \
    /* (ngeom) threshold energy */                                                                 \
    X(spread_setup, first, float, 1, md_thr, (x.ngeom))                                            \
    /* (ngeom) Q value of the reaction */                                                          \
    X(spread_setup, first, float, 1, md_q, (x.ngeom))                                              \
    /* (ngeom) width of the beam spot */                                                           \
    X(spread_setup, first, float, 1, md_bwidth, (x.ngeom))                                         \
    /* (ngeom) length of the beam spot */                                                          \
    X(spread_setup, first, float, 1, md_blen, (x.ngeom))                                           \
    /* (ngeom) width of the detector slit */                                                       \
    X(spread_setup, first, float, 1, md_slwidth, (x.ngeom))                                        \
    /* (ngeom) length of the detector slit */                                                      \
    X(spread_setup, first, float, 1, md_sllen, (x.ngeom))                                          \
    /* (ngeom) distance from the detector to the sample, mm */                                     \
    X(spread_setup, first, float, 1, md_d_s, (x.ngeom))                                            \
    /* (ngeom) beam energy spread, FWHM, read from the geometry settings; also passed to the */    \
    /* depth programs */                                                                           \
    X(spread_setup, first, float, 1, md_bes, (x.ngeom))                                            \
    /* (ngeom) beam angular spread, FWHM */                                                        \
    X(spread_setup, first, float, 1, md_as, (x.ngeom))                                             \
    /* (ngeom) the value that the programs' parameter file calls rag */                            \
    X(spread_setup, first, float, 1, md_rag, (x.ngeom))                                            \
    /* (ngeom) the value that the programs' parameter file calls raa */                            \
    X(spread_setup, first, float, 1, md_raa, (x.ngeom))                                            \
    /* (ngeom) abundance of the target isotope */                                                  \
    X(spread_setup, first, float, 1, md_abundance, (x.ngeom))                                      \
    /* (ngeom) the angle that the parameter file calls f0 */                                       \
    X(spread_setup, first, float, 1, md_f0, (x.ngeom))                                             \
    /* (ngeom) scattering angle */                                                                 \
    X(spread_setup, first, float, 1, md_theta, (x.ngeom))                                          \
    /* (ngeom) incidence angle */                                                                  \
    X(spread_setup, first, float, 1, md_alpha, (x.ngeom))                                          \
    /* (ngeom) beam energy */                                                                      \
    X(spread_setup, first, float, 1, md_e0, (x.ngeom))                                             \
    /* (ngeom) maximum depth */                                                                    \
    X(spread_setup, first, float, 1, md_depthmax, (x.ngeom))                                       \
    /* (ngeom) atomic number of the beam ion (the parameter file's z1) */                          \
    X(spread_setup, first, int, 1, md_int4, (x.ngeom))                                             \
    /* (ngeom) mass number of the beam ion (m1) */                                                 \
    X(spread_setup, first, int, 1, md_int3, (x.ngeom))                                             \
    /* (ngeom) atomic number of the detected particle (z2) */                                      \
    X(spread_setup, first, int, 1, md_int2, (x.ngeom))                                             \
    /* (ngeom) mass number of the detected particle (m2) */                                        \
    X(spread_setup, first, int, 1, md_int1, (x.ngeom))                                             \
    /* (ngeom) the last value of the parameter file's Q-value line, which the file calls nlt */    \
    X(spread_setup, first, int, 1, md_int5, (x.ngeom))                                             \
    /* (ngeom) energy set by the exit-energy calculation and passed to the depth programs */       \
    X(spread_setup, first, float, 1, e_low_edout, (x.ngeom))                                       \
    /* (ngeom) accuracy parameter passed to the depth programs */                                  \
    X(spread_setup, first, float, 1, dperror, (x.ngeom))                                           \
    /* (nels) work vector: rounded masses of the distinct elements of a layer, for the */          \
    /* parameter file */                                                                           \
    X(spread_setup, first, float, 1, md_mass, (x.nels))                                            \
    /* (nels) work vector: summed abundance of each distinct element of a layer */                 \
    X(spread_setup, first, float, 1, md_abund, (x.nels))                                           \
    /* Tschalar effect. */                                                                         \
    /* (ngeom) the Tschalar effect is applied */                                                   \
    X(spread_setup, second, bool, 1, tschalar_on, (x.ngeom))                                       \
    /* Outside depth programs: switches. */                                                        \
    /* (ngeom) a depth-program correction is given in the geometry settings; no routine reads */   \
    /* it */                                                                                       \
    X(spread_setup, first, bool, 1, depth_corr_on, (x.ngeom))                                      \
    /* (ngeom) an outside depth program gives the energy spread of the spectrum */                 \
    X(spread_setup, first, bool, 1, depth_prog_on, (x.ngeom))                                      \
    /* (ngeom) the outside depth program of the spectrum is the one that MDEPTH runs */            \
    X(spread_setup, first, bool, 1, mdepth_on, (x.ngeom))                                          \
    /* Outside depth programs: one-character codes. */                                             \
    /* (ngeom) shape of the beam spot for the outside depth programs (rectangular or circular) */  \
    X(spread_setup, first, std::string, 1, md_beam_shape, (x.ngeom))                               \
    /* (ngeom) shape of the detector slit for those programs */                                    \
    X(spread_setup, first, std::string, 1, md_slit_shape, (x.ngeom))                               \
    /* (ngeom) code of the detector position (scattering geometry) in those programs' parameter */ \
    /* file */                                                                                     \
    X(spread_setup, first, std::string, 1, md_code, (x.ngeom))                                     \
    /* (ngeom) straggling model of those programs (Chu or Bohr) */                                 \
    X(spread_setup, first, std::string, 1, md_stragg_kind, (x.ngeom))

// spread_setup: straggling, angular spread and the outside depth programs of each spectrum.
struct SpreadSetup {
    bool operator==(const SpreadSetup&) const = default;
    // Some spectrum of the sample has a depth-program correction ("wdep", "mdep", "dept").
    bool depth_corr_any = false;

    // The per-sample arrays, declared in the list above.
    VLK_SPREAD_SETUP_ARRAYS(VLK_DECLARE_ARRAY)






    // Outside depth programs: values for the whole run (those of the last settings file read).
    // Folder of the programs, as the settings file gives it (recorded only: whoever runs a
    // program from it checks it first).
    std::string depth_prog_dir;
    // Number of layers written for the programs.
    int md_nlayers = 0;
};

// The per-sample arrays of response_tables (see datamodel/sample_arrays.h).
#define VLK_RESPONSE_TABLES_ARRAYS(X)                                                              \
    /* Detector-response tables and convolution work. */                                           \
    /* (-nchcompr_max:nchcompr_max) kernel work vector of the depth and resolution convolutions */ \
    X(response_tables, second, float, 1, values, (Bounds{-x.nchcompr_max, x.nchcompr_max}))        \
    /* (0:2*nchcompr_max, ngeom) kernel of the gamma-shaped depth convolution */                   \
    X(response_tables, second, float, 2, dsigmad_gamma, (Bounds{0, 2 * x.nchcompr_max}, x.ngeom))  \
    /* (0:4*nchcompr_max+1) convolution work vector */                                             \
    X(response_tables, second, float, 1, aux_rj, (Bounds{0, 4 * x.nchcompr_max + 1}))

// response_tables: the resolution kernels and the convolution work of one evaluation.
struct ResponseTables {
    bool operator==(const ResponseTables&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_RESPONSE_TABLES_ARRAYS(VLK_DECLARE_ARRAY)
};

}  // namespace vlk
