// The bundled Au/SiO2/Si sample set up for the objective, in the state a Markov chain
// works in: the chain running, calibration moves on, every fit switch off, one spectrum
// (proposal scale 1), and limits of the experiment parameters around their values.
#pragma once

#include <cmath>

#include "support/objective_sample.h"

namespace vlk::testing {

struct ChainSample : testing::ObjectiveSample {
    ChainSample() : ObjectiveSample("rbs", "ausio2si") {
        v.sample.mcmc_running = true;
        v.fit_flags.calib_moves_on = true;
        v.chain.mcmc_step_scale = 1.0f;
        v.sample.layer_limit = v.run_constants.maxlay;
        for (int k = 1; k <= v.run_constants.npargeo; ++k) {
            const float x = v.geo_params.exp_par(k, 1);
            v.geo_params.xparx(1, k, 1) = x - 0.2f * std::abs(x) - 1.0f;
            v.geo_params.xparx(1, k, 2) = x + 0.2f * std::abs(x) + 1.0f;
        }
    }
};

}  // namespace vlk::testing
