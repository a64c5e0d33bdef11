#include "control/fundamental.h"

#include <cstdint>
#include <string>

#include "toolbox/constants.h"
#include "toolbox/free_form.h"
#include "platform/run_stop.h"

namespace vlk {

namespace {

constexpr int kDefaultSeed1 = 12345;
constexpr int kDefaultSeed2 = 67890;

void set_texts(RunConstants& rc) {
    rc.short_name = "VLK";
    rc.version_text = "0.1a";
    rc.build_date = "12Dec26";
    rc.revision_text = "12Dec26";
    rc.idf_version = "1.02        ";
}

void set_maxima(RunConstants& rc) {
    rc.maxlay = 100;
    rc.maxlay_fit = 100;
    rc.max_gamma_points = 100;
    rc.max_gamma_combinations = 1000;
    rc.maxfoillay = 10;
    rc.maxsubmol = 10;
    rc.nfoil_energies = kFoilGridPoints;
    rc.npargeo = exp_slot::kCount;
    rc.maxnr = 5000;
    rc.maxstopfile = 3000;
    rc.pileup_nch = 256;
    rc.stragg_nrp_limit = 250;
}

void set_physics(RunConstants& rc) {
    rc.avogadro = kAvogadro;
    rc.pi = kPi;
    rc.sqrt_2pi = kSqrt2Pi;
    rc.e_charge = kElementaryCharge;
    rc.eps0 = kEps0;
    rc.m_proton = kProtonMass;
    rc.m_neutron = kNeutronMass;
    rc.m_electron = kElectronMass;
    rc.m_electron_u = kElectronMassAmu;
    rc.rutherford_const = kRutherfordConst;
    rc.rutherford_e2 = kRutherfordE2;
    rc.fwhm_min = 0.01f;
    rc.gamma_tail_prob = 1.0e-4f;
}

// Pulse function A x^p (1-x)^q e^(r x) of the Molodtsov-Gurbich pile-up model; set 5 is
// filled at run time by the pile-up calculation.
void set_pulse_table(RunConstants& rc) {
    static constexpr float kCoef[4][4] = {
        {0.35513693f, 0.17153287f, -0.57870758f, 0.8923533f},
        {0.15274353f, 0.10105515f, -0.082833089f, 0.90200865f},
        {0.14870599f, 0.093670778f, -0.18135656f, 0.16535719f},
        {-0.51740748f, 0.21323866f, 0.072162211f, 1.2089304f},
    };
    rc.mg_pulse_coef.allocate("mg_pulse_coef", 5, 4);
    for (int set = 1; set <= 4; ++set)
        for (int k = 1; k <= 4; ++k) rc.mg_pulse_coef(set, k) = kCoef[set - 1][k - 1];
}

// Seeds from the time of day; both stay positive (at least 12187 and 67762).
void seeds_from_clock(Vlkcom& v) {
    const LocalTime t = v.platform->now();
    const int c = t.millisecond / 10;
    v.run_constants.seed1 = t.hour - t.minute + t.second - c + kDefaultSeed1;
    v.run_constants.seed2 = -3 * t.hour - t.minute + t.second + c + kDefaultSeed2;
}

void set_seeds(Vlkcom& v, const std::filesystem::path& folder) {
    RunConstants& rc = v.run_constants;
    rc.seed1 = kDefaultSeed1;
    rc.seed2 = kDefaultSeed2;
    rc.rgauss_has_saved = 0;

    const std::filesystem::path path = folder.empty() ? "iseed" : folder / "iseed";
    auto reader = FreeFormReader::open(path);
    if (!reader) return;
    int s1 = 0;
    int s2 = 0;
    try {
        reader->read(s1, s2);
    } catch (const RunStop& e) {
        v.platform->message(std::string(" ") + e.what());
        v.platform->message(" iseed not used: the seeds are 12345 and 67890");
        return;
    }
    rc.seed1 = s1;
    rc.seed2 = s2;
    // The product in 32-bit arithmetic with wrap-around, as the generator sees it.
    const auto product = static_cast<std::uint32_t>(s1) * static_cast<std::uint32_t>(s2);
    // A seed that is a multiple of its generator's modulus keeps that generator at 0 for
    // ever; with both there, every uniform deviate is the same and the Gaussian deviates,
    // which wait for a point inside the unit circle, never come. Such seeds count as 0.
    const bool stuck = s1 % 2147483563 == 0 || s2 % 2147483399 == 0;
    if (product == 0 || stuck) seeds_from_clock(v);
}

}  // namespace

void FUNDAMENTAL(Vlkcom& v, const std::filesystem::path& folder) {
    RunConstants& rc = v.run_constants;
    set_texts(rc);
    set_maxima(rc);
    set_physics(rc);
    set_pulse_table(rc);
    set_seeds(v, folder);
}

}  // namespace vlk
