// Convolution of a simulated spectrum with the detector resolution.
#include <algorithm>
#include <cmath>

#include "depth/synthesis_span.h"
#include "physics/channels.h"
#include "physics/detector_response.h"
#include "spread/depth_convolution.h"
#include "toolbox/constants.h"
#include "toolbox/numerics.h"

namespace vlk {

namespace {


// Detector sigma in channels at channel c, the width scaled by phi; at least 1 channel.
float detector_sigma(const FittedModel& model, int g, int c, float phi) {
    // The width is linear in the channel's energy, slope times energy plus a constant. Dividing by
    // kFwhmPerSigma turns FWHM into sigma, and dividing by the gain turns energy into channels.
    const FArray<float, 2>& p = model.geo_params.exp_par;
    const float fwhm = p(exp_slot::kFwhmSlope, g) * CHANNEL2E(model, g, c) + p(exp_slot::kFwhm, g);
    return std::max(1.0f, phi * fwhm / kFwhmPerSigma / p(exp_slot::kGain, g));
}

// Point-sampled Gaussian weights w[0..h] of sigma channels, normalised only when their sum
// exceeds 1. Returns h.
int point_gauss_kernel(float sigma, int nch, float* w) {
    const int h = gauss_kernel_half_width(sigma, nch);
    const float norm = kSqrt2Pi * sigma;
    const float two_s2 = 2.0f * sigma * sigma;
    // The array holds only the centre and one side, so each weight but w[0] counts twice in the
    // sum.
    float sum = 0.0f;
    for (int k = 0; k <= h; ++k) {
        const float x = static_cast<float>(k);
        w[k] = std::exp(-x * x / two_s2) / norm;
        sum += k == 0 ? w[k] : 2.0f * w[k];
    }
    // A sum below 1 is left alone: the share of the cut-off tails is dropped, not moved back into
    // the centre.
    if (sum > 1.0f) {
        for (int k = 0; k <= h; ++k) w[k] /= sum;
    }
    return h;
}

// Copies spec[first..last] into copy and clears it there.
void take(float* spec, float* copy, int first, int last) {
    // The source must be emptied because the folds write their result into the same channels they
    // came from; without the copy, counts already spread would be spread again.
    for (int c = first; c <= last; ++c) {
        copy[c] = spec[c];
        spec[c] = 0.0f;
    }
}

// Folds the copied channels with one kernel.
void fold_constant(const float* w, int hw, const float* copy, int first, int last, float* spec, int lo, int hi) {
    for (int c = first; c <= last; ++c) {
        if (copy[c] > 0.0f) spread_channel(w, hw, copy[c], c, spec, lo, hi);
    }
}

// Folds the copied channels, each with the kernel of sigma_of(c).
template <class SigmaOf>
void fold_varying(const SpectrumEvaluation& ev, int nch, const float* copy, int first, int last, float* spec, int lo,
                  int hi, SigmaOf sigma_of) {
    // The kernel is built in the spectrum's shared synthesis memory and overwritten for each
    // channel, so a constant kernel stored there does not survive this call.
    SynthesisMemory& m = ev.work.synthesis_memory(ev.g);
    float* w = &m.dsigmad(0);
    for (int c = first; c <= last; ++c) {
        // Written as a negated comparison so that a NaN channel is skipped along with zero and
        // negative ones.
        if (!(copy[c] > 0.0f)) continue;
        const float sigma = sigma_of(c);
        const int hw = point_gauss_kernel(sigma, nch, w);
        m.kernel_half_width = hw;
        m.sigfwhm = sigma;
        spread_channel(w, hw, copy[c], c, spec, lo, hi);
    }
}

}  // namespace

// Mode 1 folds the working counts, mode 0 the total spectrum, and mode -1 the working counts with
// a widened resolution; another mode changes nothing.
void detector_convolution(const SpectrumEvaluation& ev, int mode, bool whole_spectrum) {
    if (mode != 1 && mode != 0 && mode != -1) return;
    const int g = ev.g;
    const FittedModel& model = ev.model;
    const GeometrySetup& gs = ev.setup.geometry_setup;
    // A synthesis folds the channels it works on (a summed spectrum's file channels); the
    // whole spectrum is folded on its own channels.
    const int nch = std::min(whole_spectrum ? gs.nch(g) : synthesis_channels(ev), ev.run.sizing.channel_extent());
    const ChannelSpan span = whole_spectrum ? ChannelSpan{1, gs.nch(g)} : synthesis_span(ev);
    const int c_lo = std::max(span.lo, 1);
    const int c_hi = std::min(span.hi, nch);
    // Shifted back by one so that index 1 is the first channel, matching spec and the channel
    // numbers.
    float* copy = ev.work.scratch_buffers.fold_copy.data() - 1;
    float* spec = mode == 0 ? &ev.spectra.totspc(1, g) - 1 : ev.work.channel_work.counts.data() - 1;
    const bool varying = model.geo_params.exp_par(exp_slot::kFwhmSlope, g) != 0.0f;

    if (mode == -1) {
        const float s_low = detector_sigma(model, g, c_lo, 3.0f);
        const float s_high = detector_sigma(model, g, c_lo, 1.0f);
        // Clears every channel, so counts outside first..last are not folded back.
        take(spec, copy, 1, nch);
        const int first = std::max(1, c_lo - (channel_int(kGaussTail * s_low) + 1));
        const int last = std::min(nch, c_hi + 1 + channel_int(kGaussTail * s_high));
        if (last < first) return;
        // At least 1, so a single-channel range does not divide by zero. The width factor falls
        // linearly from 3 at first to 1 at last: with first 101 and last 301, channel 201 gets 3 -
        // 2 * 100 / 200 = 2.
        const float span = static_cast<float>(std::max(last - first, 1));
        fold_varying(ev, nch, copy, first, last, spec, 1, nch, [&](int c) {
            return detector_sigma(model, g, c, 3.0f - 2.0f * static_cast<float>(c - first) / span);
        });
        return;
    }
    // With an energy-dependent width no single kernel fits, so modes 0 and 1 both build one per
    // channel.
    if (varying) {
        const int reach = channel_int(kGaussTail * detector_sigma(model, g, c_lo, 1.0f));
        const int first = std::max(1, c_lo - (reach + 1));
        const int last = std::min(nch, c_hi + 1 + reach);
        take(spec, copy, first, last);
        fold_varying(ev, nch, copy, first, last, spec, 1, nch,
                     [&](int c) { return detector_sigma(model, g, c, 1.0f); });
        return;
    }
    // In the other cases the kernel already in the synthesis memory is used as it stands, so it
    // must have been set before this call.
    if (mode == 1 && ev.setup.spread_setup.stragg_state(g) > StragglingState::kDetector)
        resolution_kernel(ev.setup, model, ev.work.synthesis_memory(g), g);
    const SynthesisMemory& m = ev.work.synthesis_memory(g);
    const int hw = m.kernel_half_width;
    const float* w = &m.dsigmad(0);
    if (mode == 1) {
        // Sources reach one half width beyond the span, since their tails fall inside it: span
        // 100..200 with hw 6 folds channels 94..206.
        const int first = std::max(1, c_lo - hw);
        const int last = std::min(c_hi + hw, nch);
        take(spec, copy, first, last);
        fold_constant(w, hw, copy, first, last, spec, 1, nch);
    } else {
        // Here both sources and targets stay within the span, leaving the total spectrum outside
        // it untouched.
        take(spec, copy, c_lo, c_hi);
        fold_constant(w, hw, copy, c_lo, c_hi, spec, c_lo, c_hi);
    }
}

void CONVFWHM(Vlkcom& v, int g, int mode, bool whole_spectrum) {
    detector_convolution(spectrum_evaluation(v, g), mode, whole_spectrum);
}

}  // namespace vlk
