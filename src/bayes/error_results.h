// The means and standard deviations of the quantities sampled by the Markov chain, and the
// files that hold the averaged depth profiles, layers, stopping curve and cross section.
#pragma once

#include <string>

#include "datamodel/vlkcom.h"
#include "toolbox/farray.h"

namespace vlk {

// Mean and population standard deviation (divided by n) of n samples with sum s and sum of
// squares q; a variance that rounding makes zero or negative gives 0.
struct MeanSd {
    double mean = 0;
    double sd = 0;
};
MeanSd mean_and_sd(double s, double q, double n);

// Names of the error files of sample isample, indexed by molecule or element number (the
// array reaches at least nels and nmols); entries the kind does not name are left alone.
// The result-file names carry the batch prefix P and the sample code SS:
//   kind 1: depth-profile search "PmcmcSSMM.dat" for every molecule MM, otherwise
//           names(1) = "PmcmcSS.dat" (layer file);
//   kind 2: names(stop_fit_index) = "PstopSS.dat";
//   kind 3: names(xnr_fit_el) = "PcrosSSEE.dat";
//   kind 5, 6: the stopping-table names of the result writer, "seSSEE.dat" per element and
//           "smSSMM.dat" per molecule.
void ERNOME(const Vlkcom& v, FArray<std::string, 1>& names, int kind);

// After the main chain, which recorded `nrecorded` samples: the means and deviations of the
// fitted stoichiometries, sub-molecule fractions, densities and roughness parameters into
// their module arrays, and the depth-profile or layer file, the stopping file and the
// cross-section file written. Puts the best-fit stopping coefficients and cross-section
// points back into the model (their tables are rebuilt by the caller's restore). Nothing is
// computed or written when no sample was recorded.
void ERFINAL(Vlkcom& v, int nrecorded);

}  // namespace vlk
