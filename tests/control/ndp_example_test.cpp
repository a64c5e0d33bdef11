// The neutron-depth-profiling example of examples/ndp run by vlk itself (simulation only,
// option 0) in a folder of its own: thermal neutrons on Si with 1e15 10B/cm2 at the surface
// and 2e15 10B/cm2 under 1000e15 Si/cm2, both alpha branches of 10B(n,a)7Li (two geometries
// added into one spectrum), the cross section of each given on line 4 of its geometry file.
//
// Oracles from outside vlk: the alpha energies of the break-up at rest, E = Q M(7Li) /
// (M(4He) + M(7Li)), with the atomic masses of AME2020; the energy the alphas of the buried
// marker lose on their way out, integrated from the Bethe formula for helium in silicon
// (mean excitation energy 173 eV, no shell or effective-charge corrections: good to a few
// per cent at 1.4 to 1.8 MeV); the yield of a thin layer for a constant cross section,
// 6.2415097e-3 Q[uC] Omega[msr] sigma[mb/sr] Nt[1e15 at/cm2]. The example's "measured"
// spectrum is vlk's simulation of the same batch with Poisson noise.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/example_run.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

constexpr double kM4He = 4.00260325, kM7Li = 7.01600344;  // u
constexpr double kGain = 2.0;                              // keV per channel, no offset
constexpr double kCharge = 0.5768, kOmega = 10.0;          // uC (neutrons times e), msr
constexpr double kSurfaceB = 1.0, kBuriedB = 2.0;          // 10B, 1e15 at/cm2
constexpr double kCover = 1000.0;                          // Si above the buried marker

double alpha_energy(double q_kev) { return q_kev * kM7Li / (kM4He + kM7Li); }

// Electronic stopping of 4He in Si by the Bethe formula, eV per 1e15 at/cm2.
double bethe_he_in_si(double e_kev) {
    constexpr double kK = 0.307075;               // MeV cm2/mol
    constexpr double kZ = 14, kA = 28.0855;       // Si
    constexpr double kI = 173e-6;                 // MeV
    constexpr double kMe = 0.51099895, kMa = 3727.3794;   // MeV
    const double gamma = 1 + e_kev / 1000 / kMa;
    const double beta2 = 1 - 1 / (gamma * gamma);
    const double w = 2 * kMe * beta2 * gamma * gamma;
    const double per_gram = kK * 4 * kZ / kA / beta2 * (std::log(w / kI) - beta2);   // MeV cm2/g
    return per_gram * kA / 6.02214076e23 * 1e15 * 1e6;
}

// Energy of an alpha of energy e after it has crossed n e15 Si atoms/cm2 (exit angle 0).
double after_silicon(double e, double n) {
    constexpr int kSteps = 2000;
    for (int i = 0; i < kSteps; ++i) e -= bethe_he_in_si(e) * 1e-3 * n / kSteps;
    return e;
}

struct Channel {
    double data = 0, sim = 0;
};

std::map<int, Channel> read_fit_file(const fs::path& p) {
    std::map<int, Channel> spectrum;
    std::ifstream fit(p);
    for (std::string l; std::getline(fit, l);) {
        std::istringstream row(l);
        int c = 0;
        Channel ch;
        if (row >> c >> ch.data >> ch.sim) spectrum[c] = ch;
    }
    return spectrum;
}

struct Peak {
    double counts = 0, energy = 0;
};

// Simulated counts and their mean energy within half_width keV of energy e. Channel c holds
// the energies from gain (c - 1) to gain c.
Peak peak_near(const std::map<int, Channel>& s, double e, double half_width) {
    Peak p;
    double moment = 0;
    for (const auto& [c, ch] : s) {
        const double ec = kGain * (c - 0.5);
        if (std::abs(ec - e) > half_width) continue;
        p.counts += ch.sim;
        moment += ch.sim * ec;
    }
    if (p.counts > 0) p.energy = moment / p.counts;
    return p;
}

