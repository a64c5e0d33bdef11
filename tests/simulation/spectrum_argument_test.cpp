// The synthesis of a spectrum takes the spectrum from its argument alone: whatever
// spectrum the state's current position v.iong names (another spectrum of the sample,
// or none: 0 and ngeom + 1), simulate_spectrum(v, g) gives spectrum g bit for bit as with
// v.iong == g, and leaves v.iong as it found it. The three spectra differ in geometry and
// charge, so a synthesis that read a set-up or a model value of the wrong spectrum would
// show; the gamma-thickness variant goes through the recursion over thickness points.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "simulation/simulation_driver.h"
#include "support/objective_sample.h"
#include "control/spectrum_selection.h"

namespace vlk {
namespace {

// The RBS example's sample seen at 160 degrees with 2027 keV and at 150 degrees with
// 2200 keV, at three charges.
const std::string kThreeSpectra =
    "rbs_2027keV_He_AuSiO2Si.dat 3.2 rbs160 ausio2si\n"
    "rbs_2027keV_He_AuSiO2Si.dat 2.5 rbs150\n"
    "rbs_2027keV_He_AuSiO2Si.dat 2.0 rbs160\n";
const std::string kSecondGeometry =
    "12\n201 450 451 701 1051 1111\n4He 4He\n2200\n10\nCornell\n0 150\n5\n1.72 8.28\n";
// The gold layer with a gamma-distributed thickness (layer roughness 30 nm).
const std::string kGammaStructure =
    "1 100000\n3\nAu\n0 0\n0 0\nSiO2\n0 0\n0 0\nSi\n0 0\nS\nrough\n1 0 0\n0 0\n0 0\n0 0\n";
const std::string kGammaProfile = "3\n30 1 0 0 12\n6500 0 1 0 0\n20000 0 0 1 0\n";

struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
};

std::vector<float> column(const Vlkcom& v, int g) {
    std::vector<float> c;
    for (int i = 1; i <= v.geometry_setup.nch(g); ++i) c.push_back(v.spectrum_set.totspc(i, g));
    return c;
}

// Spectrum g cleared before each synthesis, so that its channels come from that synthesis
// (channels the synthesis leaves alone stay 0 in every run).
void clear(Vlkcom& v, int g) {
    for (int i = 1; i <= v.geometry_setup.nch(g); ++i) v.spectrum_set.totspc(i, g) = 0.0f;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return false;
    return true;
}

TEST(SimulateSpectrum, TakesTheSpectrumFromItsArgumentNotFromTheState) {
    const std::vector<std::pair<std::string, std::string>> spectra = {{"ausio2si.spc", kThreeSpectra},
                                                                      {"rbs150.geo", kSecondGeometry}};
    std::vector<Case> cases = {{"plain", spectra}, {"gamma-thickness", spectra}};
    cases[1].files.push_back({"ausio2si.str", kGammaStructure});
    cases[1].files.push_back({"vlk.prf", kGammaProfile});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ObjectiveSample sample("rbs", "ausio2si", c.files);
        Vlkcom& v = sample.v;
        const int ngeom = v.sizing.ngeom(1);
        ASSERT_EQ(ngeom, 3);
        testing::evaluate(v);
        std::vector<std::vector<float>> reference(ngeom + 1);
        for (int g = 1; g <= ngeom; ++g) {
            clear(v, g);
            select_spectrum(v, g);
            simulate_spectrum(v, g);
            reference[g] = column(v, g);
        }
        // The spectra differ, or the test could not tell them apart.
        EXPECT_FALSE(same_bits(reference[1], reference[2]));
        EXPECT_FALSE(same_bits(reference[1], reference[3]));
        for (int g = 1; g <= ngeom; ++g) {
            for (int position : {0, 1, 2, 3, ngeom + 1}) {
                if (position == g) continue;
                SCOPED_TRACE("spectrum " + std::to_string(g) + ", v.iong " + std::to_string(position));
                clear(v, g);
                select_spectrum(v, position);
                simulate_spectrum(v, g);
                EXPECT_EQ(v.iong, position);
                EXPECT_TRUE(same_bits(column(v, g), reference[g]));
            }
        }
    }
}

}  // namespace
}  // namespace vlk
