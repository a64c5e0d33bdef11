// Spectra and the depth grid: measured, background and simulated spectra, partial
// spectra, channel work vectors, the slabs of the current spectrum, the figure-of-merit
// targets, smoothing work and the general work vectors.
#pragma once

#include "toolbox/farray.h"

namespace vlk {

// spectrum_set: measured, background and simulated spectra, per channel and spectrum.
struct SpectrumSet {
    // Channel spectra.
    // (nchcompr_max, ngeom) background spectrum without the double-scattering part
    FArray<float, 2> back_ds;
    // (nchcompr_max, ngeom) measured spectrum after channel compression, counts
    FArray<float, 2> data;
    // (nchcompr_max, ngeom) simulated spectrum, counts
    FArray<float, 2> totspc;
    // (nchcompr_max, ngeom) sum of totspc over the thickness points of gamma-distributed layers
    FArray<float, 2> totspc_tot;
    // (nch_original, ngeom) measured spectrum as read, before compression
    FArray<float, 2> dataorig;
    // (nchcompr_max, ngeom) per-channel flag of depth-profile data read in the logarithmic layout
    FArray<bool, 2> sims_log_underflow_flag;
    // (nchcompr_max, ngeom) background spectrum with the double-scattering spectrum added; the
    // synthesis starts from it
    FArray<float, 2> back;

    // Latent-variable spectrum (allocated only while the latent-variable model is used for the
    // sample).
    // (nchcompr_max, ngeom) latent-variable spectrum
    FArray<float, 2> y_lat;

    template <class F>
    void for_each_array(F&& f) {
        f(back_ds); f(data); f(totspc); f(totspc_tot); f(dataorig); f(sims_log_underflow_flag);
        f(back); f(y_lat);
    }
};

// partial_spectra: simulated partial spectra per element, and per element and layer.
struct PartialSpectra {
    // Partial spectra.
    // (max(nels, 3), nchcompr_max, ngeom) simulated partial spectrum of each element
    FArray<float, 3> partial;
    // (max(nels, 3), nchcompr_max, ngeom) sum of partial over the thickness points of
    // gamma-distributed layers
    FArray<float, 3> partial_tot;

    // Layer-resolved partial spectra of the latent-variable model (allocated only while the
    // latent-variable model is used for the sample).
    // (ngeom, nels, maxlay, nchcompr_max) partial spectrum of each element in each layer
    FArray<float, 4> b_ijk;
    // (ngeom, nels, maxlay, nchcompr_max) sum of b_ijk over the thickness points of
    // gamma-distributed layers
    FArray<float, 4> b_ijk_tot;
    // (ngeom, nels, maxlay, 4) channel limits reached by each layer's partial spectrum
    FArray<int, 4> b_ijk_lim;
    // (ngeom, nels, maxlay, 4) b_ijk_lim kept over the gamma-thickness points
    FArray<int, 4> b_ijk_tot_lim;
    // (ngeom, nels, maxlay) the partial spectrum of this element in this layer takes part in the
    // latent model
    FArray<bool, 3> layer_el_latent;

    template <class F>
    void for_each_array(F&& f) {
        f(partial); f(partial_tot); f(b_ijk); f(b_ijk_tot); f(b_ijk_lim); f(b_ijk_tot_lim);
        f(layer_el_latent);
    }
};

// channel_work: channel vectors of the current spectrum during synthesis and pile-up.
struct ChannelWork {
    // Channel work and pile-up spectra of the current spectrum.
    // (nchcompr_max) spectrum of the current element or isotope during synthesis; also the
    // double-scattering result
    FArray<float, 1> counts;
    // (nchcompr_max) pile-up spectrum
    FArray<float, 1> pup;
    // (nchcompr_max) counts gained by each channel through pile-up
    FArray<float, 1> pupgains;
    // (nchcompr_max) counts lost by each channel through pile-up
    FArray<float, 1> puplosses;

    template <class F>
    void for_each_array(F&& f) {
        f(counts); f(pup); f(pupgains); f(puplosses);
    }
};

// depth_slab: the internal depth grid of the current spectrum, index = slab 1..inlays+1.
struct DepthSlab {
    // Depth grid of the current spectrum.
    // (inlays+1) atoms of the current isotope in each slab
    FArray<float, 1> slab_atoms;
    // (inlays+1, nels) detected energy from each slab, per element
    FArray<float, 2> eout_el;
    // (inlays+1) detected energy from each slab for the current isotope
    FArray<float, 1> eout_iso;
    // (inlays+1) beam energy at each slab, keV
    FArray<float, 1> EIN;
    // (inlays+1, 92) concentration of each element, by atomic number 1 to 92, in each slab
    FArray<float, 2> slab_conc;
    // (inlays+1) slab_atoms summed from the surface
    FArray<float, 1> cum_atoms;
    // (inlays+1) areal density of each slab, 1e15 at/cm2
    FArray<float, 1> slab_thick;
    // (inlays+1, nelstot_final+nmols) per-slab beam-energy value of each element or molecule,
    // written by the straggling calculation
    FArray<float, 2> ein_el;
    // (inlays+1) layer to which each slab belongs (0 = none)
    FArray<int, 1> slab_layer;
    // (inlays+1) number of sub-slabs of each slab in formula mode (3 to 20)
    FArray<int, 1> nlays_formula;

