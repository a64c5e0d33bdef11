// Grazing angles: 100e15 at/cm2 Au on Si, 2000 keV 4He, 15 keV FWHM, 4 keV per channel, window
// 100-500. At a grazing exit (89.9 to 89.999 degrees) the particles leave the sample from the
// top few 1e15 at/cm2 of the gold (at 89.97 degrees 1/cos is 1,910): the depth grid must
// resolve that, or the fit's evaluation over its windows and the final simulation over all
// channels differ. At a grazing incidence the low-energy shift of the window follows the
// spread at the gold's bottom as the angle moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "fit/experiment_limits.h"
#include "spread/straggling.h"
#include "support/objective_sample.h"

namespace vlk {
namespace {

std::string flat_data(int channels, int counts) {
    std::string d;
    for (int c = 0; c < channels; ++c) d += std::to_string(c) + " " + std::to_string(c == 0 ? 1000 : counts) + "\n";
    return d;
}

// The RBS example's folder with the gold film's batch, geometry form and line 7 as given.
std::vector<std::pair<std::string, std::string>> gold_on_silicon(const std::string& form, const std::string& line7) {
    return {{"ausio2si.spc", "au.dat 10 g au\n"},
            {"au.str", "1 100000\n2\nAu\n0 0\n0 0\nSi\n0 0\nS\n"},
            {"vlk.prf", "2\n100 1 0\n20000 0 1\n"},
            {"au.dat", flat_data(512, 100)},
            {"g.geo", "12\n100 500\n4He 4He\n2000\n15\n" + form + "\n" + line7 + "\n3\n4 0\n"}};
}

struct Spectra {
    std::vector<float> full;      // the final simulation's, every channel
    std::vector<float> windowed;  // the fit's evaluation's
    int first = 0, last = 0;      // the fitted channels
};

// The set-up's final simulation over every channel, then the state evaluated as a fit does
// (straggling tables of the windows made first).
Spectra simulate(const std::string& form, const std::string& line7) {
    testing::ObjectiveSample s("rbs", "ausio2si", gold_on_silicon(form, line7));
    Vlkcom& v = s.v;
    Spectra r;
    const int nch = v.geometry_setup.nch(1);
    for (int c = 1; c <= nch; ++c) r.full.push_back(v.spectrum_set.totspc(c, 1));
    STRAGGLING(v, 1);
    testing::evaluate(v);
    for (int c = 1; c <= nch; ++c) r.windowed.push_back(v.spectrum_set.totspc(c, 1));
    r.first = v.synthesis_memory(1).fit_lo(1);
    r.last = v.geometry_setup.roi_hi(1, 1);
    return r;
}

// The fit's evaluation holds the final simulation's counts in every fitted channel, so that
// the figure a fit prints is that of the spectrum written. Before the depth step followed the
// exit, one slab of gold spanned 1845 down to 180 keV at 89.97 degrees: the final simulation
// spread its counts evenly over that span (160.9 a channel), while the fit's grid, ending at
// 304 keV, left the slab out and simulated an empty window (1935 against 4454).
TEST(GrazingExit, TheFitsEvaluationHoldsTheFinalSimulationsCountsInEveryFittedChannel) {
    const std::pair<const char*, const char*> cases[] = {
        {"IBM", "79.9 170"}, {"IBM", "79.97 170"}, {"IBM", "79.999 170"}, {"General", "75 160 89.98"}};
    for (const auto& [form, line7] : cases) {
        SCOPED_TRACE(std::string(form) + " " + line7);
        const Spectra s = simulate(form, line7);
        double counts = 0, worst = 0;
        int at = 0;
        for (int c = s.first; c <= s.last; ++c) {
            const float full = s.full[static_cast<std::size_t>(c - 1)];
            const float windowed = s.windowed[static_cast<std::size_t>(c - 1)];
            counts += full;
            const double off = std::fabs(windowed - full) / std::max(full, 1.0f);
            if (off > worst) worst = off, at = c;
        }
        EXPECT_LE(worst, 1e-5) << "channel " << at << ": " << s.windowed[static_cast<std::size_t>(at - 1)]
                               << " against " << s.full[static_cast<std::size_t>(at - 1)];
        EXPECT_GT(counts, 1e3) << "the gold's signal lands in the window";
    }
}

// Near the surface the gold's height follows the thin-film formula H = Q Omega sigma N dE /
// (k eps_in + eps_out cos(alpha) / cos(beta)): at an exit of 89.97 or 89.98 degrees the way
// out makes nearly all of the energy loss, and the height falls with cos(beta), by 2/3 from
// the first to the second (the way in adds 0.3 %). A grid of slabs as thick in energy as the
// gold's whole signal gave both the same even height.
TEST(GrazingExit, TheGoldsHeightBelowItsSurfaceFallsWithTheCosineOfTheExit) {
    const Spectra a = simulate("IBM", "79.97 170");
    const Spectra b = simulate("IBM", "79.98 170");
    // The surface of the gold at k E0 = 1845 keV is channel 462; 10 channels (40 keV, 2.7
    // resolution widths) below it the edge is behind.
    constexpr std::size_t kBelowSurface = 452 - 1;
    const double ratio = b.full[kBelowSurface] / a.full[kBelowSurface];
    const double pi = std::acos(-1.0);
    const double cosine_ratio = std::cos(89.98 * pi / 180) / std::cos(89.97 * pi / 180);
    EXPECT_NEAR(ratio, cosine_ratio, 0.01 * cosine_ratio) << a.full[kBelowSurface] << " " << b.full[kBelowSurface];
}

// The low-energy shift of the window, taken from the widest kernel of the fitted channels,
// here the one at the bottom of the gold, moves one way as the incidence angle does: the
// deeper the beam's path, the wider the spread there. It went 11, 12, 12, 11 over these
// steps while the width noted for the gold's deepest channel was that of the channel's
// middle, below the gold: it fell within a channel as the angle grew and jumped when the
// gold's end crossed into the next.
TEST(GrazingIncidence, TheWindowsShiftMovesOneWayWithTheIncidenceAngle) {
    // Read at 89.014 with an amplitude, and moved as a fit moves it.
    testing::ObjectiveSample s("rbs", "ausio2si", gold_on_silicon("General", "89.014 160 75 0.02 0 0"));
    Vlkcom& v = s.v;
    float& incidence = v.geo_params.exp_par(exp_slot::kIncidenceAngle, 1);
    const double degree = std::acos(-1.0) / 180;
    const double angles[] = {89.014, 89.016, 89.018, 89.020};
    std::vector<int> shifts;
    for (const double a : angles) {
        const float old = incidence;
        incidence = static_cast<float>(a * degree);
        LIMIT3(v, old, exp_slot::kIncidenceAngle, 1);
        STRAGGLING(v, 1);
        testing::evaluate(v);
        shifts.push_back(v.synthesis_memory(1).low_shift);
    }
    for (std::size_t k = 1; k < shifts.size(); ++k)
        EXPECT_GE(shifts[k], shifts[k - 1]) << angles[k] << " after " << angles[k - 1];
    EXPECT_GT(shifts.back(), shifts.front()) << "the widest kernel grows across a threshold";
}

}  // namespace
}  // namespace vlk
