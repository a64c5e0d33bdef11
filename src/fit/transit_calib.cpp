// The trial move of the per-spectrum experiment parameters (energy calibration, charge, beam
// energy, angles, detector resolution), the exponential background of NDP spectra and the
// multiple-scattering correction. A change of a calibration slot or of the beam energy may be
// partly compensated by another slot of the same spectrum, so that the energy of a channel in
// the fitted range, or the position of the spectrum's features, stays nearly where it was. Every
// fitted slot of every spectrum is then clamped and its dependent set-up redone.
#include <array>
#include <cmath>
#include <utility>

#include "fit/correction_limits.h"
#include "fit/experiment_limits.h"
#include "fit/transit.h"
#include "physics/fit_background.h"

namespace vlk {

namespace {

// The values of the slots a call has changed, as they were before the call: the moves and their
// compensations change at most two slots each, nine moves in all.
class SlotsBefore {
public:
    explicit SlotsBefore(const GeoParams& gp) : gp_(gp) {}

    // Records the present value of slot k of spectrum g unless it is already recorded.
    void keep(int k, int g) {
        for (int i = 0; i < n_; ++i) {
            if (slots_[i].k == k && slots_[i].g == g) return;
        }
        slots_[n_++] = {k, g, gp_.exp_par(k, g)};
    }

    // The value of slot k of spectrum g before the call.
    float before(int k, int g) const {
        for (int i = 0; i < n_; ++i) {
            if (slots_[i].k == k && slots_[i].g == g) return slots_[i].value;
        }
        return gp_.exp_par(k, g);
    }

private:
    struct Slot {
        int k = 0, g = 0;
        float value = 0;
    };
    const GeoParams& gp_;
    std::array<Slot, 18> slots_{};
    int n_ = 0;
};

struct CalibMove {
    Vlkcom& v;
    SlotsBefore& kept;
    float e = 0;  // exponent of var of every slot move of the call
    int g = 0;    // the spectrum drawn for the present slot move

    int spectra() const { return v.sizing.ngeom(v.isample); }
    float& P(int k) { return v.geo_params.exp_par(k, g); }
    bool F(int k) const { return v.geo_params.fit_par(k, g); }
    float chpar(int k) const { return v.geo_params.chpar(k, g); }
    float step(float a) { return a * std::pow(v.fit_run.var, e) * RGAUSS(v); }
    void draw_spectrum() { g = static_cast<int>(static_cast<float>(spectra()) * R(v)) + 1; }

    // The share c of a compensation, then a channel x of the fitted range (of the whole
    // spectrum when it has no windows).
    std::pair<float, float> share_and_channel() {
        const float c = (R(v) + 0.5f) / 1.5f;
        const ChannelSpan span = v.geometry_setup.window_span(g);
        const float lo = static_cast<float>(span.lo);
        const float hi = static_cast<float>(span.hi);
        return {c, lo + (hi - lo) * R(v)};
    }

    // Slot k of the present spectrum changes (when fitted); returns whether it moved, with its
    // change d and the compensation choice u drawn after it.
    struct Moved {
        bool moved = false;
        float old = 0;  // the slot's value before the move
        float d = 0;    // its change
        float u = 0;    // the compensation choice
    };
    Moved relative(int k, float a) {
        draw_spectrum();
        if (!F(k)) return {};
        kept.keep(k, g);
        const float old = P(k);
        P(k) = P(k) * (1.0f + step(a) * chpar(k));
        const float d = P(k) - old;
        return {true, old, d, R(v)};
    }
    Moved additive(int k, float a, bool compensated) {
        draw_spectrum();
        if (!F(k)) return {};
        kept.keep(k, g);
        const float old = P(k);
        P(k) = P(k) + step(a) * chpar(k);
        const float d = P(k) - old;
        return {true, old, d, compensated ? R(v) : 0.0f};
    }