    // Work tables of the exit-energy and low-energy calculations.
    // (inlays+1) per-slab work table of the exit-energy calculation
    FArray<float, 1> x_depth;
    // (inlays+1) second per-slab work table of the exit-energy calculation
    FArray<float, 1> y_depth;
    // (inlays+1) per-slab work table of the exit-energy calculation
    FArray<float, 1> tz;
    // (inlays+1) per-slab work table of the exit-energy calculation
    FArray<float, 1> tz_tot;
    // (nels, inlays+1) low-energy straggling per element and slab
    FArray<float, 2> lowe_strag;
    // (inlays+1) per-slab work table of the low-energy correction
    FArray<float, 1> ein_lowe;
    // (nels, inlays+1) per-slab and per-element work table of the low-energy correction
    FArray<float, 2> eout_lowe;

    // Resonance-profiling work tables (allocated only for samples with resonance-profiling or
    // depth-profile spectra).
    // (inlays+1) per-slab work table of the resonance-profiling yield
    FArray<float, 1> flux_nrp;
    // (inlays+1) per-slab work table of the resonance-profiling yield
    FArray<float, 1> sigma_nrp_s;
    // (inlays+1) per-slab work table of the resonance-profiling yield
    FArray<float, 1> ntot_nrp;

    // Roughness energy variances.
    // (inlays+1, nels) roughness energy variance per slab and element, way in
    FArray<float, 2> rough2;
    // (inlays+1) roughness energy variance per slab, way out
    FArray<float, 1> de_rough2;

    template <class F>
    void for_each_array(F&& f) {
        f(slab_atoms); f(eout_el); f(eout_iso); f(EIN); f(slab_conc); f(cum_atoms); f(slab_thick);
        f(ein_el); f(slab_layer); f(nlays_formula); f(x_depth); f(y_depth); f(tz); f(tz_tot);
        f(lowe_strag); f(ein_lowe); f(eout_lowe); f(flux_nrp); f(sigma_nrp_s); f(ntot_nrp);
        f(rough2); f(de_rough2);
    }
};

// fit_target: the values and variances against which the figure of merit is computed.
struct FitTarget {
    // Figure-of-merit targets, per channel and spectrum.
    // (nchcompr_max, ngeom) counts that the simulation is compared with (the data, or fake data
    // with Poisson noise)
    FArray<float, 2> mcmcdata;
    // (nchcompr_max, ngeom) variance of each channel, the denominator of the squared residual
    FArray<float, 2> mcmcvar;
    // (nchcompr_max, ngeom) latent-variable difference table, allocated only while the
    // latent-variable model is used
    FArray<float, 2> latent_diff;

    template <class F>
    void for_each_array(F&& f) {
        f(mcmcdata); f(mcmcvar); f(latent_diff);
    }
};

// smoothing_work: smoothing of the current spectrum, per channel from 0.
struct SmoothingWork {
    // Smoothing work of the current spectrum.
    // (0:nchcompr_max-1) smoothing weights
    FArray<float, 1> daxx;
    // (0:nchcompr_max-1) smoothed spectrum
    FArray<float, 1> sdata;
    // (0:nchcompr_max-1) first coefficient of the smoothing spline
    FArray<float, 1> aspline;
    // (0:nchcompr_max-1) second coefficient of the smoothing spline
    FArray<float, 1> bspline;
    // (0:nchcompr_max-1) third coefficient of the smoothing spline
    FArray<float, 1> cspline;
    // (0:nchcompr_max-1) fourth coefficient of the smoothing spline
    FArray<float, 1> dspline;

    template <class F>
    void for_each_array(F&& f) {
        f(daxx); f(sdata); f(aspline); f(bspline); f(cspline); f(dspline);
    }
};

// scratch_buffers: general work vectors without a meaning of their own. With
// n = max(nchcompr_max, nelstot_final+nmols), aux1_512..aux5_512 have n entries and
// aux1_1024..aux4_1024 have 2n. Routines that call one another must not use the same
// vector for different things at the same time.
struct ScratchBuffers {
    // (n) general work vector
    FArray<float, 1> aux1_512;
    // (n) general work vector
    FArray<float, 1> aux2_512;
    // (n) general work vector
    FArray<float, 1> aux3_512;
    // (n) general work vector
    FArray<float, 1> aux4_512;
    // (n) general work vector
    FArray<float, 1> aux5_512;
    // (2n) general work vector
    FArray<float, 1> aux1_1024;
    // (2n) general work vector
    FArray<float, 1> aux2_1024;
    // (2n) general work vector
    FArray<float, 1> aux3_1024;
    // (2n) general work vector
    FArray<float, 1> aux4_1024;

    template <class F>
    void for_each_array(F&& f) {
        f(aux1_512); f(aux2_512); f(aux3_512); f(aux4_512); f(aux5_512); f(aux1_1024); f(aux2_1024);
        f(aux3_1024); f(aux4_1024);
    }
};

}  // namespace vlk
