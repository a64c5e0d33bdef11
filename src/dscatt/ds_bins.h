// The double-scattering spectrum from its energy bins: the detector resolution folded in
// energy on the bins, and the bins' counts integrated into the channels of the data file and
// summed into the spectrum's channels, as the single scattering of a summed spectrum is. The
// spectrum is thereby a property of the sample and the set-up: the channel width only
// decides how the same counts are shared.
#pragma once

#include <span>

#include "datamodel/vlkcom.h"

namespace vlk {

// Folds the bins `in` (bin b, from 1, holds the energies (b - 1) width .. b width keV) with
// the detector resolution of spectrum g into `out` (same size): a Gaussian of the detector's
// width (FWHM slot plus slope times energy) times a factor falling from 3 at 0 keV to 1 at
// the beam energy and beyond, integrated over every target bin. Counts folded below 0 keV
// or above the last bin are lost.
void fold_ds_bins(const Vlkcom& v, int g, float width, std::span<const float> in, std::span<float> out);

// The standard deviation (keV) of the Gaussian with which fold_ds_bins spreads counts at
// energy e.
float ds_fold_sigma(const Vlkcom& v, int g, float e);

// The counts of channels 1..counts.size() of spectrum g from the bins: each channel of the
// data file takes the counts of the energies between its ends on the file's calibration
// (gain / f, quadratic term / f^2, the offset as it is, for a spectrum summed by f), and
// summed channel c the sum of file channels f (c - 1) + 1 .. f c; summed channel 1 leaves
// out the file channels at the head of the data file that hold the measuring times.
void ds_bins_to_channels(const Vlkcom& v, int g, float width, std::span<const float> bins, std::span<float> counts);

}  // namespace vlk
