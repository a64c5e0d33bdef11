// Resonance profiling: the excitation curve of a narrow nuclear resonance, the yield
// against beam energy. For every beam energy of the measured curve the depth grid and its
// beam energies are rebuilt, and the yield is the sum over the slabs of the resonant
// element's areal density times its cross section averaged over the beam energies in the
// slab (and over the beam energy spread there when resonance averaging is on).
#pragma once

#include <span>

#include "datamodel/spectrum_evaluation.h"

namespace vlk {

// The excitation curve of spectrum g into totspc(1 .. nch, g): channel c is the mean of
// the yields of the data file's points it averages (nrp_xsec.averaging_factor), each
// simulated at its own beam energy e0_nrp_file(g, point), which the work record holds while
// the point is simulated (the model's beam energy exp_par(6, g) is left as it is). Leaves
// nrp_yield_on set. Scans of more than 50 energies show their progress on the console
// (through the work's notes). The state's form makes the view.
void SPCTRM_NRP(const SpectrumEvaluation& ev);
void SPCTRM_NRP(Vlkcom& v, int g);

// Counts of n slabs: 0.0062415097 c qo eff sum_j sigma(j) ntot(j) flux(j), with qo the
// charge (uC) times solid angle (msr), sigma in mb/sr, ntot in 1e15 at/cm2 and c the beam
// path factor; 0 when n < 1.
float NRP_NPB(int n, std::span<const float> ntot, float c, std::span<const float> sigma,
              std::span<const float> flux, float qo, float eff);

// The resonance-profiling part of EDOUT for spectrum g, run after the beam energies: when
// nrp_yield_on is set, computes the slab terms of the grid in use (work) and writes the
// yield of the data file's point nrp_ie0 into the work's nrp_yield.
void resonance_profiling_terms(const SpectrumEvaluation& ev);
void resonance_profiling_terms(Vlkcom& v, int g);

}  // namespace vlk
