// Spectra and the depth grid: measured, background and simulated spectra, partial
// spectra, channel work vectors, the slabs of the current spectrum, the figure-of-merit
// targets, smoothing work and the general work vectors.
#pragma once

#include <vector>

#include "datamodel/array_list.h"
#include "datamodel/records_pixe.h"
#include "toolbox/farray.h"

namespace vlk {

// The per-sample arrays of spectrum_set (see datamodel/sample_arrays.h).
#define VLK_SPECTRUM_SET_ARRAYS(X)                                                                 \
    /* Channel spectra. */                                                                         \
    /* (ngeom) figure of merit of each spectrum in the current state (the objective function */    \
    /* sums them) */                                                                               \
    X(spectrum_set, first, float, 1, chig, (x.ngeom))                                              \
    /* (ngeom, nels) simulated X-ray line yields of the element in the spectrum */                 \
    X(spectrum_set, first, LineRecord, 2, PIXEFIT, (x.ngeom, x.nels))                              \
    /* (ngeom, nels) PIXEFIT summed over the thickness points of gamma-distributed layers */       \
    X(spectrum_set, first, LineRecord, 2, PIXEFIT_tot, (x.ngeom, x.nels))                          \
    /* (nchcompr_max, ngeom) background spectrum without the double-scattering part */             \
    X(spectrum_set, second, float, 2, back_ds, (x.nchcompr_max, x.ngeom))                          \
    /* (nchcompr_max, ngeom) measured spectrum after channel compression, counts */                \
    X(spectrum_set, second, float, 2, data, (x.nchcompr_max, x.ngeom))                             \
    /* (nchcompr_max, ngeom) simulated spectrum, counts */                                         \
    X(spectrum_set, second, float, 2, totspc, (x.nchcompr_max, x.ngeom))                           \
    /* (nchcompr_max, ngeom) sum of totspc over the thickness points of gamma-distributed */       \
    /* layers */                                                                                   \
    X(spectrum_set, second, float, 2, totspc_tot, (x.nchcompr_max, x.ngeom))                       \
    /* (nch_original, ngeom) measured spectrum as read, before compression */                      \
    X(spectrum_set, second, float, 2, dataorig, (x.nch_original, x.ngeom))                         \
    /* (nchcompr_max, ngeom) per-channel flag of depth-profile data read in the logarithmic */     \
    /* layout: the simulated signal has no logarithm (set by the reader for the measured */        \
    /* zeros, then by every simulation for its own) */                                             \
    X(spectrum_set, second, bool, 2, sims_log_underflow_flag, (x.nchcompr_max, x.ngeom))           \
    /* (nchcompr_max, ngeom) the measured value of such a channel was 0 and has no logarithm; */   \
    /* set by the reader only */                                                                   \
    X(spectrum_set, second, bool, 2, sims_data_no_log, (x.nchcompr_max, x.ngeom))                  \
    /* (nchcompr_max, ngeom) background spectrum with the double-scattering spectrum added; the */ \
    /* synthesis starts from it */                                                                 \
    X(spectrum_set, second, float, 2, back, (x.nchcompr_max, x.ngeom))                             \
    /* (nchcompr_max, ngeom) the pile-up spectrum held in back: back less it is the pile-up- */    \
    /* free background, so a new pile-up replaces the old one instead of adding to it */           \
    X(spectrum_set, second, float, 2, back_pileup, (x.nchcompr_max, x.ngeom))                      \
    /* Latent-variable spectrum (allocated only while the latent-variable model is used for the */ \
    /* sample). */                                                                                 \
    /* (nchcompr_max, ngeom) latent-variable spectrum */                                           \
    X(spectrum_set, latent, float, 2, y_lat, (x.nchcompr_max, x.ngeom))

// spectrum_set: measured, background and simulated spectra, per channel and spectrum.
struct SpectrumSet {
    bool operator==(const SpectrumSet&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_SPECTRUM_SET_ARRAYS(VLK_DECLARE_ARRAY)

    // Channel compression factor of the spectrum compressed last by the spectrum reader.
    int icmprfct = 0;
};

// The per-sample arrays of partial_spectra (see datamodel/sample_arrays.h).
#define VLK_PARTIAL_SPECTRA_ARRAYS(X)                                                              \
    /* Partial spectra. */                                                                         \
    /* (max(nels, 3), nchcompr_max, ngeom) simulated partial spectrum of each element */           \
    X(partial_spectra, second, float, 3, partial,                                                  \
      (std::max<std::int64_t>(x.nels, 3), x.nchcompr_max, x.ngeom))                                \
    /* (max(nels, 3), nchcompr_max, ngeom) sum of partial over the thickness points of gamma- */   \
    /* distributed layers */                                                                       \
    X(partial_spectra, second, float, 3, partial_tot,                                              \
      (std::max<std::int64_t>(x.nels, 3), x.nchcompr_max, x.ngeom))                                \
    /* Layer-resolved partial spectra of the latent-variable model (allocated only while the */    \
    /* latent-variable model is used for the sample). */                                           \
    /* (ngeom, nels, maxlay, nchcompr_max) partial spectrum of each element in each layer */       \
    X(partial_spectra, latent, float, 4, b_ijk, (x.ngeom, x.nels, x.maxlay, x.nchcompr_max))       \
    /* (ngeom, nels, maxlay, nchcompr_max) sum of b_ijk over the thickness points of gamma- */     \
    /* distributed layers */                                                                       \
    X(partial_spectra, latent, float, 4, b_ijk_tot, (x.ngeom, x.nels, x.maxlay, x.nchcompr_max))   \
    /* (ngeom, nels, maxlay, 4) channel limits reached by each layer's partial spectrum */         \
    X(partial_spectra, latent, int, 4, b_ijk_lim, (x.ngeom, x.nels, x.maxlay, 4))                  \
    /* (ngeom, nels, maxlay, 4) b_ijk_lim kept over the gamma-thickness points */                  \
    X(partial_spectra, latent, int, 4, b_ijk_tot_lim, (x.ngeom, x.nels, x.maxlay, 4))              \
    /* (ngeom, nels, maxlay) the partial spectrum of this element in this layer takes part in */   \
    /* the latent model */                                                                         \
    X(partial_spectra, latent, bool, 3, layer_el_latent, (x.ngeom, x.nels, x.maxlay))

// partial_spectra: simulated partial spectra per element, and per element and layer.
struct PartialSpectra {
    bool operator==(const PartialSpectra&) const = default;
    // The layer partial spectra are walked along channels: channels are kept contiguous.
    PartialSpectra() { b_ijk.set_storage_order(StorageOrder::last_fastest); }

