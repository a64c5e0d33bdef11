// The sums a figure of merit is made of: squared residuals of the simulated spectrum over
// the channels of the fitting windows, or of the fitted PIXE line yields. The objective sums
// against the fit's targets over the windows it fits; the results file against the measured
// counts over the windows as written. One loop serves both.
#pragma once

#include <algorithm>

#include "datamodel/vlkcom.h"

namespace vlk {

// The points of the data file that each channel of spectrum g averages: those of an averaged
// resonance scan or depth profile; 1 for every other spectrum (a summed channel is a count).
inline int averaged_points(const SampleSetup& setup, int g) {
    const GeometrySetup& gs = setup.geometry_setup;
    return gs.is_nrp(g) || gs.is_sims(g) ? setup.nrp_xsec.averaging_factor(g) : 1;
}

// The variance of a point d that is the mean of f counts: that of their sum f d, at least 4
// as for a single channel, over f^2 (d / f for many counts). max(d, 4) for f = 1.
inline float mean_count_variance(float d, int f) {
    if (f <= 1) return std::max(d, 4.0f);
    const auto n = static_cast<float>(f);
    return std::max(n * d, 4.0f) / (n * n);
}

struct ChannelRange {
    int lo = 1;
    int hi = 0;
};

// The logarithm a point of logarithmic depth-profile data is compared with where the
// simulation has no signal at all: that of the smallest positive single-precision number,
// 1.4e-45. Below every logarithm a simulated signal can have, so that a model whose profile
// misses a point the data hold weighs as a misfit there, worse than any signal it could
// give, and no fit gains by moving its profile off the data.
inline constexpr float kNoSignalLog = -103.27893f;

// Sum over the windows k = 1..nroi(g), channels window(k), of term(r^2 / variance(c)) with
// r the simulated less data(c, g); n counts the points compared. A point without a positive
// variance has no weight and is left out. Logarithmic depth-profile data: a point whose
// measured value was 0 has no logarithm and is left out; a negative simulated value counts
// as 0; a point without simulated signal is compared at kNoSignalLog.
template <class Window, class Variance, class Term>
float window_sum(const SampleSetup& setup, const SpectrumSet& spectra, int g, const FArray<float, 2>& data,
                 Window window, Variance variance, Term term, float& n) {
    const GeometrySetup& gs = setup.geometry_setup;
    const FArray<float, 2>& sim = spectra.totspc;
    const bool log_layout = gs.is_sims(g) && gs.sims_log(g);
    float s = 0;
    for (int k = 1; k <= gs.nroi(g); ++k) {
        const ChannelRange w = window(k);
        for (int c = w.lo; c <= w.hi; ++c) {
            if (log_layout && spectra.sims_data_no_log(c, g)) continue;
            const float vc = variance(c);
            if (!(vc > 0.0f)) continue;
            n += 1;
            float y = sim(c, g);
            if (log_layout) y = spectra.sims_log_underflow_flag(c, g) ? kNoSignalLog : std::max(y, 0.0f);
            const float r = y - data(c, g);
            s += term(r * r / vc);
        }
    }
    return s;
}

// Sum over the K-alpha and L-alpha lines of PIXE spectrum g whose measured yield is at
// least 1 of term(q^2), q the fitted less the measured yield over its uncertainty; n counts
// the lines.
template <class Term>
float line_sum(const RunSettings& run, const SampleSetup& setup, const SpectrumSet& spectra, int g, Term term,
               float& n) {
    const PixeRecords& p = setup.pixe_records;
    float s = 0;
    for (int e = 1; e <= run.sizing.nels; ++e) {
        for (int line : {kKa12, kLa12}) {
            const double y = p.PIXEDATA(g, e).pixe_area[line];
            const double sigma = p.PIXEDATA(g, e).pixe_sigma[line];
            if (!(y >= 1.0) || !(sigma != 0.0)) continue;
            const double q = (y - spectra.PIXEFIT(g, e)[line]) / sigma;
            s += term(static_cast<float>(q * q));
            n += 1;
        }
    }
    return s;
}

}  // namespace vlk
