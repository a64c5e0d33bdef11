// The double-scattering spectrum of a whole sample and its cache file: thick gold against
// the single scattering of the same spectrum, a film too thin to scatter twice, the key of
// the cache, the scaling and the ERDA contributions.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <utility>
#include <numbers>
#include <filesystem>
#include <limits>
#include <sstream>
#include <vector>

#include "depth/depth_grid.h"
#include "dscatt/double_scattering.h"
#include "dscatt/ds_fixture.h"
#include "dscatt/ds_sample.h"
#include "dscatt/ds_work.h"
#include "input/ds_presets.h"
#include "physics/energy_limits.h"
#include "simulation/sample_fixture.h"
#include "simulation/spectrum_rbs.h"
#include "support/fake_platform.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace {

using namespace testing;

TEST(DoubleScattering, ThickGoldAddsAFewPerCentBelowTheEdgeAndNothingAbove) {
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "runs in the optimised build (four microns of gold scattered twice: a "
                    "minute and a half under the sanitizers, where the other tests here run "
                    "the same code on thinner films)";
#endif
    DsSample s({kGoldDef}, {{4000.0f, {1.0f}}}, 40.0f, 300);
    const std::vector<float> ds = s.run();
    const std::vector<float> ss = s.single();
    // Edge of gold at K E0 = 1847 keV, channel 923 at 2 keV per channel.
    EXPECT_NEAR(sum(ds, 960, 1024), 0.0, 1e-6 * sum(ds, 1, 1024));
    for (int c = 150; c <= 880; ++c) ASSERT_GT(ds[std::size_t(c - 1)], 0.0f) << c;
    // Around 1 MeV (channels 450..550) double scattering adds a few per cent of the single
    // scattering, and less towards the edge.
    const double low = sum(ds, 450, 550) / sum(ss, 450, 550);
    const double high = sum(ds, 800, 880) / sum(ss, 800, 880);
    EXPECT_GT(low, 0.01);
    EXPECT_LT(low, 0.3);
    EXPECT_LT(high, low);
    RecordProperty("ds_over_ss_at_1MeV", std::to_string(low));
}

TEST(DoubleScattering, AFilmTooThinToScatterTwiceAddsNothing) {
    DsSample s({kGoldDef}, {{2.0f, {1.0f}}}, 1.0f, 500);
    const std::vector<float> ds = s.run();
    const std::vector<float> ss = s.single();
    EXPECT_LT(sum(ds, 1, 1024), 1e-4 * sum(ss, 1, 1024));
}

TEST(DoubleScattering, CacheIsKeyedScaledAndAtomic) {
    DsSample s({kGoldDef}, {{1000.0f, {1.0f}}});
    const std::vector<float> computed = s.run();
    ASSERT_TRUE(std::filesystem::exists(s.cache()));
    EXPECT_FALSE(std::filesystem::exists(s.cache().string() + ".tmp"));
    const std::string text = read_text(s.cache());
    EXPECT_EQ(text.rfind("double scattering key " + ds_cache_key(s.v, 1) + "\n", 0), 0u);

    // "fast": the same key reads the file back, bit for bit, and scales it like a
    // computed spectrum; the file keeps the unscaled values.
    s.v.ds_setup.ds_from_file(1) = true;
    s.v.ds_setup.ds_corr(1) = 2.0f;
    const std::vector<float> loaded = s.run();
    for (int c = 1; c <= 1024; ++c) ASSERT_EQ(loaded[std::size_t(c - 1)], 2.0f * computed[std::size_t(c - 1)]) << c;
    EXPECT_EQ(read_text(s.cache()), text);

    // Another sample (a thinner layer) has another key: a miss, computed and rewritten.
    s.v.sample_layer.thick(1) = 600.0f;
    s.v.ds_setup.ds_corr(1) = 1.0f;
    const std::vector<float> other = s.run();
    EXPECT_NE(read_text(s.cache()), text);
    EXPECT_LT(sum(other, 1, 1024), sum(computed, 1, 1024));
    std::vector<float> back(1024, -1.0f);
    std::istringstream in(read_text(s.cache()));
    ASSERT_TRUE(read_ds_cache(in, ds_cache_key(s.v, 1), back));
    EXPECT_EQ(back, other);
}