    void quadratic() {
        const auto [moved, old, d, u] = relative(exp_slot::kQuadratic, 0.4f);
        if (!moved) return;
        if (u < 0.3f && F(exp_slot::kGain)) {
            const auto [c, x] = share_and_channel();
            kept.keep(exp_slot::kGain, g);
            P(exp_slot::kGain) = P(exp_slot::kGain) - c * x * d;
        } else if (u > 0.3f && u < 0.7f && F(exp_slot::kOffset)) {
            const auto [c, x] = share_and_channel();
            kept.keep(exp_slot::kOffset, g);
            P(exp_slot::kOffset) = P(exp_slot::kOffset) - c * x * x * d;
        }
    }

    void gain() {
        const auto [moved, old, d, u] = relative(exp_slot::kGain, 0.4f);
        if (!moved) return;
        if (u < 0.3f && F(exp_slot::kQuadratic)) {
            const auto [c, x] = share_and_channel();
            kept.keep(exp_slot::kQuadratic, g);
            P(exp_slot::kQuadratic) = P(exp_slot::kQuadratic) - c * d / x;
        } else if (u > 0.3f && u < 0.7f && F(exp_slot::kOffset)) {
            const auto [c, x] = share_and_channel();
            kept.keep(exp_slot::kOffset, g);
            P(exp_slot::kOffset) = P(exp_slot::kOffset) - c * x * d;
        } else if (u > 0.7f && u < 0.9f && F(exp_slot::kBeamEnergy)) {
            const float f = P(exp_slot::kGain) / old - 1.0f;
            kept.keep(exp_slot::kBeamEnergy, g);
            P(exp_slot::kBeamEnergy) = (1.0f + R(v) * f) * P(exp_slot::kBeamEnergy) - f * P(exp_slot::kOffset);
        }
    }

    void offset() {
        const auto [moved, old, d, u] = additive(exp_slot::kOffset, 0.5f, true);
        if (!moved) return;
        if (u < 0.3f && F(exp_slot::kQuadratic)) {
            const auto [c, x] = share_and_channel();
            kept.keep(exp_slot::kQuadratic, g);
            P(exp_slot::kQuadratic) = P(exp_slot::kQuadratic) - c * d / (x * x);
        } else if (u > 0.3f && u < 0.7f && F(exp_slot::kGain)) {
            const auto [c, x] = share_and_channel();
            kept.keep(exp_slot::kGain, g);
            P(exp_slot::kGain) = P(exp_slot::kGain) - c * d / x;
        } else if (u > 0.7f && u < 0.9f && F(exp_slot::kBeamEnergy)) {
            kept.keep(exp_slot::kBeamEnergy, g);
            P(exp_slot::kBeamEnergy) = P(exp_slot::kBeamEnergy) + R(v) * d;
        }
    }

    void beam_energy() {
        const auto [moved, old, d, u] = additive(exp_slot::kBeamEnergy, 0.5f, true);
        if (!moved) return;
        if (u < 0.3f && F(exp_slot::kGain)) {
            const float ratio = (P(exp_slot::kBeamEnergy) - P(exp_slot::kOffset)) / (old - P(exp_slot::kOffset));
            kept.keep(exp_slot::kGain, g);
            P(exp_slot::kGain) = P(exp_slot::kGain) * (1.0f + R(v) * (ratio - 1.0f));
        } else if (u > 0.3f && u < 0.7f && F(exp_slot::kOffset)) {
            kept.keep(exp_slot::kOffset, g);
            P(exp_slot::kOffset) = P(exp_slot::kOffset) + R(v) * d;
        }
    }

    // A slot without compensation: the charge (relative step) and the resolution.
    void plain(int k, float a, bool relative_step) {
        if (relative_step) {
            draw_spectrum();
            if (!F(k)) return;
            kept.keep(k, g);
            P(k) = P(k) * (1.0f + step(a) * chpar(k));
            return;
        }
        additive(k, a, false);
    }

