// The latent-variable model of the Markov chain: the switches and scalars that the latent
// spectra, the latent least-squares fits and the perturbation moves share, and the PIXE
// scratch tables of the latent fits.
#pragma once

#include "datamodel/array_list.h"
#include "datamodel/records_pixe.h"
#include "toolbox/farray.h"

namespace vlk {

// The per-sample arrays of latent (see datamodel/sample_arrays.h).
#define VLK_LATENT_ARRAYS(X)                                                                       \
    /* PIXE line yields of the latent fits (K-alpha and L-alpha slots of a line record). */        \
    /* (ngeom, nels, 3) simulated yields with the perturbed parameter lowered (1), at its */       \
    /* value (2) and raised (3) */                                                                 \
    X(latent, latent, LineRecord, 3, PIXERESULTS_total, (x.ngeom, x.nels, 3))                      \
    /* (ngeom, nels) derivative of the yields with respect to the perturbed parameter */           \
    X(latent, latent, LineRecord, 2, b_ijk_PIXEtotal, (x.ngeom, x.nels))                           \
    /* (nels, maxlay, 2) yields of the current spectrum before and after a trial change of */      \
    /* one layer's composition */                                                                  \
    X(latent, latent, LineRecord, 3, PIXERESULTS_nlay, (x.nels, x.maxlay, 2))                      \
    /* (ngeom, nels, maxlay) derivative of the yields with respect to the element's fraction */    \
    /* in the layer */                                                                             \
    X(latent, latent, LineRecord, 3, b_ijk_PIXElay, (x.ngeom, x.nels, x.maxlay))

// latent: switches and scalars of the latent-variable model.
struct LatentState {
    bool operator==(const LatentState&) const = default;

    // The spectrum synthesis keeps the per-layer partial spectra and builds the latent
    // spectra of each spectrum.
    bool latent_on = false;
    // Only depth-profile spectra take part in the derivative tables and the latent sums.
    bool sims_only = false;
    // The latent spectra are written to dump files as they are built.
    bool latent_dump_on = false;
    // The perturbation moves shift each parameter by its least-squares displacement.
    bool latent_apply = false;
    // The perturbation pass recomputes the figure after each group and keeps the group
    // only when the figure did not get worse.
    bool perturbl_check = false;

    // The parameter being perturbed, before the perturbation.
    float lat_centre = 0;
    // Signed steps below and above the centre of the two side simulations.
    float lat_step_down = 0;
    float lat_step_up = 0;
    // Bounds of the least-squares displacement.
    float lat_dl_min = 0;
    float lat_dl_max = 0;
    // Results of a latent fit: the displacement and its standard error.
    float lat_dl = 0;
    float lat_sl = 0;
    // lat_sl is an estimate: false when the last latent fit's sums gave no standard error
    // (no term with a derivative, or a denominator that is not positive).
    bool lat_sl_known = false;
    // Trial change of the molecule concentration being estimated by the composition move.
    float lat_trial = 0;

    // Highest energy (keV) of a fitted cross-section point that the chain perturbs.
    float mcmc_xnr_emax = 1e32f;

    // The per-sample arrays, declared in the list above.
    VLK_LATENT_ARRAYS(VLK_DECLARE_ARRAY)
};

}  // namespace vlk