TEST(DoubleScattering, BackgroundNotesTheDepthsItsCountsComeFromUnlessReadFromItsCache) {
    // 1000e15 at/cm2 of gold: every count comes from within it, the counts noted per slab
    // and band add up to those of the spectrum, the deepest slabs' counts lie lower in
    // energy than the surface's, and none lies above the beam energy.
    DsSample s({kGoldDef}, {{1000.0f, {1.0f}}});
    const std::vector<float> ds = s.run();
    ASSERT_GE(s.v.ds_tables.reach.size(), 2u);
    const DsReach& r = s.v.ds_tables.reach[1];
    EXPECT_TRUE(r.known);
    EXPECT_EQ(r.isample, s.v.isample);
    ASSERT_GE(r.bottom.size(), 3u);
    EXPECT_TRUE(std::is_sorted(r.bottom.begin(), r.bottom.end()));
    EXPECT_GT(r.bottom.front(), 0.0f);
    EXPECT_NEAR(r.bottom.back(), 1000.0f, 1.0f);
    const auto nb = static_cast<std::size_t>(r.nbands);
    ASSERT_EQ(r.below.size(), r.bottom.size() * nb);
    ASSERT_EQ(r.sigma.size(), nb);
    const float e0 = s.v.geo_params.exp_par(exp_slot::kBeamEnergy, 1);
    // Each slab's counts with those of every deeper one: they fall with depth in every band.
    for (std::size_t i = 1; i < r.bottom.size(); ++i)
        for (std::size_t b = 0; b < nb; ++b) ASSERT_LE(r.below[i * nb + b], r.below[(i - 1) * nb + b]) << i << " " << b;
    auto row = [&](std::size_t i) {
        double counts = 0, energy = 0;
        for (std::size_t b = 0; b < nb; ++b) {
            const double c = r.below[i * nb + b] - (i + 1 < r.bottom.size() ? r.below[(i + 1) * nb + b] : 0.0f);
            counts += c;
            energy += c * (static_cast<double>(b) + 0.5) * r.band_width;
            if (static_cast<double>(b) * r.band_width > e0) {
                EXPECT_EQ(c, 0.0) << "band " << b;
            }
        }
        return std::pair{counts, energy / counts};
    };
    double all = 0;
    for (std::size_t b = 0; b < nb; ++b) all += r.below[b];
    EXPECT_NEAR(all, sum(ds, 1, 1024), 0.01 * sum(ds, 1, 1024));
    EXPECT_LT(row(r.bottom.size() - 1).second, row(0).second);
    // The resolution's spread of every band: at least the band's own width.
    for (float sigma : r.sigma) EXPECT_GE(sigma, r.band_width / std::sqrt(12.0f) * 0.999f);
    // A background read from the cache file is not traced to its depths.
    s.v.ds_setup.ds_from_file(1) = true;
    s.run();
    EXPECT_FALSE(s.v.ds_tables.reach[1].known);
    EXPECT_TRUE(s.v.ds_tables.reach[1].bottom.empty());
}

TEST(DoubleScattering, GrazingGridsRebuiltPerLayerGiveASimilarSpectrum) {
    // The named accuracy modes reshape the grid towards grazing paths at every layer
    // boundary; the spectrum stays finite and close to that of the fixed grid.
    DsSample fixed({kGoldDef}, {{500.0f, {1.0f}}, {500.0f, {1.0f}}});
    DsSample grazing({kGoldDef}, {{500.0f, {1.0f}}, {500.0f, {1.0f}}});
    grazing.v.ds_setup.ds_precise(1) = true;
    const std::vector<float> a = fixed.run();
    const std::vector<float> b = grazing.run();
    for (float x : b) ASSERT_TRUE(std::isfinite(x) && x >= 0.0f);
    EXPECT_NEAR(sum(b, 1, 1024) / sum(a, 1, 1024), 1.0, 0.5);
}

