#include "bayes/latent_fit.h"

#include <algorithm>
#include <cmath>

#include "simulation/simulation_driver.h"

namespace vlk {

namespace {

constexpr int kPixeLines[] = {kKa12, kLa12};

int spectra(const Vlkcom& v) { return v.sizing.ngeom(v.isample); }

// The line L of element j in PIXE spectrum g has a measured yield that takes part.
bool line_measured(const Vlkcom& v, int g, int j, int line) {
    return v.pixe_records.PIXEDATA(g, j).pixe_area[line] >= 1.0;
}

// Spectrum g takes part in the derivative tables and the sums: every spectrum, or only
// depth-profile spectra while sims_only is set.
bool takes_part(const Vlkcom& v, int g) {
    return !v.latent.sims_only || v.geometry_setup.is_sims(g);
}

// The channels that the figure of merit of spectrum g may take: from the first channel of
// window 1 to the last channel of window nroi; none (an empty span) when its window line is
// blank.
ChannelSpan fitted_channels(const GeometrySetup& gs, int g) {
    const int n = gs.nroi(g);
    if (n < 1) return {};
    return {gs.roi_lo(g, 1), gs.roi_hi(g, n)};
}

// Copies the simulation of spectrum g into scratch slot k: its fitted channels, none when it
// has no windows (the sums take no channel of it then either).
void copy_to_slot(Vlkcom& v, int g, int k) {
    const GeometrySetup& gs = v.geometry_setup;
    if (gs.is_pixe(g)) {
        for (int j = 1; j <= v.sizing.nels; ++j) {
            LineRecord& slot = v.latent.PIXERESULTS_total(g, j, k);
            for (int line : kPixeLines) {
                if (!line_measured(v, g, j, line)) continue;
                // The scratch copies are kept in single precision, like the spectra.
                slot[line] = static_cast<float>(v.spectrum_set.PIXEFIT(g, j)[line]);
            }
        }
        return;
    }
    const FArray<float, 2>& tot = v.spectrum_set.totspc;
    FArray<float, 3>& part = v.partial_spectra.partial;
    const ChannelSpan fitted = fitted_channels(gs, g);
    for (int c = fitted.lo; c <= fitted.hi; ++c) part(k, c, g) = tot(c, g);
}

// The channel rule on the fitted channels of spectrum g (none without windows).
void channel_diff(Vlkcom& v, int g) {
    const GeometrySetup& gs = v.geometry_setup;
    const FArray<float, 3>& part = v.partial_spectra.partial;
    FArray<float, 2>& diff = v.fit_target.latent_diff;
    const float dn = v.latent.lat_step_down;
    const float up = v.latent.lat_step_up;
    const ChannelSpan fitted = fitted_channels(gs, g);
    for (int c = fitted.lo; c <= fitted.hi; ++c)
        diff(c, g) = latent_derivative(part(1, c, g), part(2, c, g), part(3, c, g), dn, up);
}

// The rule on the measured line yields of PIXE spectrum g.
void pixe_diff(Vlkcom& v, int g) {
    const float dn = v.latent.lat_step_down;
    const float up = v.latent.lat_step_up;
    for (int j = 1; j <= v.sizing.nels; ++j) {
        for (int line : kPixeLines) {
            if (!line_measured(v, g, j, line)) continue;
            const LineRecord& y1 = v.latent.PIXERESULTS_total(g, j, 1);
            const LineRecord& y2 = v.latent.PIXERESULTS_total(g, j, 2);
            const LineRecord& y3 = v.latent.PIXERESULTS_total(g, j, 3);
            v.latent.b_ijk_PIXEtotal(g, j)[line] =
                latent_derivative(static_cast<float>(y1[line]), static_cast<float>(y2[line]),
                                  static_cast<float>(y3[line]), dn, up);
        }
    }
}

void spectrum_diff(Vlkcom& v, int g) {
    if (!takes_part(v, g)) return;
    if (v.geometry_setup.is_pixe(g)) pixe_diff(v, g);
    else channel_diff(v, g);
}

// The terms of the measured line yields of PIXE spectrum g.
void add_line_terms(const Vlkcom& v, int g, LatentSums& s) {
    for (int j = 1; j <= v.sizing.nels; ++j) {
        const PixeDataRecord& data = v.pixe_records.PIXEDATA(g, j);
        for (int line : kPixeLines) {
            if (!line_measured(v, g, j, line)) continue;
            const double d = data.pixe_area[line] - v.spectrum_set.PIXEFIT(g, j)[line];
            const double sigma = data.pixe_sigma[line];
            s.add(v, static_cast<float>(d), static_cast<float>(sigma * sigma),
                  static_cast<float>(v.latent.b_ijk_PIXEtotal(g, j)[line]));
        }
    }
}

void add_terms_of(Vlkcom& v, int g, LatentSums& s) {
    if (!v.fit_flags.recalc(g) || !takes_part(v, g)) return;
    if (v.geometry_setup.is_pixe(g)) add_line_terms(v, g, s);
    else add_spectrum_terms(v, g, s);
}

// One random exchange of two entries of order(1..n).
void random_swap(Vlkcom& v, FArray<int, 1>& order, int n) {
    const int a = std::min(static_cast<int>(static_cast<float>(n) * R(v)) + 1, n);
    const int b = std::min(static_cast<int>(static_cast<float>(n) * R(v)) + 1, n);
    if (a != b) std::swap(order(a), order(b));
}

}  // namespace

float latent_derivative(float y1, float y2, float y3, float dn, float up) {
    if ((y2 > y1 && y2 > y3) || (y2 < y1 && y2 < y3) || (y1 == y2 && y2 == y3)) return 0.0f;
    if (!(dn != 0.0f) || !(up != 0.0f) || !std::isfinite(dn) || !std::isfinite(up)) return 0.0f;
    const float r = (y3 - y2) / (y3 - y1);
    const float dm = (y2 - y1) / dn;
    const float dp = (y3 - y2) / up;
    const float d = (0.5f * (dm + dp) + 2.0f * (r * dm + (1.0f - r) * dp)) / 3.0f;
    return std::isfinite(d) ? d : 0.0f;
}

void DIF_LIMITS_K(Vlkcom& v, int k) {
    CALC_FUNCTION(v);
    for (int g = 1; g <= spectra(v); ++g) copy_to_slot(v, g, k);
}

void DIF_LIMITS_IONG_K(Vlkcom& v, int g, int k) {
    CALC_FUNCTION_IONG(v, g);
    copy_to_slot(v, g, k);
}

void MAKE_LATENT_DIFF(Vlkcom& v) {
    for (int g = 1; g <= spectra(v); ++g) spectrum_diff(v, g);
}

void MAKE_LATENT_DIFF_IONG(Vlkcom& v, int g) { spectrum_diff(v, g); }

void MAKE_LATENT_DIFF_PIXETOTAL(Vlkcom& v, int g) { pixe_diff(v, g); }

void CALCULATE_ERROR_LATENT(const Vlkcom& v, float d, float& var) {
    if (v.run_options.x2_plain) return;
    const float c = v.run_options.log_cutoff_sq;
    const float e = d * d;
    const float t = e / var;
    if (t > c) var = e / (c + std::log(t + 1.0f - c));
}

void LatentSums::add(const Vlkcom& v, float d, float var, float D) {
    if (!(var > 0.0f)) return;
    CALCULATE_ERROR_LATENT(v, d, var);
    if (!(var > 0.0f) || !std::isfinite(var)) return;
    const double w = 1.0 / static_cast<double>(var);
    s0 += w;
    s1 += static_cast<double>(d) * D * w;
    s2 += D * w;
    s3 += static_cast<double>(D) * D * w;
}

void latent_result(LatentState& lat, const LatentSums& s, float lo, float hi) {
    lat.lat_dl = 0.0f;
    lat.lat_sl = 0.0f;
    lat.lat_sl_known = true;
    if (s.s3 == 0.0) return;
    const double dl = s.s1 / s.s3;
    lat.lat_dl = std::min(std::max(static_cast<float>(dl), lo), hi);
    lat.lat_sl_known = s.standard_error(lat.lat_sl);
}

bool LatentSums::standard_error(float& sl) const {
    const double den = s3 * s0 - s2 * s2;
    if (!(den > 0.0 && std::isfinite(den))) return false;
    sl = static_cast<float>(std::sqrt(s0 / den));
    return true;
}

void add_spectrum_terms(Vlkcom& v, int g, LatentSums& s) {
    const GeometrySetup& gs = v.geometry_setup;
    const FArray<float, 2>& data = v.fit_target.mcmcdata;
    const FArray<float, 2>& var = v.fit_target.mcmcvar;
    const FArray<float, 2>& diff = v.fit_target.latent_diff;
    const FArray<float, 3>& part = v.partial_spectra.partial;
    SynthesisMemory& m = v.synthesis_memory(g);
    m.fit_lo(1) = gs.roi_lo(g, 1) + m.low_shift;
    for (int w = 2; w <= gs.nroi(g); ++w) m.fit_lo(w) = std::max(m.fit_lo(1), gs.roi_lo(g, w));
    for (int w = 1; w <= gs.nroi(g); ++w) {
        for (int c = m.fit_lo(w); c <= gs.roi_hi(g, w); ++c)
            s.add(v, data(c, g) - part(2, c, g), var(c, g), diff(c, g));
    }
}

void LATENT_FUNCTION_1(Vlkcom& v) {
    LatentSums s;
    for (int g = 1; g <= spectra(v); ++g) add_terms_of(v, g, s);
    latent_result(v.latent, s, v.latent.lat_dl_min, v.latent.lat_dl_max);
}

void LATENT_FUNCTION_IONG(Vlkcom& v, int g) {
    LatentSums s;
    if (takes_part(v, g)) {
        if (v.geometry_setup.is_pixe(g)) add_line_terms(v, g, s);
        else add_spectrum_terms(v, g, s);
    }
    latent_result(v.latent, s, v.latent.lat_dl_min, v.latent.lat_dl_max);
}

void RANDOM_NLAY(Vlkcom& v) {
    FArray<int, 1>& order = v.sample_layer.lay_order;
    const int n = v.sample.nlay;
    for (int i = 1; i <= n; ++i) order(i) = i;
    if (n < 1) return;
    const int swaps = std::max(1, n / 3);
    for (int s = 0; s < swaps; ++s) random_swap(v, order, n);
}

void RANDOM_NMOLS(Vlkcom& v) {
    FArray<int, 1>& order = v.sample_layer.mol_order;
    const int n = v.sizing.nmols;
    for (int s = 0; s < n; ++s) random_swap(v, order, n);
}

}  // namespace vlk