    // An angle: a general geometry's three are kept to a set-up right after the move, while
    // the other two are those of a set-up still (a later angle move of the call, on the same
    // spectrum, is judged against it); the exit angle may move along.
    void angle(int k) {
        draw_spectrum();
        if (!F(k)) return;
        kept.keep(k, g);
        kept.keep(exp_slot::kExitAngle, g);
        const float old = P(k);
        P(k) = P(k) + step(0.5f) * chpar(k);
        move_exit_angle_along(v, v, k, g, old, v);
    }
};

// The exponential background of the NDP spectra: its fitted parameters scaled by a factor near
// 1, and guessed anew from the data when they have the wrong signs.
void move_ndp_background(Vlkcom& v) {
    bool ndp = false;
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) ndp = ndp || v.geometry_setup.is_ndp(g);
    if (!ndp) return;
    const RunOptions& ro = v.run_options;
    GeoParams& gp = v.geo_params;
    const float var = v.fit_run.var;
    if (ro.ndp_amp_fit == 1) gp.ndp_amp = gp.ndp_amp * (1.0f + 0.2f * ro.ndp_amp_step * var * RGAUSS(v));
    if (ro.ndp_slope_fit == 1) gp.ndp_slope = gp.ndp_slope * (1.0f + 0.2f * ro.ndp_slope_step * var * RGAUSS(v));
    if (gp.ndp_amp <= 0.0f || gp.ndp_slope >= 0.0f) GUESS_NDPEXP(v);
}

// The multiple-scattering correction of every element on a spectrum drawn per element: either
// its first three (all four when it is not tied to a cut-off) coefficients, or its last two
// while its value at the first fitted channel is kept.
void move_ms_correction(Vlkcom& v) {
    const int ngeom = v.sizing.ngeom(v.isample);
    // A spectrum is drawn for the whole move and left unused (each element draws its own):
    // the draw keeps the sequence of random numbers.
    static_cast<void>(R(v));
    const float s = std::pow(v.fit_run.var, 1.0f + 0.5f * R(v));
    const float u = R(v);
    MsPoly& ms = v.ms_poly;
    const float a = 0.2f * v.run_options.mspoly_step * s;
    for (int i = 1; i <= v.sizing.nels; ++i) {
        const int g = static_cast<int>(static_cast<float>(ngeom) * R(v)) + 1;
        if (ms.ms_fit(i, g) != 1) continue;
        auto scale = [&](int first, int last) {
            for (int c = first; c <= last; ++c) ms.mspoly(i, c, g) = ms.mspoly(i, c, g) * (1.0f + a * RGAUSS(v));
        };
        if (u < 0.7f) {
            if (ms.ms_mode(i, g) == 2) {
                scale(1, 4);
            } else {
                scale(1, 3);
                LIMITMS(v, i, g);
            }
        } else {
            // The first fitted channel (the first channel without windows).
            const float x = static_cast<float>(v.geometry_setup.window_span(g).lo);
            const float y = ms.mspoly(i, 1, g) + ms.mspoly(i, 2, g) * x + ms.mspoly(i, 3, g) * x * x +
                            ms.mspoly(i, 4, g) * x * x * x;
            scale(3, 4);
            LIMITMS1(v, i, x, y, g);
        }
    }
}

}  // namespace

void TRANSIT_CALIB(Vlkcom& v) {
    move_ndp_background(v);
    SlotsBefore kept(v.geo_params);
    CalibMove move{v, kept, 0.4f + 0.6f * R(v), 0};
    move.quadratic();
    move.gain();
    move.offset();
    move.plain(exp_slot::kCharge, 0.5f, true);
    move.beam_energy();
    move.angle(exp_slot::kScatteringAngle);
    move.angle(exp_slot::kIncidenceAngle);
    move.angle(exp_slot::kExitAngle);
    move.plain(exp_slot::kFwhm, 0.5f, false);
    const int ngeom = v.sizing.ngeom(v.isample);
    for (int g = 1; g <= ngeom; ++g) {
        for (int k = 1; k <= v.run_constants.npargeo; ++k) {
            if (v.geo_params.fit_par(k, g)) LIMIT3(v, kept.before(k, g), k, g);
        }
    }
    move_ms_correction(v);
}

}  // namespace vlk
