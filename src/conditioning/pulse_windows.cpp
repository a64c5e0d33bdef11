/*
 * Turns the pile-up settings of the spectrum selected by v.iong into pulse times, and pairs of
 * pulses into windows of arrival-time difference. For parabolic pulses DTIJK solves the window in
 * closed form and passes it to DTIJK_T1T2 for trimming; for Molodtsov-Gurbich pulses
 * TIJK_MOLODTSOV inverts the pulse at both channel edges through molodtsov_time. Apart from
 * set_pulse_shape, which fills the work state, the functions read the energy table, gain and pulse
 * settings from v, so these must be in place first.
 */
#include "conditioning/pulse_windows.h"

#include <cmath>
#include <limits>

#include "platform/run_stop.h"

namespace vlk {

namespace {

// Piecewise polynomials d(a) = sum c_p a^p of the pulse tail after its peak.
struct DecayPiece {
    // Pieces must stand in ascending order of this bound, because decay_from takes the first one
    // that reaches a.
    float upper;  // the piece covers (previous upper, upper]
    // Coefficients from c_0 up to c_8; a piece of lower degree is padded with zeros.
    float c[9];
};

constexpr DecayPiece kCrRc[] = {
    {7.5f, {1.0694926f, 0.17130399f, -0.25609732f, 0.041594312f, 0.0017627449f,
            -0.00024882198f, -0.00017179147f, 2.8270613e-05f, -1.23053e-06f}},
    {10.3f, {0.13510354f, -0.0089683151f, -0.0024050195f, 5.0640367e-05f, 1.3936644e-05f,
             1.8986281e-06f, -1.0587251e-07f, -1.5503353e-08f, 7.7403406e-10f}},
    {12.7f, {0.012641993f, -0.00083202054f, -2.6162954e-05f, -2.7115423e-06f,
             -4.2383559e-07f, 4.9429126e-08f, 3.2367444e-09f, -7.299536e-11f, -1.0624111e-11f}},
    {15.0f, {-0.00012463797f, 0.00017083694f, 1.2549572e-07f, -1.5991288e-06f, 3.7932313e-08f,
             -3.1397178e-09f, 4.1547876e-11f, 5.0706508e-11f, -2.2354787e-12f}},
    {18.0f, {1.2182631e-05f, 8.4514686e-06f, 1.065157e-06f, -1.9043244e-07f, 2.1509377e-09f,
             2.8513863e-10f, -8.8225234e-12f, 6.6747188e-13f, -2.4635337e-14f}},
};
constexpr DecayPiece kCr2Rc[] = {
    {4.82f, {0.85675788f, 0.82284087f, -0.81674665f, 0.1533206f, 0.019009132f, -0.0079447385f,
             0.00065338518f, -2.8292136e-05f, 3.1557647e-06f}},
    {7.0f, {0.19899555f, -0.047405325f, -0.0020124763f, 0.00057822338f, 0.0001028191f,
            -1.2701648e-05f, 0, 0, 0}},
    {8.8f, {0.0056800116f, -0.00049023551f, -6.211146e-05f, -1.4619041e-05f, 2.5660302e-06f,
            1.2555653e-07f, -1.1305488e-08f, -1.8040853e-09f, 1.1184778e-10f}},
};

template <std::size_t N>
float decay_from(const DecayPiece (&pieces)[N], float a) {
    for (const DecayPiece& p : pieces) {
        if (a <= p.upper) {
            // Horner's scheme, starting from the highest power.
            float d = p.c[8];
            for (int q = 7; q >= 0; --q) d = d * a + p.c[q];
            return d;
        }
    }
    return 0.0f;
}

// F_m(x) = A x^B (1-x)^C exp(D x) with the coefficients of one row.
float pulse_function(float A, float B, float C, float D, float x) {
    return A * std::pow(x, B) * std::pow(1.0f - x, C) * std::exp(D * x);
}

}  // namespace

void set_pulse_shape(const Vlkcom& v, PileupWork& w) {
    const int g = v.iong;
    const PileupSetup& p = v.pileup_setup;
    const float tau = p.pilupfct(g);
    w.pulse_shape = p.pileup_model(g) == 4 ? "mol" : "par";
    w.t_peak = p.TpTw(g) * tau;
    if (w.pulse_shape == "par") {
        // Two equal pulses of height E peak together at 2E - (D/Tp)^2 E/2, which has dropped to E
        // at D = sqrt(2) Tp.
        w.t_resolve = static_cast<float>(std::sqrt(2.0) * static_cast<double>(w.t_peak));
        w.t_pulse = 2.0f * w.t_peak;
        return;
    }
    // The width is a quadratic in ln R, in units of tau: ln R = 5 gives about 8.12 tau for type 1.
    const float L = std::log(p.r_molodtsov(g));
    float width = 0;
    if (p.pulse_type(g) == 1) {
        width = ((-0.029363f * L + 1.418607f) * L + 1.760023f) * tau;
    } else if (p.pulse_type(g) == 2) {
        width = ((-0.021834f * L + 0.829562f) * L + 1.55465f) * tau;
    } else {
        // The geometry reader accepts only types 1 and 2.
        fatal(" Unknown pulse type in the pile-up settings of spectrum " + std::to_string(g));
    }
    w.t_pulse = width;
    w.t_resolve = width;
}

float pulse_decay(int pulse_type, float a) {
    if (a <= 1.0f) return 0.0f;
    if (pulse_type == 1) return decay_from(kCrRc, a);
    if (pulse_type == 2) return decay_from(kCr2Rc, a);
    return 0.0f;
}

float PULSE_AMPLITUDE_AT_T(const Vlkcom& v, int ch, float t) {
    const int g = v.iong;
    const float a = t / v.pileup_setup.pilupfct(g);
    const float height = v.scratch_buffers.pileup_energy(ch) - v.geo_params.exp_par(exp_slot::kOffset, g);
    // The peak case is settled here because pulse_decay returns 0, not 1, for a <= 1.
    if (a <= 1.0f) return height;
    return pulse_decay(v.pileup_setup.pulse_type(g), a) * height;
}

float DTIJK_T1T2(const Vlkcom& v, float t1, float t2, float tpur, int i, bool gainmode) {
    if (tpur > 0.0f && gainmode) {
        // Without this test a window starting past the cut would get a negative width. With t1 =
        // 1, t2 = 3 and tpur = 2, a width of 1 is left.
        if (t1 > tpur) return 0.0f;
        return std::min(t2, tpur) - t1;
    }
    const int g = v.iong;
    if (!v.pileup_setup.pileup_t1t2(g)) return t2 - t1;
    // Only the start of the window is tested, so it is kept whole or dropped whole.
    if (v.pileup_setup.blr(g) > PULSE_AMPLITUDE_AT_T(v, i, t1)) return 0.0f;
    return t2 - t1;
}

float DTIJK(const Vlkcom& v, float tp, float tpur, int i, int j, int k, bool gainmode) {
    const FArray<float, 1>& E = v.scratch_buffers.pileup_energy;
    const float ei = E(i);
    const float ej = E(j);
    if (ei <= 0.0f || ej <= 0.0f) return 0.0f;
    const float h = v.geo_params.exp_par(exp_slot::kGain, v.iong) / 2.0f;
    // This is 1/E(i) + 1/E(j), so a drop c below the full sum belongs to D = tp sqrt(c e). With
    // both energies 10, E(k) = 15 and h = 0.5, the window runs from 0.949 tp to 1.049 tp.
    const float e = (ei + ej) / (ei * ej);
    const float c = ei + ej - E(k);
    // Even coincident pulses stay below channel k; the return also keeps the second root real.
    if (c + h < 0.0f) return 0.0f;
    const float t1 = c - h <= 0.0f ? 0.0f : tp * std::sqrt((c - h) * e);
    const float t2 = tp * std::sqrt((c + h) * e);
    return DTIJK_T1T2(v, t1, t2, tpur, i, gainmode);
}

float molodtsov_time(const Vlkcom& v, float s, float ej, float u, float tau) {
    const FArray<float, 2>& m = v.run_constants.mg_pulse_coef;
    const float r = u / s;
    const float A = pulse_function(m(1, 1), m(1, 2), m(1, 3), m(1, 4), r);
    const float B = pulse_function(m(2, 1), m(2, 2), m(2, 3), m(2, 4), r);
    const float C = pulse_function(m(3, 1), m(3, 2), m(3, 3), m(3, 4), r);
    const float D = pulse_function(m(4, 1), m(4, 2), m(4, 3), m(4, 4), r);
    const float f = pulse_function(A, B, C, D, ej / u);
    // The negated comparison also catches NaN. Infinity exceeds any finite tmax, so the caller's
    // cap handles it.
    if (!(f > 0.0f) || !std::isfinite(f)) return std::numeric_limits<float>::infinity();
    return tau / f;
}

bool two_peaked_cr2rc(float ratio, float sr) {
    // Needs sr >= 1 for a real root. At sr = 2 the limit is about 3.92.
    return ratio < (2.0f * sr * (sr - std::sqrt(sr * sr - 1.0f)) - 1.0f) * std::exp(2.0f * sr);
}

void TIJK_MOLODTSOV(const Vlkcom& v, int i, int j, int k, float tmax, float& t1, float& t2) {
    const FArray<float, 1>& E = v.scratch_buffers.pileup_energy;
    const int g = v.iong;
    const float tau = v.pileup_setup.pilupfct(g);
    const float h = v.geo_params.exp_par(exp_slot::kGain, g) / 2.0f;
    const float ej = E(j);
    const float s = E(i) + ej;
    if (E(i) <= 0.0f || ej <= 0.0f) {
        t1 = t2 = tmax;
        return;
    }
    // Upper edge of channel k: the latest separation that still reaches it.
    const float upper = E(k) + h;
    // Coincident pulses already lie at or below the upper edge, so the window opens at zero
    // separation.
    if (upper / s >= 1.0f) {
        t1 = 0.0f;
    } else {
        // Below the second pulse the summed pulse never falls to the edge.
        const float t = ej / upper >= 1.0f ? std::numeric_limits<float>::infinity()
                                           : molodtsov_time(v, s, ej, upper, tau);
        if (t >= tmax) {
            t1 = t2 = tmax;
            return;
        }
        t1 = t;
    }
    const float lower = E(k) - h;
    if (lower / s >= 1.0f) {
        t2 = 0.0f;
    } else if (lower <= 0.0f || ej / lower > 1.0f) {
        t2 = tmax;
    } else {
        const float t = molodtsov_time(v, s, ej, lower, tau);
        t2 = t > tmax ? tmax : t;
    }
}

}  // namespace vlk
