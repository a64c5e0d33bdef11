// The pile-up spectrum of a spectrum: the net change of counts per channel that pulse
// pile-up in the detector electronics causes (losses negative, gains positive), added to
// the spectrum's background so that every later simulation carries it, and kept in a
// per-spectrum cache file that later calls and later runs reuse.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "datamodel/vlkcom.h"

namespace vlk {

class FreeFormReader;

// Lines before the channel lines of the pile-up cache file: the 16 settings of the
// calculation, then the calibration, the compression factor, the baseline-restorer switch
// and a fingerprint of the counts.
inline constexpr int pileup_header_lines = 22;

// Everything the pile-up of a spectrum depends on, as the cache file stores it.
struct PileupCacheKey {
    bool lld_set = false;
    int lld_ch = 0;
    bool pure_simulation = false;
    int pileup_model = 0;
    float pilupfct = 0;
    float pur = 0;
    float TpTw = 0;
    float gamma_amsel = 0;
    float purco = 0;
    int pulse_type = 0;
    float r_molodtsov = 0;
    float blr = 0;
    bool first_pulse_lost = false;
    float realtime = 0;
    float livetime = 0;
    int nch = 0;
    float gain = 0;
    float offset = 0;
    float quadratic = 0;
    float xcmprfct = 0;
    bool pileup_t1t2 = false;
    std::string counts_fingerprint;  // 16 hexadecimal digits

    bool operator==(const PileupCacheKey&) const = default;
};

// The key of the current spectrum v.iong as it stands.
PileupCacheKey pileup_cache_key(const Vlkcom& v);

// A fingerprint of the counts (FNV-1a of their bit patterns) as 16 hexadecimal digits.
std::string counts_fingerprint(std::span<const float> counts);

// Reads a cache file: its header must give exactly `key`, then key.nch lines of three
// reals go to pup, gains and losses (each at least key.nch long). Returns false (a miss) for
// anything else: another key, a short or damaged file, a value that cannot be read.
bool read_pileup_cache(FreeFormReader& in, const PileupCacheKey& key, std::span<float> pup,
                       std::span<float> gains, std::span<float> losses);

// The cache file's text for `key` and the first key.nch entries of the three vectors;
// reals are written with nine significant digits, so they read back to the same value.
std::string pileup_cache_text(const PileupCacheKey& key, std::span<const float> pup,
                              std::span<const float> gains, std::span<const float> losses);

// The pile-up spectrum pup(1..nch) of the current spectrum from data(., iong), on the full
// channel scale: spectra of 2 nch_pileup_max channels and more are computed on a scale
// reduced by nch div nch_pileup_max and spread back; nch, data, the calibration, xcmprfct
// and lld_ch are as before afterwards. False when a fast model finds nothing to convolve.
bool pileup_spectrum(Vlkcom& v);

// Computes (or takes from the cache file) the pile-up spectrum pup of the current spectrum
// v.isample, v.iong from data(., iong) and its pile-up settings, and makes back(., iong) the
// pile-up-free background plus pup. Spectra of 512 channels and more are computed on a
// scale reduced to fewer than 512 channels and spread back. PIXE, depth-profile and
// resonance spectra, spectra summed into another, and spectra without a real time or a
// shaping time are left alone.
void XPILEUP(Vlkcom& v);

}  // namespace vlk
