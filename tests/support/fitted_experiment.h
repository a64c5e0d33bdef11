// The experiment parameters of every spectrum of a state made fitted, for tests of the moves
// that change them.
#pragma once

#include <algorithm>
#include <cmath>

#include "datamodel/vlkcom.h"

namespace vlk::testing {

// The calibration, the charge, the beam energy, two angles and the detector resolution of
// every spectrum fitted, within 2 % of their values (the moves often reach a limit), and the
// resolution's energy-proportional term within 0.002 keV/keV of its value.
inline void fit_experiment_parameters(Vlkcom& v) {
    GeoParams& gp = v.geo_params;
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
        {
            const int k = exp_slot::kFwhmSlope;
            const float x = gp.exp_par(k, g);
            gp.fit_par(k, g) = true;
            gp.chpar(k, g) = 0.001f;
            gp.xparx(g, k, 1) = x - 0.002f;
            gp.xparx(g, k, 2) = x + 0.002f;
            gp.xparx(g, k, 3) = x;
        }
        for (const int k : {exp_slot::kGain, exp_slot::kOffset, exp_slot::kCharge, exp_slot::kBeamEnergy,
                            exp_slot::kScatteringAngle, exp_slot::kIncidenceAngle, exp_slot::kFwhm}) {
            const float x = gp.exp_par(k, g);
            const float span = std::max(0.02f * std::abs(x), 0.5f);
            gp.fit_par(k, g) = true;
            gp.chpar(k, g) = 0.5f * span;
            gp.xparx(g, k, 1) = x - span;
            gp.xparx(g, k, 2) = x + span;
            gp.xparx(g, k, 3) = x;
        }
    }
}

}  // namespace vlk::testing
