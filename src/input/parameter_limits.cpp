#include "input/parameter_limits.h"

#include <algorithm>
#include <utility>

#include "datamodel/calibration_scale.h"
#include "toolbox/format.h"

namespace vlk {

namespace {

// Amplitude maxima of the calibration and charge slots, in the order they are checked.
struct AmplitudeMaximum {
    exp_slot::Slot slot;
    float maximum;
    const char* message;
};
constexpr AmplitudeMaximum kMaxima[] = {
    {exp_slot::kGain, 0.5f, "Corrected chconv to maximum value which is 0.5"},
    {exp_slot::kOffset, 50.0f, "Corrected choff to maximum value which is 50"},
    {exp_slot::kQuadratic, 0.5f, "Corrected chquad to maximum value which is 0.5"},
    {exp_slot::kCharge, 0.5f, "Corrected chsolcha to maximum value which is 0.5"},
};

void clamp_amplitudes(Vlkcom& v, int g, bool repeat_run) {
    for (const AmplitudeMaximum& m : kMaxima) {
        float& a = v.geo_params.chpar(m.slot, g);
        // The offset of a depth profile is a depth: its amplitude has no maximum.
        const bool limited = !repeat_run && !(m.slot == exp_slot::kOffset && v.geometry_setup.is_sims(g));
        if (limited && a > m.maximum) {
            fmt::Line line;
            line.text(m.message);
            if (m.slot == exp_slot::kCharge) line.list(a);
            v.platform->console_write(line.str());
            a = m.maximum;
        } else if (a < 0.0f) {
            a = 0.0f;
        }
    }
}

// The width of the last channel that the fit keeps, as a fraction of the gain's lower limit.
constexpr double kLeastLastStep = 1e-3;

// A quadratic term below 0 moves only where the energy still rises over the channels of
// spectrum g (and of every spectrum that takes its calibration over), the gain anywhere
// within its limits: the step of the last channel, gain + (2n - 1) quad (see
// smallest_channel_step), stays at least kLeastLastStep of the gain. A starting
// calibration that comes nearer its turn than the gain's lower limit allows keeps its
// quadratic term as the lowest, and the gain's lower limit is raised instead, never above
// the starting gain, whose own last step the geometry reader has found above 0.
void keep_calibration_rising(Vlkcom& v, int g) {
    GeoParams& p = v.geo_params;
    const float quad = p.exp_par(exp_slot::kQuadratic, g);
    if (!(quad < 0.0f)) return;
    // m = 2n - 1 for the n channels of g; a spectrum k that takes the calibration over on
    // channels r = summing_ratio(k, g) times as wide has the step gain + (2 n_k - 1) r quad
    // (in g's terms, times r) at its last channel.
    const GeometrySetup& gs = v.geometry_setup;
    double m = 2.0 * gs.nch(g) - 1.0;
    const FArray<int, 2>& link3 = v.batch_entry.link3;
    for (int k = 1; link3.allocated() && k <= v.sizing.ngeom(v.isample); ++k)
        if (link3(v.isample, k) == g) m = std::max(m, summing_ratio(gs, k, g) * (2.0 * gs.nch(k) - 1.0));
    if (m < 3.0) return;  // fewer than two channels
    const float gain = p.exp_par(exp_slot::kGain, g);
    float& gain_lo = p.xparx(g, exp_slot::kGain, 1);
    float& quad_lo = p.xparx(g, exp_slot::kQuadratic, 1);
    const bool gain_fitted = p.fit_par(exp_slot::kGain, g);
    const auto steepest = static_cast<float>(-(1.0 - kLeastLastStep) * (gain_fitted ? gain_lo : gain) / m);
    if (quad >= steepest) {
        quad_lo = std::max(quad_lo, steepest);
        return;
    }
    quad_lo = quad;
    if (gain_fitted) {
        const auto least_gain = static_cast<float>(-quad * m / (1.0 - kLeastLastStep));
        gain_lo = std::min(gain, std::max(gain_lo, least_gain));
    }
}

}  // namespace

void CHANGPAR(Vlkcom& v) {
    const int ngeom = v.sizing.ngeom(v.isample);
    const bool repeat_run = v.run_options.talk_char == 'r';
    for (int g = 1; g <= ngeom; ++g) clamp_amplitudes(v, g, repeat_run);
    CHANGPAR_2(v);
    MsPoly& ms = v.ms_poly;
    for (int g = 1; g <= ngeom; ++g) {
        for (int i = 1; i <= v.sizing.nels; ++i) {
            if (ms.ms_fit(i, g) != 1) continue;
            for (int c = 1; c <= 3; ++c) ms.xmspolyx(i, c, g) = ms.mspoly(i, c, g);
        }
    }
}

void CHANGPAR_2(Vlkcom& v) {
    const int ngeom = v.sizing.ngeom(v.isample);
    GeoParams& p = v.geo_params;
    for (int g = 1; g <= ngeom; ++g) {
        for (int k = 1; k <= v.run_constants.npargeo; ++k) {
            if (k == exp_slot::kUnassigned) continue;
            const float x = p.exp_par(k, g);
            const float c = p.chpar(k, g);
            float lo = 0.0f, hi = 0.0f;
            if (k == exp_slot::kGain || k == exp_slot::kCharge || k == exp_slot::kQuadratic) {  // relative amplitudes
                lo = (1.0f - c) * x;
                hi = (1.0f + c) * x;
            } else if (k == exp_slot::kOffset) {  // offset: amplitude in channels of the gain
                lo = x - c * p.exp_par(exp_slot::kGain, g);
                hi = x + c * p.exp_par(exp_slot::kGain, g);
            } else {
                lo = x - c;
                hi = x + c;
            }
            if (lo > hi) std::swap(lo, hi);
            p.xparx(g, k, 1) = lo;
            p.xparx(g, k, 2) = hi;
            p.xparx(g, k, 3) = x;
        }
        keep_calibration_rising(v, g);
    }
}

void CHPAR_REPEAT(Vlkcom& v) {
    const int ngeom = v.sizing.ngeom(v.isample);
    for (int g = 1; g <= ngeom; ++g) {
        for (int k = 1; k <= v.run_constants.npargeo; ++k) {
            const bool beam = k == exp_slot::kBeamEnergy;
            v.geo_params.chpar(k, g) = beam ? 0.5f * v.geo_params.exp_par(exp_slot::kBeamEnergy, g) : 1e22f;
        }
    }
}

}  // namespace vlk