TEST(DoubleScattering, CacheReaderRefusesWhatIsNotItsSpectrum) {
    const std::string key = "0123456789abcdef";
    const std::vector<float> values = {0.5f, 1.0f / 3.0f, 7e-12f, 0.0f};
    const std::string good = ds_cache_text(key, values);
    const struct {
        std::string text;
        bool hit;
    } cases[] = {
        {good, true},
        {ds_cache_text("fedcba9876543210", values), false},
        {ds_cache_text(key, {values.data(), 3}), false},       // too few channels
        {"1 0.5\n2 0.3\n3 0\n4 0\n", false},                  // no key line
        {"double scattering key " + key + "\n1 0.5\n2\n3 0\n4 0\n", false},
        {"double scattering key " + key + "\n1 0.5\n3 0.3\n2 0\n4 0\n", false},
        // Counts no calculation gives (a changed file): computed again, not added to the
        // spectrum (a negative count gave negative fits, -1e38 an infinite figure of merit).
        {"double scattering key " + key + "\n1 0.5\n2 -360\n3 0\n4 0\n", false},
        {"double scattering key " + key + "\n1 0.5\n2 1e38\n3 0\n4 0\n", false},
        {"double scattering key " + key + "\n1 0.5\n2 nan\n3 0\n4 0\n", false},
    };
    for (const auto& c : cases) {
        std::vector<float> out(4, -1.0f);
        std::istringstream in(c.text);
        EXPECT_EQ(read_ds_cache(in, key, out), c.hit) << c.text;
        EXPECT_EQ(out, c.hit ? values : std::vector<float>(4, -1.0f));
    }
}

TEST(DoubleScattering, OtherTechniquesGiveAZeroSpectrumAndFile) {
    DsSample s({kGoldDef}, {{1000.0f, {1.0f}}});
    s.v.geometry_setup.is_rbs(1) = false;
    s.v.geometry_setup.is_nra(1) = true;
    const std::vector<float> ds = s.run();
    EXPECT_EQ(sum(ds, 1, 1024), 0.0);
    std::vector<float> back(1024, -1.0f);
    std::istringstream in(read_text(s.cache()));
    ASSERT_TRUE(read_ds_cache(in, ds_cache_key(s.v, 1), back));
    EXPECT_EQ(back, std::vector<float>(1024, 0.0f));
}

TEST(DoubleScattering, BackgroundIsTheOneWithoutDoubleScatteringPlusTheSpectrum) {
    DsSample s({kGoldDef}, {{1000.0f, {1.0f}}});
    for (int c = 1; c <= 1024; ++c) {
        s.v.spectrum_set.back_ds(c, 1) = 1.0f;
        s.v.spectrum_set.back(c, 1) = 5.0f;
    }
    refresh_double_scattering(s.v, 1);
    for (int c = 1; c <= 1024; ++c) ASSERT_EQ(s.v.spectrum_set.back(c, 1), 1.0f + s.v.channel_work.counts(c)) << c;
}

