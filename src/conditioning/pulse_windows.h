// Pulse shapes of the amplifier and the time windows of pile-up: for a first pulse in
// channel i and a second in channel j, the range [t1, t2] of arrival-time differences for
// which their summed pulse is recorded in channel k. Channels and energies are those of the
// (possibly reduced) spectrum of the pile-up calculation: E(i) is
// scratch_buffers.pileup_energy, h = exp_par(1, iong)/2 half a channel in keV. Times are in
// seconds.
#pragma once

#include <cmath>

#include "conditioning/fast_exp.h"
#include "conditioning/pileup_work.h"
#include "datamodel/vlkcom.h"

namespace vlk {

// Sets pulse_shape, t_peak, t_resolve and t_pulse of the current spectrum: parabolic pulses
// (Tp = TpTw tau, tau_w = sqrt(2) Tp, T2 = 2 Tp) for every model but 4, the
// Molodtsov-Gurbich pulse (T2 = tau_w = the pulse width from ln R) for model 4.
void set_pulse_shape(const Vlkcom& v, PileupWork& w);

// Relative amplitude d(a) of a CR-RC (type 1) or CR-2RC (type 2) pulse at a = t/tau > 1
// (0 past the tabulated range, and for a <= 1 or another type).
float pulse_decay(int pulse_type, float a);

// Height in keV, at time t after its start, of a pulse recorded in channel ch: the pulse
// height above the calibration offset times d(t/tau). Up to its peak (t <= tau) the pulse
// is taken at its full height.
float PULSE_AMPLITUDE_AT_T(const Vlkcom& v, int ch, float t);

// The rejector cut and the baseline-restorer test applied to the window [t1, t2] of a
// first pulse in channel i: with the rejector (tpur > 0) and in gain mode only the part
// closer than tpur counts; with the restorer test on, a window whose first pulse has
// fallen below the restorer level blr is empty. Returns the width t2 - t1 left.
float DTIJK_T1T2(const Vlkcom& v, float t1, float t2, float tpur, int i, bool gainmode);

// Width of the window of separations for which two parabolic pulses of peak time tp, the
// first in channel i and the second in channel j, sum into channel k, after the cut and
// test of DTIJK_T1T2. The sum E(i)(1-(t/tp-1)^2) + E(j)(1-((t-D)/tp-1)^2) peaks at
// E(i) + E(j) - (D/tp)^2 E(i) E(j)/(E(i)+E(j)); the window is the range of D that puts
// this peak within E(k) +- h. A channel with an energy <= 0 gives no window.
float DTIJK(const Vlkcom& v, float tp, float tpur, int i, int j, int k, bool gainmode);

// The window [t1, t2] of the Molodtsov-Gurbich pulse for pulses i then j summing into
// channel k, capped at tmax. An empty window is t1 = t2 = tmax (also for a channel with an
// energy <= 0, and when the edge of channel k lies below the second pulse). A lower edge
// at or below 0 keeps the summed pulse above it for every separation: t2 = tmax.
void TIJK_MOLODTSOV(const Vlkcom& v, int i, int j, int k, float tmax, float& t1, float& t2);

// The time at which the summed Molodtsov-Gurbich pulse of two pulses of total height s
// keV, the second of height ej, falls to the level u keV: tau/F5(ej/u) with the pulse
// function F5 whose coefficients are the functions F1..F4 of u/s. +infinity when the
// pulse never reaches u (F5 <= 0 or not finite). Shared by the windows and their tables.
float molodtsov_time(const Vlkcom& v, float s, float ej, float u, float tau);

// Whether the sum of a first CR-2RC pulse and a second one of relative height `ratio`
// (the channel of the sum over the second pulse) is two-peaked when the second comes
// sr = t/tau > 1 shaping times after the first: ratio < (2 sr (sr - sqrt(sr^2 - 1)) - 1)
// e^(2 sr), with the library's exponential.
bool two_peaked_cr2rc(float ratio, float sr);

// The same test free of calls and branches, for loops that vectorise: `two` where it is
// settled with the exponential of exp_of within a margin of 1e-5 (far above its error),
// `open` where only two_peaked_cr2rc can tell; a separation of at most one shaping time
// (sr <= 1) is neither. Where it is settled, the answer is that of two_peaked_cr2rc. The
// flags are 0 or 1 as int: with bool the loops do not vectorise.
struct PeakTest {
    int two, open;
};
inline PeakTest cr2rc_peaks(float ratio, float sr) {
    const float g = 2.0f * sr * (sr - std::sqrt(sr * sr - 1.0f)) - 1.0f;
    const float y = 2.0f * sr;
    const float e = exp_of(y);
    // g e^y is bracketed by these two (rounding keeps the order of products with g > 0).
    const float lo = g * (e * 0.99999f), hi = g * (e * 1.00001f);
    // Bitwise, not short-circuit: the loops stay free of branches.
    const int late = sr > 1.0f;
    const int settled = (g > 0.0f) & (y < 80.0f);
    const int below = ratio < lo;
    const int above = !(ratio < hi);
    return {late & settled & below, late & (1 - (settled & (below | above)))};
}

}  // namespace vlk
