// The recoil example of examples/erda run by vlk itself (simulation only, option 0) in a
// folder of its own: 2600 keV 4He at 75 degrees incidence on 3000e15 at/cm2 of polystyrene
// on Si, hydrogen recoils detected at 30 degrees behind 12 um of Mylar.
//
// The front edge of the hydrogen signal (the recoils from the surface) lies at the analytic
// recoil energy 4 m1 m2 cos^2(phi) / (m1 + m2)^2 E0, less the energy the protons lose in the
// foil, found here by integrating the Bethe formula for protons in Mylar (ICRU mean
// excitation energy 78.7 eV) on its own, not with vlk's stopping powers. The example's
// "measured" spectrum is vlk's simulation of the same batch with Poisson noise: it must
// scatter about the simulation as Poisson counts do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "output/idf_support.h"
#include "support/example_run.h"

namespace vlk {
namespace {

namespace fs = std::filesystem;

constexpr double kE0 = 2.6;           // MeV, 4He
constexpr double kPhi = 30.0;         // recoil angle, degrees
constexpr double kM1 = 4.002602;      // u, 4He
constexpr double kM2 = 1.00782503;    // u, 1H
constexpr double kGain = 2.0;         // keV per channel, no offset
// The foil of the geometry file: 115000e15 at/cm2 of C10H8O4 (22 atoms, 192.17 g/mol).
constexpr double kFoilMass = 115000e15 / 22 * 192.17 / 6.02214076e23;   // g/cm2

// Electronic stopping of protons in Mylar by the Bethe formula (no shell or density
// corrections: a few per cent high near 1 MeV), MeV cm2/g.
double bethe_mylar(double e_mev) {
    constexpr double kK = 0.307075;            // 4 pi N_A r_e^2 m_e c^2, MeV cm2/mol
    constexpr double kZOverA = 0.52037;        // Mylar
    constexpr double kI = 78.7e-6;             // MeV
    constexpr double kMe = 0.51099895, kMp = 938.272088;   // MeV
    const double gamma = 1 + e_mev / kMp;
    const double beta2 = 1 - 1 / (gamma * gamma);
    const double tmax = 2 * kMe * beta2 * gamma * gamma / (1 + 2 * gamma * kMe / kMp + (kMe / kMp) * (kMe / kMp));
    return kK * kZOverA / beta2 *
           (0.5 * std::log(2 * kMe * beta2 * gamma * gamma * tmax / (kI * kI)) - beta2);
}

// Recoil energy of a surface proton behind the foil, keV.
double surface_recoil_behind_foil() {
    const double c = std::cos(kPhi * M_PI / 180.0);
    double e = 4 * kM1 * kM2 * c * c / ((kM1 + kM2) * (kM1 + kM2)) * kE0;
    constexpr int kSteps = 10000;
    for (int i = 0; i < kSteps; ++i) e -= bethe_mylar(e) * kFoilMass / kSteps;
    return 1000 * e;
}

struct Channel {
    double data = 0, sim = 0;
};

TEST(ErdaExample, HydrogenEdgeBehindTheFoilAndAPoissonMeasurement) {
    const testing::ExampleFolder example("erda");
    const fs::path& dir = example.path();
    const auto r = example.run({"erda", "0", "0", "1", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(testing::well_formed(dir / "erd01.idf"));

    // The fit file: channel, data, simulation.
    std::map<int, Channel> spectrum;
    std::ifstream fit(dir / "erdf0101.dat");
    for (std::string l; std::getline(fit, l);) {
        std::istringstream row(l);
        int c = 0;
        Channel ch;
        if (row >> c >> ch.data >> ch.sim) spectrum[c] = ch;
    }
    ASSERT_EQ(spectrum.size(), 1024u);

    // Front edge: the highest channel at half the largest simulated yield, interpolated.
    double top = 0;
    for (const auto& [c, ch] : spectrum) top = std::max(top, ch.sim);
    ASSERT_GT(top, 100.0);
    double edge = 0;
    for (auto it = spectrum.rbegin(); it != spectrum.rend(); ++it) {
        if (it->second.sim < top / 2) continue;
        const double above = spectrum.at(it->first + 1).sim;
        edge = it->first + (it->second.sim - top / 2) / (it->second.sim - above);
        break;
    }
    // Without the foil the edge would lie near 1253 keV; the foil takes about 400 keV.
    EXPECT_NEAR(kGain * edge, surface_recoil_behind_foil(), 20.0);

    // The "measurement": Poisson counts about the simulation.
    double chi2 = 0, data = 0, sim = 0;
    int n = 0;
    for (const auto& [c, ch] : spectrum) {
        if (c == 1) continue;   // the real time of the measurement
        EXPECT_EQ(ch.data, std::round(ch.data)) << c;
        data += ch.data;
        sim += ch.sim;
        if (ch.sim > 5) {
            chi2 += (ch.data - ch.sim) * (ch.data - ch.sim) / ch.sim;
            ++n;
        }
    }
    ASSERT_GT(n, 50);
    EXPECT_NEAR(chi2 / n, 1.0, 4 * std::sqrt(2.0 / n));
    EXPECT_NEAR(data, sim, 4 * std::sqrt(sim));
}

// The example's foil is 12 um of Mylar because thinner ones let the helium that the sample
// scatters forward through. The fastest of it is the helium scattered off the sample's
// heaviest element, Si, at 30 degrees: K = ((x cos + sqrt(1 - x^2 sin^2)) / (1 + x))^2 with
// x = m1 / m2 gives 2502.5 keV. A foil of a third of the example's is said to let it through,
// with the thickness that would stop it (below the example's, which says nothing).
TEST(ErdaExample, AFoilThatLetsTheScatteredBeamThroughIsSaid) {
    const double x = kM1 / 28.0855, c = std::cos(kPhi * M_PI / 180.0), s = std::sin(kPhi * M_PI / 180.0);
    const double k = std::pow((x * c + std::sqrt(1 - x * x * s * s)) / (1 + x), 2);
    char scattered[32];
    std::snprintf(scattered, sizeof scattered, " has %.1f keV, and ", 1000 * kE0 * k);
    for (const char* foil : {"40000", "115000"}) {
        SCOPED_TRACE(foil);
        const testing::ExampleFolder example("erda");
        const fs::path geo = example.path() / "erda30.geo";
        std::ifstream in(geo);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text.replace(text.find("foil 115000"), 11, std::string("foil ") + foil);
        std::ofstream(geo) << text;
        const auto r = example.run({"erda", "0", "0", "1", "0", "0", "0"});
        ASSERT_EQ(r.status, 0) << r.output;
        const std::size_t at = r.output.find(" Warning: geometry erda30.geo: the absorber foil (file erda30.geo, line 16, ");
        if (std::string(foil) == "115000") {
            EXPECT_EQ(at, std::string::npos) << r.output;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << r.output;
        const std::string line = r.output.substr(at, r.output.find('\n', at) - at);
        EXPECT_NE(line.find("4He of 2600 keV scattered at 30 degrees off Si at the surface" + std::string(scattered)),
                  std::string::npos)
            << line;
        const std::size_t from = line.find("stops it from about ");
        ASSERT_NE(from, std::string::npos) << line;
        const double range = std::stod(line.substr(from + 20));
        EXPECT_GT(range, 40000);
        EXPECT_LT(range, 115000);
    }
}

}  // namespace
}  // namespace vlk
