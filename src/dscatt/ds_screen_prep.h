// The energy-independent part of the electron-screening factor of one event.
#pragma once

#include <algorithm>

#include "datamodel/vlkcom.h"

namespace vlk {

struct ScreenPrep {
    Screening code = Screening::kNone;
    bool absent = false;    // no such event (beyond the kinematic limit, recoil at 90 degrees)
    float mass_term = 1;    // 1 + Mp / M2: E / Ecm
    float coef = 0;         // Andersen: V Ecm (keV); L'Ecuyer: the coefficient of 1 / Ecm
    float half_sine = 1;    // Andersen: sin(thcm / 2)
    // The same folded for the reciprocal of the laboratory energy: coef (1 + Mp / M2) and
    // 1 / (2 sin(thcm / 2)).
    float lab_coef = 0;
    float half_sine_inv2 = 0.5f;
};

// The screening factor of the prepared event at projectile energy e (keV).
inline float screening_eval(const ScreenPrep& s, float e) {
    if (s.absent) return 0.0f;
    const float ecm = e / s.mass_term;
    switch (s.code) {
        case Screening::kNone: return 1.0f;
        case Screening::kLEcuyer: return std::max(0.0f, 1.0f - s.coef / ecm);
        default: break;
    }
    const float vv = s.coef / ecm;
    const float h = vv / (2.0f * s.half_sine);
    const float num = (1.0f + vv / 2.0f) * (1.0f + vv / 2.0f);
    const float den = 1.0f + vv + h * h;
    return std::max(0.0f, num / (den * den));
}

// screening_eval at the energy whose reciprocal is inv_e, with one division: the
// projection of a path takes it for every energy bin.
inline float screening_eval_inv(const ScreenPrep& s, float inv_e) {
    if (s.absent) return 0.0f;
    switch (s.code) {
        case Screening::kNone: return 1.0f;
        case Screening::kLEcuyer: return std::max(0.0f, 1.0f - s.lab_coef * inv_e);
        default: break;
    }
    const float vv = s.lab_coef * inv_e;
    const float h = vv * s.half_sine_inv2;
    const float num = (1.0f + vv / 2.0f) * (1.0f + vv / 2.0f);
    const float den = 1.0f + vv + h * h;
    return std::max(0.0f, num / (den * den));
}

}  // namespace vlk