    // The per-sample arrays, declared in the list above.
    VLK_PARTIAL_SPECTRA_ARRAYS(VLK_DECLARE_ARRAY)
};

// The per-sample arrays of channel_work (see datamodel/sample_arrays.h).
#define VLK_CHANNEL_WORK_ARRAYS(X)                                                                 \
    /* Channel work and pile-up spectra of the current spectrum. */                                \
    /* (nchcompr_max) spectrum of the current element or isotope during synthesis; also the */     \
    /* double-scattering result */                                                                 \
    X(channel_work, second, float, 1, counts, (x.nchcompr_max))                                    \
    /* (nchcompr_max) pile-up spectrum */                                                          \
    X(channel_work, second, float, 1, pup, (x.nchcompr_max))                                       \
    /* (nchcompr_max) counts gained by each channel through pile-up */                             \
    X(channel_work, second, float, 1, pupgains, (x.nchcompr_max))                                  \
    /* (nchcompr_max) counts lost by each channel through pile-up */                               \
    X(channel_work, second, float, 1, puplosses, (x.nchcompr_max))

// channel_work: channel vectors of the current spectrum during synthesis and pile-up.
struct ChannelWork {
    bool operator==(const ChannelWork&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_CHANNEL_WORK_ARRAYS(VLK_DECLARE_ARRAY)
};

// The per-sample arrays of depth_slab (see datamodel/sample_arrays.h).
#define VLK_DEPTH_SLAB_ARRAYS(X)                                                                   \
    /* (nels, inlays+1, ngeom) resonance-averaged cross-section ratio of each element at each */   \
    /* depth point */                                                                              \
    X(depth_slab, second, float, 3, res_nonrutcs, (x.nels, x.inlays + 1, x.ngeom))                 \
    /* (ngeom, nels) last depth point reached by each element in each spectrum */                  \
    X(depth_slab, second, int, 2, last_point, (x.ngeom, x.nels))                                   \
    /* (ngeom) total areal density of the depth grid in use, 1e15 at/cm2 */                        \
    X(depth_slab, first, float, 1, grid_total_depth, (x.ngeom))                                    \
    /* (nmols, maxlay) molecule concentrations of the layers with the inclusions' share, as */     \
    /* the simulation uses them (read in place of atconc while inclusion_shares_on) */             \
    X(depth_slab, second, float, 2, layer_atconc, (x.nmols, x.maxlay))                             \
    /* (nels, maxlay) atomic fraction of each element in each layer as the simulation uses */      \
    /* it: made from the model's molecule concentrations (MOLLAYERM), never part of the model */    \
    X(depth_slab, first, float, 2, amnt, (x.nels, x.maxlay))                                       \
    /* Formula mode: what the last grid made of each layer (written by LAYERM, read by the */      \
    /* result writer). (maxlay) the layer holds slabs subdivided in formula mode */                \
    X(depth_slab, first, bool, 1, formula_layer, (x.maxlay))                                       \
    /* (maxlay, 2) first and last slab of each layer in formula mode */                            \
    X(depth_slab, second, int, 2, roi_reallayer_formula, (x.maxlay, 2))                            \
    /* (ngeom, nels, inlays+1) fraction of the particles above zero energy at each depth point */  \
    /* of the low-energy paths, per element, as the last synthesis of the spectrum left it */      \
    X(depth_slab, second, float, 3, lowe_fluence, (x.ngeom, x.nels, x.inlays + 1))                 \
    /* The spread tables the low-energy pass rebuilt in the last synthesis of each spectrum */      \
    /* (allocated by the pass on its first use in a sample; the synthesis reads them in place */   \
    /* of the set-up's, see depth/spread_rows.h). (ngeom, nels, 3) per element: 1 when its */       \
    /* spread rows are held, 1 when its beam rows are held, the number of rows (depth_npts) */     \
    X(depth_slab, reader, int, 3, lowe_rows, (x.ngeom, x.nels, 3))                                 \
    /* (ngeom, nels, 4, inlays+1) the element's spread table from the low-energy variances, */      \
    /* with the model's detector resolution (the layout of derived_tables.spread) */               \
    X(depth_slab, reader, float, 4, lowe_spread, (x.ngeom, x.nels, 4, x.inlays + 1))               \
    /* (ngeom, nels, 2, inlays+1) the beam's spread at the grid points, standard deviation and */  \
    /* variance (the layout of depth_tables.de_depth) */                                           \
    X(depth_slab, reader, float, 4, lowe_beam, (x.ngeom, x.nels, 2, x.inlays + 1))                 \
    /* Depth grid of the current spectrum. */                                                      \
    /* (inlays+1) atoms of the current isotope in each slab */                                     \
    X(depth_slab, second, float, 1, slab_atoms, (x.inlays + 1))                                    \
    /* (inlays+1, nels) detected energy from each slab, per element */                             \
    X(depth_slab, second, float, 2, eout_el, (x.inlays + 1, x.nels))                               \
    /* (inlays+1) detected energy from each slab for the current isotope */                        \
    X(depth_slab, second, float, 1, eout_iso, (x.inlays + 1))                                      \
    /* (inlays+1) beam energy at each slab, keV */                                                 \
    X(depth_slab, second, float, 1, EIN, (x.inlays + 1))                                           \
    /* (inlays+1, 92) concentration of each element, by atomic number 1 to 92, in each slab */     \
    X(depth_slab, second, float, 2, slab_conc, (x.inlays + 1, 92))                                 \
    /* (inlays+1) slab_atoms summed from the surface */                                            \
    X(depth_slab, second, float, 1, cum_atoms, (x.inlays + 1))                                     \
    /* (inlays+1) areal density of each slab, 1e15 at/cm2 */                                       \
    X(depth_slab, second, float, 1, slab_thick, (x.inlays + 1))                                    \
    /* (inlays+1, nelstot_final+nmols) per-slab beam-energy value of each element or molecule, */  \
    /* written by the straggling calculation */                                                    \
    X(depth_slab, second, float, 2, ein_el, (x.inlays + 1, x.nelstot_final + x.nmols))             \
    /* (inlays+1) layer to which each slab belongs (0 = none) */                                   \
    X(depth_slab, second, int, 1, slab_layer, (x.inlays + 1))                                      \
    /* (inlays+1) number of sub-slabs of each slab in formula mode (3 to 20) */                    \
    X(depth_slab, second, int, 1, nlays_formula, (x.inlays + 1))                                   \
    /* Work tables of the exit-energy and low-energy calculations. */                              \
    /* (inlays+1) per-slab work table of the exit-energy calculation */                            \
    X(depth_slab, second, float, 1, x_depth, (x.inlays + 1))                                       \
    /* (inlays+1) second per-slab work table of the exit-energy calculation */                     \
    X(depth_slab, second, float, 1, y_depth, (x.inlays + 1))                                       \
    /* (inlays+1) per-slab work table of the exit-energy calculation */                            \
    X(depth_slab, second, float, 1, tz, (x.inlays + 1))                                            \
    /* (inlays+1) per-slab work table of the exit-energy calculation */                            \
    X(depth_slab, second, float, 1, tz_tot, (x.inlays + 1))                                        \
    /* (nels, inlays+1) low-energy straggling per element and slab */                              \
    X(depth_slab, second, float, 2, lowe_strag, (x.nels, x.inlays + 1))                            \
    /* (inlays+1) per-slab work table of the low-energy correction */                              \
    X(depth_slab, second, float, 1, ein_lowe, (x.inlays + 1))                                      \
    /* (nels, inlays+1) per-slab and per-element work table of the low-energy correction */        \
    X(depth_slab, second, float, 2, eout_lowe, (x.nels, x.inlays + 1))                             \
    /* Resonance-profiling work tables (allocated only for samples with resonance-profiling or */  \
    /* depth-profile spectra). */                                                                  \
    /* (inlays+1) per-slab work table of the resonance-profiling yield */                          \
    X(depth_slab, nrp, float, 1, flux_nrp, (x.inlays + 1))                                         \
    /* (inlays+1) per-slab work table of the resonance-profiling yield */                          \
    X(depth_slab, nrp, float, 1, sigma_nrp_s, (x.inlays + 1))                                      \
    /* (inlays+1) per-slab work table of the resonance-profiling yield */                          \
    X(depth_slab, nrp, float, 1, ntot_nrp, (x.inlays + 1))                                         \
    /* Roughness energy variances. */                                                              \
    /* (inlays+1, nels) roughness variance of the detected energy per point and element, keV^2 */ \
    X(depth_slab, second, float, 2, rough2, (x.inlays + 1, x.nels))                                \
    /* (inlays+1) roughness variance of the beam energy per point, keV^2 */                       \
    X(depth_slab, second, float, 1, de_rough2, (x.inlays + 1))                                     \
    /* Rows of the energy-spread tables of the spectrum being synthesised with its roughness */    \
    /* and inclusions (the tables themselves keep the straggling alone). */                        \
    /* (inlays+1, nels) roughness variance of the detected energy per table row, keV^2 */          \
    X(depth_slab, second, float, 2, rough_row2, (x.inlays + 1, x.nels))                            \
    /* (inlays+1, nels) FWHM of the detected energy with roughness per table row, keV */          \
    X(depth_slab, second, float, 2, rough_fwhm, (x.inlays + 1, x.nels))                            \
    /* (inlays+1, nels) beam-energy standard deviation with roughness per table row, keV */       \
    X(depth_slab, second, float, 2, rough_beam_sigma, (x.inlays + 1, x.nels))                      \
    /* (nels) the element's rows above are those of spectrum rough_spectrum */                     \
    X(depth_slab, second, bool, 1, rough_rows_on, (x.nels))

// depth_slab: the internal depth grid of the current spectrum, index = slab 1..inlays+1.
struct DepthSlab {
    bool operator==(const DepthSlab&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_DEPTH_SLAB_ARRAYS(VLK_DECLARE_ARRAY)
    int nslab = 0;         // last grid entry in use
    int nlay_grid = 0;     // sample layers covered by the grid
    // The energies have shortened the grid since it was built: it ends where the beam or
    // the detected particles fall below the spectrum's lowest energy, not with the layers.
    bool ended_by_energy = false;
    // A recoil or reaction grid ends with the deepest layer holding its element, and a layer
    // lies below it: the grid holds every slab down to that layer's bottom (no cap cut it).
    bool ended_with_element = false;
    float slab_step = 0;   // slab step of the last grid, 1e15 at/cm2 normal to the surface
    // The depth (1e15 at/cm2) the last grid had to reach where its slabs at the step would
    // run out above the bottom of the layers it covers (0: they would not, or the spectrum's
    // grid is not stretched), and the factor by which each layer's step grew so that it
    // reaches it (layer_stretch[L], 1 for a layer that keeps its step; grows only).
    float needed_depth = 0;
    bool stretched = false;
    std::vector<float> layer_stretch;
    std::vector<float> layer_need;  // the planning's slabs per layer at the step (grows only)
    // The probed depth of the last grid before its windows' reach was taken into it, and
    // whether that reach decides it (the roughness pass widens the reach and takes it anew).
    float reach_bound = 0;
    bool reach_open = false;
    // The synthesis span is set with the widths of the roughness rows held (made in this
    // pass, by the roughness driver).
    bool span_roughness = false;
    int rough_spectrum = 0;  // spectrum whose rough rows are held (0: none)
    bool inclusion_shares_on = false;  // layer_atconc holds the layers' concentrations
    // The channels the synthesis of the grid's spectrum computes (its fitting windows
    // widened by the reach of the spread kernels at their ends), the lowest detected energy
    // its grid goes down to (emin_geo lowered with the span), and its lowest channel's lower
    // edge (emin_fix lowered likewise).
    int span_spectrum = 0;  // the spectrum they were set for (0: none)
    int span_lo = 1;
    int span_hi = 0;
    float grid_floor = 0;
    float span_emin = 0;
};

// The per-sample arrays of fit_target (see datamodel/sample_arrays.h).
#define VLK_FIT_TARGET_ARRAYS(X)                                                                   \
    /* Figure-of-merit targets, per channel and spectrum. */                                       \
    /* (nchcompr_max, ngeom) counts that the simulation is compared with (the data, or fake */     \
    /* data with Poisson noise) */                                                                 \
    X(fit_target, second, float, 2, mcmcdata, (x.nchcompr_max, x.ngeom))                           \
    /* (nchcompr_max, ngeom) variance of each channel, the denominator of the squared residual */  \
    X(fit_target, second, float, 2, mcmcvar, (x.nchcompr_max, x.ngeom))                            \
    /* (nchcompr_max, ngeom) latent-variable difference table, allocated only while the latent- */ \
    /* variable model is used */                                                                   \
    X(fit_target, latent, float, 2, latent_diff, (x.nchcompr_max, x.ngeom))

// fit_target: the values and variances against which the figure of merit is computed.
struct FitTarget {
    bool operator==(const FitTarget&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_FIT_TARGET_ARRAYS(VLK_DECLARE_ARRAY)
};

// The per-sample arrays of smoothing_work (see datamodel/sample_arrays.h).
#define VLK_SMOOTHING_WORK_ARRAYS(X)                                                               \
    /* Smoothing work of the current spectrum. */                                                  \
    /* (0:nchcompr_max-1) smoothing weights */                                                     \
    X(smoothing_work, second, float, 1, daxx, (Bounds{0, x.nchcompr_max - 1}))                     \
    /* (0:nchcompr_max-1) smoothed spectrum */                                                     \
    X(smoothing_work, second, float, 1, sdata, (Bounds{0, x.nchcompr_max - 1}))                    \
    /* (0:nchcompr_max-1) first coefficient of the smoothing spline */                             \
    X(smoothing_work, second, float, 1, aspline, (Bounds{0, x.nchcompr_max - 1}))                  \
    /* (0:nchcompr_max-1) second coefficient of the smoothing spline */                            \
    X(smoothing_work, second, float, 1, bspline, (Bounds{0, x.nchcompr_max - 1}))                  \
    /* (0:nchcompr_max-1) third coefficient of the smoothing spline */                             \
    X(smoothing_work, second, float, 1, cspline, (Bounds{0, x.nchcompr_max - 1}))                  \
    /* (0:nchcompr_max-1) fourth coefficient of the smoothing spline */                            \
    X(smoothing_work, second, float, 1, dspline, (Bounds{0, x.nchcompr_max - 1}))

// smoothing_work: smoothing of the current spectrum, per channel from 0.
struct SmoothingWork {
    bool operator==(const SmoothingWork&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_SMOOTHING_WORK_ARRAYS(VLK_DECLARE_ARRAY)
    // Left and right widths of the last Gaussian peak fit, carried to the next fit (also
    // from one spectrum to the next); 0 at start.
    float gauss_sig_left = 0;
    float gauss_sig_right = 0;
};

// The per-sample arrays of scratch_buffers (see datamodel/sample_arrays.h).
#define VLK_SCRATCH_BUFFERS_ARRAYS(X)                                                              \
    /* Spectrum synthesis of a backscattering or recoil spectrum (SPCTRM). */                      \
    /* (n) the spectrum of the current element, summed over its isotopes */                        \
    X(scratch_buffers, second, float, 1, element_sum, (x.scratch))                                 \
    /* (n) sigma (channels) of the widest depth kernel of the deposits into each channel, */      \
    /* for the low-energy shift (channels of window 1 and above; 0 where none was made) */         \
    X(scratch_buffers, second, float, 1, shift_sigma, (x.scratch))                                 \
    /* Detector-resolution convolution (CONVFWHM). */                                              \
    /* (n) the channels being folded, as they were before the fold */                              \
    X(scratch_buffers, second, float, 1, fold_copy, (x.scratch))                                   \
    /* Depth profiles from the measured spectrum. */                                               \
    /* (n) measured counts that the simulation gives to the current element alone */               \
    X(scratch_buffers, second, float, 1, element_counts, (x.scratch))                              \
    /* Start values of the exponential background (GUESS_NDPEXP). */                               \
    /* (n) the first fitted curve, per channel */                                                  \
    X(scratch_buffers, second, float, 1, ndp_curve, (x.scratch))                                   \
    /* (n) channels of the points a line is fitted through */                                      \
    X(scratch_buffers, second, float, 1, ndp_line_x, (x.scratch))                                  \
    /* (n) log10 of the counts at those points */                                                  \
    X(scratch_buffers, second, float, 1, ndp_line_y, (x.scratch))                                  \
    /* Pile-up of a pure simulation (PARSPEC). */                                                  \
    /* (n) the measured spectrum, kept while the pile-up is taken from the simulated one */        \
    X(scratch_buffers, second, float, 1, measured_kept, (x.scratch))                               \
    /* Pile-up (XPILEUP and its models). */                                                        \
    /* (n) the full-scale measured spectrum while the pile-up works on a reduced one */            \
    X(scratch_buffers, second, float, 1, pileup_full_data, (x.scratch))                            \
    /* (2n) energy of each channel of the (possibly reduced) spectrum, keV */                      \
    X(scratch_buffers, second, float, 1, pileup_energy, (2 * x.scratch))                           \
    /* (2n) pile-up-free estimate of the spectrum */                                               \
    X(scratch_buffers, second, float, 1, pileup_free, (2 * x.scratch))                             \
    /* (2n) self-convolution of the pile-up-free estimate (double pile-up shape), then the */      \
    /* triple shape */                                                                             \
    X(scratch_buffers, second, float, 1, pileup_shape, (2 * x.scratch))                            \
    /* (2n) copy of the double pile-up shape while the gamma model smears it */                    \
    X(scratch_buffers, second, float, 1, pileup_shape_copy, (2 * x.scratch))                       \
    /* (2n) double pile-up gains */                                                                \
    X(scratch_buffers, second, float, 1, pileup_double, (2 * x.scratch))                           \
    /* (n) pulse-pair models: the pile-up-free estimate normalised to 1 */                         \
    X(scratch_buffers, second, float, 1, pileup_single_prob, (x.scratch))                          \
    /* (n) pulse-pair models: the double pile-up gains normalised by the same sum */               \
    X(scratch_buffers, second, float, 1, pileup_double_prob, (x.scratch))                          \
    /* (n) pulse-pair models: the triple pile-up spectrum */                                       \
    X(scratch_buffers, second, float, 1, pileup_triple, (x.scratch))

// scratch_buffers: work vectors of the routines named in the list, one per use, so that a
// routine that calls another never finds its vector overwritten. n = max(nchcompr_max,
// nelstot_final+nmols); a vector holds n or 2n entries as the list says. Nothing in them
// survives from one call of their routine to the next.
struct ScratchBuffers {
    bool operator==(const ScratchBuffers&) const = default;
    // The per-sample arrays, declared in the list above.
    VLK_SCRATCH_BUFFERS_ARRAYS(VLK_DECLARE_ARRAY)
};

}  // namespace vlk