TEST(NdpExample, AlphaPeaksAtTheirKinematicEnergiesWithTheConstantCrossSectionYield) {
    const testing::ExampleFolder example("ndp");
    const fs::path& dir = example.path();
    const auto r = example.run({"b10si", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;

    const std::map<int, Channel> spectrum = read_fit_file(dir / "b10f0101.dat");
    ASSERT_EQ(spectrum.size(), 1024u);

    struct Branch {
        const char* name;
        double q, sigma;  // keV, mb/sr (line 4 of the geometry file)
    };
    for (const Branch& b : {Branch{"478 keV state", 2312.3, 286330}, Branch{"ground state", 2789.9, 19251}}) {
        SCOPED_TRACE(b.name);
        const double e0 = alpha_energy(b.q);
        const double e_buried = after_silicon(e0, kCover);
        ASSERT_GT(e0 - e_buried, 45.0);
        const Peak surface = peak_near(spectrum, e0, 25);
        const Peak buried = peak_near(spectrum, e_buried, 25);
        // A thin marker's peak is centred on the channel its energy falls in: within half a
        // channel of the energy.
        EXPECT_NEAR(surface.energy, e0, 0.5 * kGain + 0.2);
        EXPECT_NEAR(buried.energy, e_buried, 0.5 * kGain + 0.05 * (e0 - e_buried));
        for (const auto& [peak, nt] : {std::pair{surface, kSurfaceB}, std::pair{buried, kBuriedB}}) {
            const double yield = 6.2415097e-3 * kCharge * kOmega * b.sigma * nt;
            EXPECT_NEAR(peak.counts, yield, 0.01 * yield);
        }
    }

    // The "measurement": Poisson counts about the simulation.
    double chi2 = 0;
    int n = 0;
    for (const auto& [c, ch] : spectrum) {
        if (c == 1 || ch.sim <= 5) continue;  // channel 1: the real time of the measurement
        EXPECT_EQ(ch.data, std::round(ch.data)) << c;
        chi2 += (ch.data - ch.sim) * (ch.data - ch.sim) / ch.sim;
        ++n;
    }
    ASSERT_GT(n, 30);
    EXPECT_NEAR(chi2 / n, 1.0, 4 * std::sqrt(2.0 / n));

    // The results file names the cross section each branch used.
    std::ifstream res(dir / "b1001.res");
    std::stringstream text;
    text << res.rdbuf();
    EXPECT_NE(text.str().find("Q=  2312 keV Detect:4He   Sigma = .28633E+06 mb\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Q=  2790 keV Detect:4He   Sigma = .19251E+05 mb\n"), std::string::npos) << text.str();
}

// A 1/v cross section from a file of the reaction element, tabulated against the neutron
// energy, takes the place of line 4 (left at another value here): the yield follows the
// file's value at the thermal energy, 0.025 eV, and the results file prints that value.
TEST(NdpExample, ACrossSectionFileTakesThePlaceOfLineFour) {
    const testing::ExampleFolder example("ndp");
    const fs::path& dir = example.path();
    {
        std::ifstream in(dir / "ndp_a1.geo");
        std::stringstream geo;
        geo << in.rdbuf();
        std::string text = geo.str();
        const auto at = text.find("\n286330\n");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 8, "\n100000\n");
        std::ofstream(dir / "ndp_a1.geo") << text << "10B b10a1_thermal.dat\n";
        std::ofstream table(dir / "b10a1_thermal.dat");
        table << "mb\n";
        for (const double e : {1e-6, 1e-5, 2.5e-5, 1e-4, 1e-3}) table << e << " " << 286330 * std::sqrt(2.5e-5 / e) << "\n";
    }
    const auto r = example.run({"b10si", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::map<int, Channel> spectrum = read_fit_file(dir / "b10f0101.dat");
    const double e0 = alpha_energy(2312.3);
    const double yield = 6.2415097e-3 * kCharge * kOmega * 286330 * kSurfaceB;
    EXPECT_NEAR(peak_near(spectrum, e0, 25).counts, yield, 0.01 * yield);
    std::ifstream res(dir / "b1001.res");
    std::stringstream text;
    text << res.rdbuf();
    EXPECT_NE(text.str().find("Q=  2312 keV Detect:4He   Sigma = .28633E+06 mb from file\n"), std::string::npos)
        << text.str();
}

}  // namespace
}  // namespace vlk