// A preset ("ds normal" and the others) takes its directions and the coarseness of its paths
// from the angles of the state it computes, which a fit may have moved since the geometry
// file was read; the numeric form keeps the numbers of its line.
TEST(DoubleScattering, PresetSettingsFollowTheAnglesOfTheState) {
    DsSample s({kGoldDef}, {{100.0f, {1.0f}}});
    Vlkcom& v = s.v;
    constexpr float kRad = std::numbers::pi_v<float> / 180.0f;
    FArray<float, 2>& p = v.geo_params.exp_par;
    v.geometry_setup.z1(1, 1) = 2;
    v.geometry_setup.z1(1, 2) = 2;
    v.ds_setup.ds_preset(1) = true;
    struct Case {
        float theta, alpha, beta;
        int directions;
        float coarseness;
    };
    // General 60 160 76 and 79, the exit angle moved by a fit; 80 and beyond; IBM 10 170 of
    // helium on helium (coarseness (0.025 + 0.925)(0.975 - 0.05) 1.5).
    for (const Case& c : {Case{160, 60, 76, 2100, 1.5f}, Case{160, 60, 79, 2400, 1.5f}, Case{160, 60, 80, 2500, 1.5f},
                          Case{160, 60, 85, 5000, 1.5f}, Case{170, 10, 20, 500, 0.95f * 0.925f * 1.5f}}) {
        p(exp_slot::kScatteringAngle, 1) = c.theta * kRad;
        p(exp_slot::kIncidenceAngle, 1) = c.alpha * kRad;
        p(exp_slot::kExitAngle, 1) = c.beta * kRad;
        EXPECT_EQ(ds_directions(v, 1), c.directions) << c.beta;
        EXPECT_FLOAT_EQ(ds_path_coarseness(v, 1), c.coarseness) << c.theta;
    }
    const std::string key79 = ds_cache_key(v, 1);
    v.ds_setup.ds_preset(1) = false;
    EXPECT_EQ(ds_directions(v, 1), v.ds_tables.np(1));
    EXPECT_EQ(ds_path_coarseness(v, 1), v.ds_setup.xdmin_ds(1));
    EXPECT_NE(ds_cache_key(v, 1), key79);
}

// The numeric form ("ds 500 20 2 1.5") rebuilds its grid of directions at the layer
// boundaries when its cut-off angle and the larger of |incidence| and |exit| reach 90
// degrees: from the angles of the state it computes, as a simulation of that state reads them
// (General 60 160 69 under a cut-off of 20 degrees does not, 70 and 72 do, a mirror image
// alike), whatever the angles the geometry file gave. A preset always rebuilds it.
TEST(DoubleScattering, NumericGridSwitchFollowsTheAnglesOfTheState) {
    DsSample s({kGoldDef}, {{100.0f, {1.0f}}});
    Vlkcom& v = s.v;
    constexpr float kRad = std::numbers::pi_v<float> / 180.0f;
    FArray<float, 2>& p = v.geo_params.exp_par;
    v.ds_setup.ds_preset(1) = false;
    v.ds_setup.a_cutoff(1) = 20.0f * kRad;
    // As the reader set it for the angles read, 60 160 69.
    v.ds_setup.ds_precise(1) = false;
    struct Case {
        float alpha, beta;
        bool grazing;
    };
    for (const Case& c : {Case{60, 69, false}, Case{60, 70, true}, Case{60, 72, true}, Case{-60, -72, true},
                          Case{71, 20, true}, Case{69.9f, 20, false}}) {
        p(exp_slot::kScatteringAngle, 1) = 160 * kRad;
        p(exp_slot::kIncidenceAngle, 1) = c.alpha * kRad;
        p(exp_slot::kExitAngle, 1) = c.beta * kRad;
        EXPECT_EQ(ds_settings(v, 1).grazing, c.grazing) << c.alpha << " " << c.beta;
        EXPECT_EQ(ds_settings(v, 1).grazing, ds_numeric_grazing(20, c.alpha, c.beta)) << c.alpha << " " << c.beta;
    }
    v.ds_setup.ds_preset(1) = true;
    v.ds_setup.ds_precise(1) = true;
    p(exp_slot::kExitAngle, 1) = 10 * kRad;
    EXPECT_TRUE(ds_settings(v, 1).grazing);
}

