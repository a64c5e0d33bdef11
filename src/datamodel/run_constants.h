// run_constants: the physical constants, fixed maxima and random-number state set once at
// start-up by FUNDAMENTAL.
#pragma once

#include <string>

#include "toolbox/farray.h"
#include "toolbox/random.h"

namespace vlk {

// Points of a detector foil's energy grid of a run; a fit whose beam-energy reach spans more
// than the beam energy takes more (rc.nfoil_energies, set per sample).
inline constexpr int kFoilGridPoints = 1000;

// The generator's seed record is the base of the run's constants: one stream per run,
// seeded by FUNDAMENTAL (rc.seed1, rc.seed2).
struct RunConstants : RandomSeeds {
    // Texts of the banner and of the IDF document.
    std::string short_name;     // 3 characters
    std::string version_text;   // 4 characters
    std::string build_date;     // 7 characters, ddMmmyy
    std::string revision_text;  // 7 characters, ddMmmyy
    std::string idf_version;    // 12 characters

    // Fixed maxima and sizes.
    int maxlay = 0;
    int maxlay_fit = 0;
    int max_gamma_points = 0;
    int max_gamma_combinations = 0;
    int maxfoillay = 0;
    int maxsubmol = 0;
    int nfoil_energies = 0;  // points of the foil grids of the sample being run
    int npargeo = 0;
    int maxnr = 0;
    int maxstopfile = 0;
    int pileup_nch = 0;
    int stragg_nrp_limit = 0;

    // Physical constants and thresholds (single precision, as stored).
    float avogadro = 0;
    float pi = 0;
    float sqrt_2pi = 0;
    float e_charge = 0;
    float eps0 = 0;
    float m_proton = 0;
    float m_neutron = 0;
    float m_electron = 0;
    float m_electron_u = 0;
    float rutherford_const = 0;
    float rutherford_e2 = 0;
    float fwhm_min = 0;
    float gamma_tail_prob = 0;

    // Pulse-function coefficients of the Molodtsov-Gurbich pile-up model:
    // mg_pulse_coef(set, coefficient), sets 1..5, coefficients 1..4 = A, p, q, r.
    FArray<float, 2> mg_pulse_coef;
};

}  // namespace vlk
