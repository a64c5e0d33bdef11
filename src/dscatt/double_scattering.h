// The double-scattering spectrum of a spectrum: the counts of particles that reach the
// detector after two large-angle events in the sample, summed on energy bins of its own
// and folded with the detector resolution there (unless the run's convolution is off), then
// integrated into the channels of the data file (and summed as the spectrum sums them), kept
// in a cache file keyed by everything the spectrum depends on, and added to the spectrum's
// background.
#pragma once

#include <istream>
#include <span>
#include <string>

#include "datamodel/vlkcom.h"

namespace vlk {

// Cache file of spectrum g of the current sample: the batch prefix, "d", the sample and
// spectrum codes, ".dat" (for instance "rund0103.dat"); the extended ERDA file has "e" in
// place of "d".
std::string ds_cache_name(const Vlkcom& v, int g);
std::string ds_extended_name(const Vlkcom& v, int g);

// The key of the double-scattering spectrum of spectrum g: 16 hexadecimal digits of a hash of
// the geometry, calibration, beam, detector and foil, the structure and profile, the
// stopping and cross-section tables it reads, the double-scattering settings, the energy
// grid of the calculation, the channel count and how the data file's channels are summed.
std::string ds_cache_key(const Vlkcom& v, int g);

// The cache file's text: a first line "double scattering key " + key, then one line per
// channel (channel number, counts) for counts[0..n-1].
std::string ds_cache_text(const std::string& key, std::span<const float> counts);

// Reads a cache file into counts[0..counts.size()-1]: true only when its key line holds
// `key` and it has a readable line for every channel, numbered 1, 2, ...; otherwise counts
// are left unchanged.
bool read_ds_cache(std::istream& in, const std::string& key, std::span<float> counts);

// The double-scattering spectrum of spectrum g of sample v.isample in
// v.channel_work.counts(1..nch), scaled by ds_corr: from the cache file when it is asked
// for ("fast") and its key matches, computed otherwise (and the cache file written).
void DOUBLE_SCATT(Vlkcom& v, int g);

// How deep the calculation goes: to the lowest energy of the fitting windows (emin_geo, as
// the fit's evaluations simulate), or to that of the first channel, as the final synthesis
// writes the whole spectrum (whole_spectrum_floor).
enum class DsFloor { kWindows, kWholeSpectrum };

// For spectrum g with double scattering switched on (neither PIXE nor a depth profile):
// computes or loads its spectrum and makes back(., g) = back_ds(., g) + that spectrum. The
// run drivers call it at start and the fit whenever the spectrum must be refreshed. A
// spectrum computed for the same state and settings (the same key and scale) as the one
// last added to the background is taken again rather than computed: the final synthesis of
// a fit then adds the background the fit computed for its final state with the floor of
// the whole spectrum. With kWholeSpectrum emin_geo is that of the final synthesis during
// the call.
void refresh_double_scattering(Vlkcom& v, int g, DsFloor floor = DsFloor::kWindows);

// True when the spectrum last added to spectrum g's background was computed for the state
// and settings that spectrum g has now.
bool double_scattering_kept(const Vlkcom& v, int g);

}  // namespace vlk