// An angle that no set-up has (a fit with an amplitude of 1e9 degrees reached an incidence
// of about 1e9 degrees; an infinite or undefined one stands for what a wild step may give)
// takes the largest direction count and a coarseness of the set-ups' range, and the
// background is computed on that grid: the count taken from the angle (a signed overflow
// once) stays in range, and no count is converted out of the angle itself.
TEST(DoubleScattering, PresetSettingsStayInRangeForAnyAngle) {
    DsSample s({kGoldDef}, {{100.0f, {1.0f}}});
    Vlkcom& v = s.v;
    v.ds_setup.ds_preset(1) = true;
    constexpr float kRad = std::numbers::pi_v<float> / 180.0f;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    FArray<float, 2>& p = v.geo_params.exp_par;
    const float theta = p(exp_slot::kScatteringAngle, 1);
    struct Case {
        float theta, alpha, beta;  // radians
    };
    for (const Case& c : {Case{theta, 1e9f * kRad, 0.0f}, Case{theta, -1e9f * kRad, -1e9f * kRad},
                          Case{1e9f * kRad, 0.0f, 0.0f}, Case{theta, kInf, 0.0f}, Case{-kInf, 0.0f, -kInf},
                          Case{theta, kNaN, 0.0f}, Case{kNaN, 0.0f, kNaN}, Case{theta, 3e38f, 0.0f}}) {
        SCOPED_TRACE(::testing::Message() << c.theta << " " << c.alpha << " " << c.beta);
        p(exp_slot::kScatteringAngle, 1) = c.theta;
        p(exp_slot::kIncidenceAngle, 1) = c.alpha;
        p(exp_slot::kExitAngle, 1) = c.beta;
        const bool grazing = !(std::fabs(c.alpha) < 85.0f * kRad) || !(std::fabs(c.beta) < 85.0f * kRad);
        EXPECT_EQ(ds_directions(v, 1), grazing ? 5000 : 500);
        const float coarseness = ds_path_coarseness(v, 1);
        EXPECT_GT(coarseness, 0.5f);
        EXPECT_LE(coarseness, 1.5f);
    }
    // The grid of the wildest incidence is the largest one, and the calculation ends with a
    // background of finite, non-negative counts.
    p(exp_slot::kScatteringAngle, 1) = theta;
    p(exp_slot::kIncidenceAngle, 1) = 1e9f * kRad;
    p(exp_slot::kExitAngle, 1) = 0.0f;
    const std::vector<float> ds = s.run();
    for (int c = 1; c <= 1024; ++c) {
        ASSERT_TRUE(std::isfinite(ds[std::size_t(c - 1)])) << c;
        ASSERT_GE(ds[std::size_t(c - 1)], 0.0f) << c;
    }
}

// A renewal for the state and settings of the spectrum already in the background takes it
// again (the file is not written again); another state, or the floor of the whole spectrum
// (with its lower emin_geo, left as it was after the call), computes it.
TEST(DoubleScattering, RenewalOfTheSameStateIsNotComputedAgain) {
    DsSample s({kGoldDef}, {{300.0f, {1.0f}}});
    Vlkcom& v = s.v;
    refresh_double_scattering(v, 1);
    ASSERT_TRUE(double_scattering_kept(v, 1));
    const std::vector<float> first(&v.spectrum_set.back(1, 1), &v.spectrum_set.back(1, 1) + 1024);
    std::filesystem::remove(s.cache());
    refresh_double_scattering(v, 1);
    EXPECT_FALSE(std::filesystem::exists(s.cache()));
    for (int c = 1; c <= 1024; ++c) ASSERT_EQ(v.spectrum_set.back(c, 1), first[std::size_t(c - 1)]) << c;

    const float emin = v.geometry_setup.emin_geo(1);
    ASSERT_GT(emin, whole_spectrum_floor(v, 1).emin_geo);
    refresh_double_scattering(v, 1, DsFloor::kWholeSpectrum);
    EXPECT_TRUE(std::filesystem::exists(s.cache()));
    EXPECT_EQ(v.geometry_setup.emin_geo(1), emin);
    EXPECT_FALSE(double_scattering_kept(v, 1));  // kept for the whole spectrum's floor

    std::filesystem::remove(s.cache());
    v.sample_layer.thick(1) = 280.0f;
    refresh_double_scattering(v, 1);
    EXPECT_TRUE(std::filesystem::exists(s.cache()));
}

}  // namespace
}  // namespace vlk

