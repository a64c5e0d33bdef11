#include "physics/detector_response.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "toolbox/free_form.h"
#include "toolbox/numerics.h"
#include "platform/run_stop.h"
#include "toolbox/constants.h"
#include "toolbox/exp_floats.h"
#include "toolbox/exp_lanes.h"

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

namespace {

// The Gaussian's exponent at half-channel point i: -(i/2)^2 / (2 sigma^2).
float half_channel_exponent(int i, float two_s2) {
    const float x = static_cast<float>(i) / 2.0f;
    return -(x * x) / two_s2;
}

// Channel k's weight from the Gaussian at its edges and centre: Simpson's rule over the
// channel, divided by the Gaussian's norm.
float channel_weight(float lower, float centre, float upper, float norm) {
    return ((lower + upper) / 6.0f + 2.0f / 3.0f * centre) / norm;
}

// The centre channel's weight: Simpson's rule over the channel, its edges symmetric.
float centre_weight(float sigma) {
    const float upper_edge = exp_float(half_channel_exponent(1, 2.0f * sigma * sigma));
    return (2.0f / 3.0f + 1.0f / 3.0f * upper_edge) / (kSqrt2Pi * sigma);
}

// w[0], then every weight divided by the sum of the kernel when it exceeds 1; the wings are
// summed in channel order.
void centre_and_sum(float sigma, int h, float* w) {
    w[0] = centre_weight(sigma);
    float wings = 0.0f;
    for (int k = 1; k <= h; ++k) wings += w[k];
    const float sum = w[0] + 2.0f * wings;
    if (sum > 1.0f) {
        for (int k = 0; k <= h; ++k) w[k] /= sum;
    }
}

// The wings w[1..h] in runs of channels, each stage over a whole run, so that the divisions
// and exponentials of a run go through the vector unit together (exp_floats gives
// exp_float's very floats).
void wings_in_runs(float sigma, int h, float* w) {
    const float two_s2 = 2.0f * sigma * sigma;
    const float norm = kSqrt2Pi * sigma;
    constexpr int kRun = 64;
    // The Gaussian at the edges k0 - 1/2 .. k0 + m - 1/2 of a run's channels, then at their
    // centres k0 .. k0 + m - 1; the first edge is the last one of the run before, or, in the
    // first run, the edge of the centre channel.
    float g[2 * kRun + 1];
    g[0] = exp_float(half_channel_exponent(1, two_s2));
    for (int k0 = 1; k0 <= h; k0 += kRun) {
        const int m = std::min(kRun, h - k0 + 1);
        float* edge = g;
        float* centre = g + m + 1;
        for (int i = 0; i < m; ++i) {
            centre[i] = half_channel_exponent(2 * (k0 + i), two_s2);
            edge[i + 1] = half_channel_exponent(2 * (k0 + i) + 1, two_s2);
        }
        exp_floats(g + 1, g + 1, 2 * m);
        float* wk = w + k0;
        for (int i = 0; i < m; ++i) wk[i] = channel_weight(edge[i], centre[i], edge[i + 1], norm);
        g[0] = edge[m];
    }
}

#ifdef VLK_EXP_X86
__attribute__((target("avx512f"))) inline __m512 half_channel_exponent16(__m512i i, __m512 two_s2) {
    // Halving is exact, as a product or a quotient. The masked conversion with every lane
    // set is the plain one; it names a source for the unset lanes, which keeps GCC's header
    // from reading an undefined register.
    const __m512 x = _mm512_mul_ps(_mm512_mask_cvtepi32_ps(_mm512_setzero_ps(), 0xffff, i), _mm512_set1_ps(0.5f));
    const __m512i sign = _mm512_set1_epi32(static_cast<int>(0x80000000u));
    const __m512 minus_x2 = _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(_mm512_mul_ps(x, x)), sign));
    return _mm512_div_ps(minus_x2, two_s2);
}

// The weights of channels k0 .. k0 + 15 (an edge shared by two channels is computed for
// each): the same operations lane by lane as channel_weight and half_channel_exponent, so
// the very same floats.
__attribute__((target("avx512f"))) inline __m512 wing_chunk(int k0, __m512 two_s2, __m512 norm) {
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i c = _mm512_add_epi32(_mm512_set1_epi32(k0), lane);
    const __m512i twice = _mm512_add_epi32(c, c);
    const __m512 lower = exp_lanes::exp16(half_channel_exponent16(_mm512_sub_epi32(twice, one), two_s2));
    const __m512 centre = exp_lanes::exp16(half_channel_exponent16(twice, two_s2));
    const __m512 upper = exp_lanes::exp16(half_channel_exponent16(_mm512_add_epi32(twice, one), two_s2));
    const __m512 simpson = _mm512_add_ps(_mm512_div_ps(_mm512_add_ps(lower, upper), _mm512_set1_ps(6.0f)),
                                         _mm512_mul_ps(_mm512_set1_ps(2.0f / 3.0f), centre));
    return _mm512_div_ps(simpson, norm);
}

