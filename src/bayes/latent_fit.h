// The latent fits of the Markov chain: one parameter of the sample or of a spectrum is
// re-estimated from three simulations (the parameter lowered, at its value, raised) by a
// linearised weighted least-squares fit of the residuals between the fit targets and the
// simulation, which gives the parameter's displacement and its standard error.
//
// The three simulations go into the scratch slots 1 (lowered), 2 (centre) and 3 (raised) of
// partial_spectra.partial (and of latent.PIXERESULTS_total for the line yields of PIXE
// spectra); the derivative per channel goes into fit_target.latent_diff (and
// latent.b_ijk_PIXEtotal). The steps, bounds and results are the scalars of v.latent.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Three-point derivative of a channel from its values in the lowered (y1), centre (y2) and
// raised (y3) simulations with the signed steps dn and up: 0 when the centre is a strict
// maximum or minimum of the three or the three are equal, else the weighted mean of the
// one-sided slopes (y2 - y1)/dn and (y3 - y2)/up. A zero or non-finite step, or a
// non-finite result, gives 0 (the parameter tells nothing).
float latent_derivative(float y1, float y2, float y3, float dn, float up);

// Re-simulates every spectrum and copies it into scratch slot k (1..3): the fitted channels
// of totspc into partial(k, ., g), and for a PIXE spectrum the K-alpha and L-alpha yields
// whose measured value is at least 1 into PIXERESULTS_total(g, ., k).
void DIF_LIMITS_K(Vlkcom& v, int k);
// The same for spectrum g only.
void DIF_LIMITS_IONG_K(Vlkcom& v, int g, int k);

// The derivative table from the three slots and the steps lat_step_down, lat_step_up: of
// every spectrum (depth-profile spectra only while sims_only is set), of spectrum g, and of
// the PIXE line yields of spectrum g.
void MAKE_LATENT_DIFF(Vlkcom& v);
void MAKE_LATENT_DIFF_IONG(Vlkcom& v, int g);
void MAKE_LATENT_DIFF_PIXETOTAL(Vlkcom& v, int g);

// The weighted least-squares displacement lat_dl (clamped to [lat_dl_min, lat_dl_max]) and
// its standard error lat_sl from the spectra flagged in recalc, and from spectrum g
// only. Both are 0 when no term carries a derivative; lat_sl_known tells whether
// lat_sl is an estimate (see latent_step_or).
void LATENT_FUNCTION_1(Vlkcom& v);
void LATENT_FUNCTION_IONG(Vlkcom& v, int g);

// The variance var of a residual d replaced by the value that makes the squared weighted
// residual equal the logarithmically damped term of the figure of merit (nothing with the
// plain squared residuals).
void CALCULATE_ERROR_LATENT(const Vlkcom& v, float d, float& var);

// A random visiting order of the layers in sample_layer.lay_order, and of the molecules in
// sample_layer.mol_order (which starts from the order the previous call left).
void RANDOM_NLAY(Vlkcom& v);
void RANDOM_NMOLS(Vlkcom& v);

// The sums of a latent fit, accumulated term by term in double precision.
struct LatentSums {
    double s0 = 0;  // sum of 1/v
    double s1 = 0;  // sum of d D / v
    double s2 = 0;  // sum of D / v
    double s3 = 0;  // sum of D^2 / v
    // Adds the residual d with variance var (damped by CALCULATE_ERROR_LATENT) and the
    // derivative D; a term without a positive variance carries no weight.
    void add(const Vlkcom& v, float d, float var, float D);
    // The standard error sqrt(S0 / (S0 S3 - S2^2)) of the displacement into sl; false, and
    // sl untouched, when the denominator is not positive (the derivative the same in every
    // term, or a single term).
    bool standard_error(float& sl) const;
};

// lat_dl and lat_sl from the sums: S1/S3 clamped into [lo, hi], and
// sqrt(S0 / (S0 S3 - S2^2)). With S3 = 0 both are 0. A denominator that is not positive
// (the derivative the same in every term, or a single term) gives no step length:
// lat_sl = 0 and lat_sl_known false, so that the caller keeps the step it had.
void latent_result(LatentState& lat, const LatentSums& s, float lo, float hi);

// The sums of one spectrum g over its fitted windows (fit_lo rewritten from roi_lo and
// low_shift): residual mcmcdata - partial(2, ., g), derivative latent_diff.
void add_spectrum_terms(Vlkcom& v, int g, LatentSums& s);

// The step length a latent fit gives a parameter whose step was previous: lat_sl, or
// previous when the fit carried no step length.
inline float latent_step_or(const LatentState& lat, float previous) {
    return lat.lat_sl_known ? lat.lat_sl : previous;
}

}  // namespace vlk
