// The convolutions of a synthesised spectrum: the depth convolution that spreads one
// channel's deposit with the energy spread of its depth, and the detector-resolution
// convolution of a work spectrum or of the whole simulated spectrum.
//
// The deposit is handed over through the state: simulation.ich (the channel),
// response_tables.values(0) (the yield), simulation.slice_energy (the slice's mean beam
// energy), simulation.npts_conv (the table row to search down from) and
// simulation.flag_new_el (rebuild the kernel for a new element).
//
// The state-taking routines are thin adapters over the kernels below, which take the
// constant tables and the spectra as plain arrays (channel c at index c).
#pragma once

#include <algorithm>

#include "datamodel/vlkcom.h"

namespace vlk {

// One element's energy-spread table seen as two columns: row r (1..n) of the beam energy
// (falling with r) and of the width, `stride` floats apart.
struct SpreadColumns {
    const float* energy = nullptr;
    const float* width = nullptr;
    long stride = 1;
    int n = 0;
    float e(int r) const { return energy[(r - 1) * stride]; }
    float w(int r) const { return width[(r - 1) * stride]; }
};

// Width of the table at beam energy `energy` with the row cursor `cursor` (1..n).
struct SpreadWidth {
    float width = 0;
    int row = 0;             // the lower bracketing row when `bracketed`
    bool bracketed = false;  // found between two rows by the downward search
};
SpreadWidth depth_width(const SpreadColumns& t, float energy, int cursor);

// Width by a search from the surface, the straight line through the bracketing rows
// (equal row energies take the mean of the two widths).
float depth_width_from_surface(const SpreadColumns& t, float energy);

// Adds value * w[|k|] to counts[c + k] for k = -hw..hw, targets outside [lo, hi] dropped.
inline void spread_channel(const float* w, int hw, float value, int c, float* counts, int lo, int hi) {
    const int k0 = std::max(-hw, lo - c);
    const int k1 = std::min(hw, hi - c);
    for (int k = k0; k <= k1; ++k) counts[c + k] += value * w[k < 0 ? -k : k];
}

// Raises low_shift(g) for a kernel of sigma channels whose 1 % point reaches below the
// first fitted channel (t = int(tail * sigma) + 1 with tail the 1 % or 1e-3 point).
void raise_low_shift(Vlkcom& v, float sigma, float tail);

// Spreads the deposit over the neighbouring channels of channel_work.counts with a
// Gaussian whose width comes from column k of element e's energy-spread table; while
// flag_newb is set the same goes into b_ijk of layer lam.
void CONVDEPT(Vlkcom& v, int e, int lam, int k);

// As CONVDEPT for a reaction spectrum, the energy given; the width is column 2, found
// from the surface; the centre channel is never cut by the fitting windows.
void CONVDEPTNRA(Vlkcom& v, int e, float energy, int lam);

// As CONVDEPT with a gamma-distribution kernel.
void CONVDEPT_GAMMA(Vlkcom& v, int e, int lam, int k);

// Convolves with the detector resolution of spectrum v.iong: mode 1 channel_work.counts,
// mode 0 spectrum_set.totspc(., iong), mode -1 the double-scattering spectrum in
// channel_work.counts with a width falling from 3 to 1 times the detector's.
void CONVFWHM(Vlkcom& v, int mode);

}  // namespace vlk
