// Background terms that a spectrum gets before it is simulated or fitted: the plural
// scattering below the signal of thin films, and the start values of the exponential
// background of a neutron depth-profiling spectrum.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Adds to back(ch, iong), for every element with a thin-film term (tf_first not 0), the
// plural-scattering background cpstf * exp_par(4) * (tf_last - max(ch, tf_first))^2 / omega
// below the film's last channel (exp_par(4) / omega: charge times live-time ratio), the
// value at tf_first on every channel up to it. Nothing for PIXE, depth-profile and
// resonance-profiling spectra, nor for a detector without solid angle (no yield at all).
void THINPLUR(Vlkcom& v);

// Start values ndp_amp and ndp_slope of the exponential background ndp_amp * 10^(ndp_slope
// * channel) of spectrum ndp_iong from its measured counts: the peak in the first quarter
// of the channels, a least-squares line through the logarithms of the falling counts after
// it, and a second line through the peak of that line and a point three quarters of the way
// from the line down to the deepest dip below it. Uses ndp_curve, ndp_line_x and ndp_line_y.
// The result depends on the counts alone. When no channel after the peak dips below the
// first line, that line is taken. When the counts give no line at all (no NDP spectrum in
// the sample, no channel in the first quarter, no count at the peak, no falling count after
// it) both values are set to 0, no exponential background, and the result is false.
bool GUESS_NDPEXP(Vlkcom& v);

}  // namespace vlk
