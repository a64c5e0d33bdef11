// The bundled Au/SiO2/Si sample set up for the objective, in the state a Markov chain
// works in: the chain running, calibration moves on, every fit switch off, one spectrum
// (proposal scale 1), and limits of the experiment parameters around their values.
#pragma once

#include <cmath>
#include <string>

#include "bayes/chain_driver.h"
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

// The spectra file of three spectra of the RBS example's sample at different charges, none
// linked to another.
inline const std::string kThreeUnlinkedRbsSpectra =
    "rbs_2027keV_He_AuSiO2Si.dat 3.2 rbs160 ausio2si\n"
    "rbs_2027keV_He_AuSiO2Si.dat 2.5 rbs160\n"
    "rbs_2027keV_He_AuSiO2Si.dat 2.0 rbs160\n";

// The same sample measured as the three spectra of `spectra`, set up (with its "mcmc.bi", so
// that the chain's tables exist) for a whole chain (NEWBAG_LATENT) of `length` recorded samples that moves the layer thicknesses (steps of
// 0.5 %) and the charge of every spectrum, with limits of the experiment parameters around
// their values. The chain writes no result files between cycles (`hooks.write`).
struct ThreeSpectrumChain : testing::ObjectiveSample {
    ChainHooks hooks;

    ThreeSpectrumChain(const std::string& spectra, int length)
        : ObjectiveSample("rbs", "ausio2si", {{"ausio2si.spc", spectra}, {"mcmc.bi", std::to_string(length) + " 2 0 0\n"}}) {
        v.mcmc_settings.mcmc_length = length;
        v.mcmc_settings.bi_mcmc = true;
        v.sample.layer_limit = v.run_constants.maxlay;
        v.run_options.fit_nlayers = v.run_options.fit_composition = 0;
        v.run_options.fit_thickness = 1;
        for (int l = 1; l <= v.sample.nlay; ++l) v.mcmc_steps.sl_thick(l) = 0.005f * v.sample_layer.thick(l);
        for (int g = 1; g <= v.sizing.ngeom(1); ++g) {
            for (int k = 1; k <= v.run_constants.npargeo; ++k) {
                const float x = v.geo_params.exp_par(k, g);
                v.geo_params.xparx(g, k, 1) = x - 0.2f * std::abs(x) - 1.0f;
                v.geo_params.xparx(g, k, 2) = x + 0.2f * std::abs(x) + 1.0f;
                v.geo_params.xparx(g, k, 3) = x;
            }
            v.geo_params.fit_par(4, g) = true;
            v.mcmc_steps.sl_par(g, 4) = 0.005f * v.geo_params.exp_par(4, g);
        }
        hooks.write = [](Vlkcom&, float) {};
    }
};

}  // namespace vlk::testing