inline __mmask16 live_lanes(int k0, int h) {
    const int left = h - k0 + 1;
    return static_cast<__mmask16>(left >= 16 ? 0xffffu : (1u << left) - 1u);
}

// The wings sixteen channels at a time.
__attribute__((target("avx512f"))) void wings_in_registers(float sigma, int h, float* w) {
    const __m512 two_s2 = _mm512_set1_ps(2.0f * sigma * sigma);
    const __m512 norm = _mm512_set1_ps(kSqrt2Pi * sigma);
    for (int k0 = 1; k0 <= h; k0 += 16) _mm512_mask_storeu_ps(w + k0, live_lanes(k0, h), wing_chunk(k0, two_s2, norm));
}

// The whole kernel sixteen channels at a time. A kernel of up to 64 channels each way, the
// depth spread's usual one, stays in registers until it is final: its wings are summed (in
// channel order) from a copy, and normalised, when they are, before they are stored; a
// wider one is stored and then summed.
__attribute__((target("avx512f"))) int kernel_in_registers(float sigma, int nch, float* w) {
    constexpr int kHeld = 4;
    const int h = gauss_kernel_half_width(sigma, nch);
    if (h > 16 * kHeld) {
        wings_in_registers(sigma, h, w);
        centre_and_sum(sigma, h, w);
        return h;
    }
    // The centre first: its exponential runs beside the wings'.
    float w0 = centre_weight(sigma);
    const __m512 two_s2 = _mm512_set1_ps(2.0f * sigma * sigma);
    const __m512 norm = _mm512_set1_ps(kSqrt2Pi * sigma);
    const int chunks = (h + 15) / 16;
    __m512 chunk[kHeld];
    alignas(64) float held[16 * kHeld];
    for (int k = 0; k < chunks; ++k) {
        chunk[k] = wing_chunk(1 + 16 * k, two_s2, norm);
        _mm512_store_ps(held + 16 * k, chunk[k]);
    }
    float wings = 0.0f;
    for (int k = 0; k < h; ++k) wings += held[k];
    const float sum = w0 + 2.0f * wings;
    if (sum > 1.0f) {
        w0 /= sum;
        for (int k = 0; k < chunks; ++k) chunk[k] = _mm512_div_ps(chunk[k], _mm512_set1_ps(sum));
    }
    w[0] = w0;
    for (int k = 0; k < chunks; ++k) _mm512_mask_storeu_ps(w + 1 + 16 * k, live_lanes(1 + 16 * k, h), chunk[k]);
    return h;
}
#endif

int kernel_in_runs(float sigma, int nch, float* w) {
    const int h = gauss_kernel_half_width(sigma, nch);
    wings_in_runs(sigma, h, w);
    centre_and_sum(sigma, h, w);
    return h;
}

using KernelBuilder = int (*)(float, int, float*);

KernelBuilder builder_in(ExpLanes lanes) {
#ifdef VLK_EXP_X86
    if (lanes == ExpLanes::avx512) return kernel_in_registers;
#else
    (void)lanes;
#endif
    return kernel_in_runs;
}

}  // namespace

int simpson_gauss_kernel_on(ExpLanes lanes, float sigma, int nch, float* w) { return builder_in(lanes)(sigma, nch, w); }

int simpson_gauss_kernel(float sigma, int nch, float* w) {
    // A depth-spread synthesis builds a kernel for nearly every deposit, hundreds per
    // spectrum: with AVX-512 it is built in registers.
    static const KernelBuilder widest =
        builder_in(exp_lanes_available(ExpLanes::avx512) ? ExpLanes::avx512 : ExpLanes::scalar);
    return widest(sigma, nch, w);
}

float resolution_sigma(const FittedModel& model, int g, float gain) {
    return std::max(model.geo_params.exp_par(exp_slot::kFwhm, g) / kFwhmPerSigma / gain, 0.001f);
}

void resolution_kernel(const SampleSetup& setup, const FittedModel& model, SynthesisMemory& m, int g) {
    const float sigma = resolution_sigma(model, g, model.geo_params.exp_par(exp_slot::kGain, g));
    m.sigfwhm = sigma;
    m.kernel_half_width = simpson_gauss_kernel(sigma, setup.geometry_setup.summed_file_channels(g), &m.dsigmad(0));
}

void ICONV(Vlkcom& v, int g) { resolution_kernel(v, v, v.synthesis_memory(g), g); }

}  // namespace vlk
