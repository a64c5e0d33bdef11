// Background terms that a spectrum gets before it is simulated or fitted: the plural
// scattering below the signal of thin films, and the start values of the exponential
// background of a neutron depth-profiling spectrum.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Adds to back(ch, iong), for every element with a thin-film term (tf_first not 0), the
// plural-scattering background cpstf * Q * (tf_last - max(ch, tf_first))^2 below the film's
// last channel, Q the charge times the live-time ratio of the spectrum. Nothing for PIXE,
// depth-profile and resonance-profiling spectra.
void THINPLUR(Vlkcom& v);

// Start values ndp_amp and ndp_slope of the exponential background of spectrum ndp_iong
// from its measured counts: the peak in the first quarter of the channels, a straight line
// through the logarithms of the falling counts after it, and a second line through the
// peak and the deepest dip below the first. Uses aux1_512 .. aux3_512. When the counts
// give no line (no channel to search, a peak of no counts, a single decay point, no dip
// apart from the peak) the previous values stay and a message says so.
void GUESS_NDPEXP(Vlkcom& v);

}  // namespace vlk
