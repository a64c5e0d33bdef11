#include "physics/detector_response.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "toolbox/free_form.h"
#include "toolbox/numerics.h"
#include "platform/run_stop.h"
#include "toolbox/constants.h"
#include "toolbox/exp_floats.h"

namespace vlk {
namespace {

// Lowest and highest energy the efficiency grid must span.
void efficiency_span(const Vlkcom& v, int g, float& bottom, float& top) {
    const float n = static_cast<float>(v.geometry_setup.nch(g));
    const FArray<float, 2>& p = v.geo_params.exp_par;
    if (v.run_options.option_number == 0) {
        const float gain = p(exp_slot::kGain, g), offset = p(exp_slot::kOffset, g), quad = p(exp_slot::kQuadratic, g);
        top = quad * n * n + gain * n + offset + gain;
        bottom = offset;
        return;
    }
    const FArray<float, 3>& lim = v.geo_params.xparx;
    const float gain = lim(g, exp_slot::kGain, 2), offset = lim(g, exp_slot::kOffset, 2);
    const float quad = lim(g, exp_slot::kQuadratic, 2);
    top = quad * n * n + gain * n + offset + gain;
    bottom = lim(g, exp_slot::kOffset, 1) - gain;
}

}  // namespace

void EFFICIENCY(Vlkcom& v) {
    const int g = v.iong;
    FArray<float, 2>& effi = v.detector_setup.effi;
    if (v.geometry_setup.is_nrp(g)) {
        if (effi(1, g) == 0.0f) effi(1, g) = 1.0f;
        return;
    }
    DetectorSetup& d = v.detector_setup;
    const int n = v.geometry_setup.nch(g);
    float bottom = 0.0f, top = 0.0f;
    efficiency_span(v, g, bottom, top);
    d.effi_step(g) = (top - bottom) / static_cast<float>(2 * n - 1);
    d.effi_emin(g) = bottom - d.effi_step(g);
    d.effi_npts(g) = 2 * n + 1;
    const int last = 2 * n + 1;

    // The keyword reader has checked that the file exists; one that has gone since is an
    // error, not an efficiency of 1.
    const auto file = FreeFormReader::open(d.effi_file(g));
    if (!file) fatal(*v.platform, " Efficiency file " + d.effi_file(g) + " cannot be opened");
    float ea = 0.0f, fa = 0.0f;
    if (!file->try_read(ea, fa)) return;
    float eb = ea, fb = fa;
    for (int k = 0; k <= last; ++k) {
        const float e = d.effi_emin(g) + static_cast<float>(k) * d.effi_step(g);
        if (ea > e) {
            effi(k, g) = fa;
            continue;
        }
        while (e > eb) {
            float en = 0.0f, fn = 0.0f;
            if (!file->try_read(en, fn)) {
                for (int r = k; r <= last; ++r) effi(r, g) = fb;
                return;
            }
            ea = eb;
            fa = fb;
            eb = en;
            fb = fn;
        }
        // Two pairs at one energy (or the first pair alone, at the grid energy) give no
        // line to interpolate on.
        effi(k, g) = ea == eb ? fb : INTERP2PTS(ea, fa, eb, fb, e);
    }
}

int gauss_kernel_half_width(float sigma, int nch) {
    int h = std::max(channel_int(kGaussTail * sigma) + 1, 5);
    if (h >= nch) h = nch - 1;
    return h;
}

int simpson_gauss_kernel(float sigma, int nch, float* w) {
    const int h = gauss_kernel_half_width(sigma, nch);
    const float two_s2 = 2.0f * sigma * sigma;
    // The exponent of the Gaussian at half-channel point i.
    auto exponent = [two_s2](int i) {
        const float x = static_cast<float>(i) / 2.0f;
        return -(x * x) / two_s2;
    };
    const float norm = kSqrt2Pi * sigma;
    // The channels are taken in runs, each stage over a whole run, so that the divisions
    // and exponentials of a run go through the vector unit together; every weight is the
    // same expression as alone (exp_floats gives exp_float's very floats), and the wings
    // are summed in channel order.
    constexpr int kRun = 64;
    // The Gaussian at the edges k0 - 1/2 .. k0 + m - 1/2 of a run's channels, then at their
    // centres k0 .. k0 + m - 1; the first edge is the last one of the run before, or, in the
    // first run, the edge of the centre channel.
    float g[2 * kRun + 1];
    float wings = 0.0f;
    float odd = 0.0f;  // the Gaussian at the upper edge of the centre channel
    for (int k0 = 1; k0 <= h; k0 += kRun) {
        const int m = std::min(kRun, h - k0 + 1);
        float* edge = g;
        float* centre = g + m + 1;
        for (int i = 0; i < m; ++i) {
            centre[i] = exponent(2 * (k0 + i));
            edge[i + 1] = exponent(2 * (k0 + i) + 1);
        }
        if (k0 == 1) {
            edge[0] = exponent(1);
            exp_floats(g, g, 2 * m + 1);
            odd = edge[0];
        } else {
            exp_floats(g + 1, g + 1, 2 * m);
        }
        float* wk = w + k0;
        for (int i = 0; i < m; ++i) wk[i] = ((edge[i] + edge[i + 1]) / 6.0f + 2.0f / 3.0f * centre[i]) / norm;
        for (int i = 0; i < m; ++i) wings += wk[i];
        g[0] = edge[m];
    }
    if (h < 1) odd = exp_float(exponent(1));
    w[0] = (2.0f / 3.0f + 1.0f / 3.0f * odd) / norm;
    const float sum = w[0] + 2.0f * wings;
    if (sum > 1.0f) {
        for (int k = 0; k <= h; ++k) w[k] /= sum;
    }
    return h;
}

void resolution_kernel(const SampleSetup& setup, const FittedModel& model, SynthesisMemory& m, int g) {
    const float gain = model.geo_params.exp_par(exp_slot::kGain, g);
    const float fwhm = model.geo_params.exp_par(exp_slot::kFwhm, g);
    const float sigma = std::max(fwhm / kFwhmPerSigma / gain, 0.001f);
    m.sigfwhm = sigma;
    m.kernel_half_width = simpson_gauss_kernel(sigma, setup.geometry_setup.nch(g), &m.dsigmad(0));
}

void ICONV(Vlkcom& v, int g) { resolution_kernel(v, v, v.synthesis_memory(g), g); }

}  // namespace vlk
