// Smoothing of a measured spectrum with peak and edge search: the counts are smoothed by
// the weighted smoothing spline; peaks (significant maxima of the counts) and edges
// (significant extrema of the spline's slope) are found, the edges that belong to a peak
// or a valley are dropped, each peak and edge is fitted with a Gaussian, listed, and the
// counts smoothed again with weights raised around them. A first peak sitting on the first
// rising edge is the lower-level discriminator's edge.
#pragma once

#include <array>
#include <ostream>
#include <span>
#include <vector>

#include "conditioning/gauss_fit.h"
#include "datamodel/vlkcom.h"

namespace vlk {

// A list of channel positions (search indices, or fitted means), zero beyond its count.
template <std::size_t N>
struct PositionList {
    std::array<float, N> pos{};
    std::array<float, N> fwhm{};
    int count = 0;
    void clear() {
        pos.fill(0.0f);
        fwhm.fill(0.0f);
        count = 0;
    }
    bool append(float x) {
        if (count >= static_cast<int>(N)) return false;
        pos[static_cast<std::size_t>(count++)] = x;
        return true;
    }
    // 1-based access, as the lists are numbered.
    float& operator()(int j) { return pos[static_cast<std::size_t>(j - 1)]; }
    float operator()(int j) const { return pos[static_cast<std::size_t>(j - 1)]; }
};

using CandidateList = PositionList<50>;
using FinalList = PositionList<100>;

// The work of one search, reset at each call of SMOOTH; per-channel vectors are 0..n.
struct SmoothSearch {
    float width = 1;  // the width unit w of the spectrum, in channels
    std::vector<float> spline_weight, count_sigma, spline_slope, count_slope, abscissa;
    CandidateList peak_cands, valley_cands, rise_cands, fall_cands;
    FinalList peaks, edges;
    GaussWindow window;
};

// Whether position i of the curve y (0..n) is a significant maximum: mode 1 a peak of the
// counts, mode 2 a rising edge (y the spline slope, ysm the smoothed counts); sigma the
// count uncertainties, w the width unit. accept: 1 accepted, 0 rejected.
void YMAX(std::span<const float> sigma, std::span<const float> y, int i, int& accept, int mode,
          std::span<const float> ysm, float w, int n);
// The same for a minimum: mode 1 a valley of the counts, mode 2 a falling edge.
void YMIN(std::span<const float> sigma, std::span<const float> y, int i, int& accept, int mode,
          std::span<const float> ysm, float w, int n);

// Drops the first peak when it sits on the first rising edge (handing that edge to the
// lower-level discriminator), marks the edges that belong to a peak or a valley, and
// merges the remaining rising and falling edges in channel order into s.edges; the peaks
// go to s.peaks.
void ELIMPEAK(Vlkcom& v, SmoothSearch& s);

// Fits every peak (on the counts) and edge (on their slope) of s, replacing their positions
// by the fitted means and setting their FWHMs, and sets the weights of the final smoothing:
// 0.1, raised around each peak and edge by its fitted widths. daxx: the counts 0..n.
void GAUSHIT(Vlkcom& v, SmoothSearch& s, std::span<const float> daxx, int n);

// Smooths the counts daxx(0..nch-1) of the current spectrum (mode 1, the only one), finds,
// fits and lists its peaks and edges on `listing`, leaves the smoothed counts in sdata and
// in daxx(1..n) and the last spline in aspline..dspline. When the spline cannot be made
// (fewer than 6 channels, a singular system) the counts are kept as they are.
void SMOOTH(Vlkcom& v, int mode, std::ostream& listing);

// The same with the caller's work storage.
void SMOOTH(Vlkcom& v, int mode, std::ostream& listing, SmoothSearch& s);

}  // namespace vlk