namespace vlk {
namespace {

using namespace testing;

const ElementDef kHydrogenDef{1, 1.00794f, {{1.00783f, 0.99985f}, {2.0141f, 0.00015f}}};
const ElementDef kCarbonDef{6, 12.0107f, {{12.0f, 0.9893f}, {13.00335f, 0.0107f}}};

// ERDA of hydrogen in a CH film on silicon with 2 MeV 4He at a recoil angle of 30 degrees
// and 75 degrees incidence, an empty stopping foil, and the extended file asked for.
struct ErdaSample {
    ScratchDir dir{"dscatt_erda"};
    SimSample s;
    ErdaSample()
        : s({kHydrogenDef, kCarbonDef, kSiliconDef}, {{400.0f, {0.5f, 0.5f, 0.0f}}, {400.0f, {0.0f, 0.0f, 1.0f}}},
            {.theta = 30.0f, .alpha = 75.0f, .nch = 1024, .step = 40.0f, .z_out = 1, .m_out = 1.00794f,
             .out_name = "1H"}) {
        Vlkcom& v = s.v;
        v.run_options.batch_file = (dir.path() / "run.spc").string();
        v.batch_entry.sample_option(1) = 2;
        GeometrySetup& gs = v.geometry_setup;
        gs.is_rbs(1) = false;
        gs.is_erda(1) = true;
        gs.recoil_el(1) = 1;
        switch_double_scattering_on(v);
        v.ds_setup.ds_foil(1) = true;
        v.detector_setup.nelsfoil(1, 1) = 0;
        v.detector_setup.thfoil(1, 1) = 0.0f;
    }
};

TEST(DoubleScatteringErda, ContributionsAddUpToTheSpectrumAndFillTheExtendedFile) {
    ErdaSample e;
    Vlkcom& v = e.s.v;
    DOUBLE_SCATT(v, v.iong);
    double total = 0;
    for (int c = 1; c <= 1024; ++c) total += v.channel_work.counts(c);
    std::istringstream in(read_text(e.dir.path() / ds_extended_name(v, 1)));
    double parts[3] = {0, 0, 0};
    int lines = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        int ch = 0;
        double a = 0, b = 0, c = 0;
        ASSERT_TRUE(f >> ch >> a >> b >> c) << line;  // four columns with the foil
        EXPECT_EQ(ch, lines + 1);
        parts[0] += a;
        parts[1] += b;
        parts[2] += c;
        ++lines;
    }
    EXPECT_EQ(lines, 1024);
    EXPECT_GT(parts[0], 0.0);
    EXPECT_GT(parts[1], 0.0);
    EXPECT_GT(parts[2], 0.0);  // helium crosses an empty foil
    // The convolution with the detector resolution keeps the area.
    EXPECT_NEAR(parts[0] + parts[1] + parts[2], total, 0.01 * total);

    // Without the foil part, three columns; a beam of neither helium nor the recoil's
    // element adds nothing through the foil.
    v.ds_setup.ds_foil(1) = false;
    DOUBLE_SCATT(v, v.iong);
    std::istringstream in3(read_text(e.dir.path() / ds_extended_name(v, 1)));
    std::getline(in3, line);
    std::istringstream f3(line);
    int ch = 0;
    double a = 0, b = 0, c = 0;
    EXPECT_TRUE(f3 >> ch >> a >> b);
    EXPECT_FALSE(f3 >> c);
}

}  // namespace
}  // namespace vlk
