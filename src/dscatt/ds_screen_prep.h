// The energy-independent part of the electron-screening factor of one event.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

struct ScreenPrep {
    Screening code = Screening::kNone;
    bool absent = false;    // no such event (beyond the kinematic limit, recoil at 90 degrees)
    float mass_term = 1;    // 1 + Mp / M2: E / Ecm
    float coef = 0;         // Andersen: V Ecm (keV); L'Ecuyer: the coefficient of 1 / Ecm
    float half_sine = 1;    // Andersen: sin(thcm / 2)
};

}  // namespace vlk
