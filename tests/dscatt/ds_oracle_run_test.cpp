// Whole runs of the program against the two-event integration (two_event_integral.h) on the
// same sample and set-up, with the same stopping and screened cross sections: 1e13 4He ions
// (1.602177 uC), 1 msr, 15 keV FWHM, 2 keV per channel from 0 keV, the counts of each energy
// range taken channel by channel.
//   - Single scattering in every set-up form, tilted and out of the plane of incidence, is
//     the integration's within 2.5 % over every range that holds no edge (where the
//     resolution moves the range's counts by less than 1 %): the integration's geometry and
//     stopping are the program's.
//   - Double scattering of every preset lies within 20 % of the integration in every range
//     from 100 keV on that holds at least 10 counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dscatt/tei_stopping.h"
#include "dscatt/two_event_integral.h"
#include "support/ds_counts.h"
#include "support/file_lines.h"
#include "support/run_vlk.h"
#include "support/scratch_dir.h"

namespace vlk {
namespace {

using testing::counts_between;
using testing::ds_counts;

namespace fs = std::filesystem;
using namespace testing;

constexpr const char* kPresets[] = {"normal", "precise", "full", "fast"};

struct Layer {
    double thickness;  // 1e15 at/cm2
    const char* element;
};

// A sample of single-element layers (the last one the substrate) under 4He of 2 MeV.
struct Sample {
    std::vector<Layer> layers;
    double energy = 2000;
    const char* ion = "4He";
};

// The spectra of one run: per spectrum its double scattering and its single scattering (the
// elements' partial spectra), channel c at index c - 1.
struct RunSpectra {
    std::vector<std::vector<double>> twice, single;
};

// The numbers of the lines of a result file from the first line that starts with a number.
std::vector<std::vector<double>> numeric_rows(const fs::path& file) {
    std::vector<std::vector<double>> rows;
    for (const std::string& line : read_lines(file)) {
        std::istringstream words(line);
        std::vector<double> row;
        for (double x; words >> x;) row.push_back(x);
        if (!row.empty() && words.eof()) rows.push_back(row);
    }
    return rows;
}

// Runs the sample in each geometry ("IBM\n0 165") with each `ds` line (empty: none), one
// spectrum per pair, geometries outermost.
RunSpectra run_program_spectra(const Sample& sample, const std::vector<std::string>& geometries,
                               const std::vector<std::string>& ds_lines) {
    ::setenv("DAVEZEV", (fs::path(VLK_SOURCE_DIR) / "data").c_str(), 1);
    const ScratchDir scratch("ds_oracle");
    const fs::path& dir = scratch.path();
    auto write = [&](const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; };
    const std::size_t n = sample.layers.size();
    std::ostringstream str, prf;
    str << "1 1000000\n" << n << "\n";
    prf << n << "\n";
    for (std::size_t i = 0; i < n; ++i) {
        str << sample.layers[i].element << "\n0 0\n" << (i + 1 == n ? "S\n" : "0 0\n");
        prf << sample.layers[i].thickness;
        for (std::size_t j = 0; j < n; ++j) prf << (i == j ? " 1" : " 0");
        prf << "\n";
    }
    write("s.str", str.str());
    write("vlk.prf", prf.str());
    const int channels = static_cast<int>(std::ceil(sample.energy * 1.05 / 2));
    std::string zeros;
    for (int c = 0; c < channels; ++c) zeros += std::to_string(c) + " 0\n";
    write("z.dat", zeros);
    std::string batch;
    int k = 0;
    for (const std::string& geometry : geometries) {
        for (const std::string& ds : ds_lines) {
            ++k;
            std::ostringstream geo;
            geo << "12\n100 " << channels << "\n" << sample.ion << " " << sample.ion << "\n" << sample.energy
                << "\n15\n" << geometry << "\n1\n2 0\n" << (ds.empty() ? "" : ds + "\n");
            write("g" + std::to_string(k) + ".geo", geo.str());
            batch += "z.dat 1.602177 g" + std::to_string(k) + (k == 1 ? " s\n" : "\n");
        }
    }
    write("s.spc", batch);
    const auto r = run_vlk(dir, {"s", "0", "0", "1", "0", "0", "0"});
    RunSpectra out;
    EXPECT_EQ(r.status, 0) << r.output;
    if (r.status != 0) return out;
    for (int g = 1; g <= k; ++g) {
        const std::string code = (g < 10 ? "010" : "01") + std::to_string(g);
        std::vector<double> twice, single;
        if (fs::exists(dir / ("sd" + code + ".dat"))) {
            for (const auto& row : numeric_rows(dir / ("sd" + code + ".dat")))
                if (row.size() == 2) twice.push_back(row[1]);
        }
        // The partial spectra: channel, one column per element, the background.
        for (const auto& row : numeric_rows(dir / ("sx" + code + ".dat"))) {
            if (row.size() != n + 2) continue;
            double s = 0;
            for (std::size_t e = 1; e <= n; ++e) s += row[e];
            single.push_back(s);
        }
        out.twice.push_back(twice);
        out.single.push_back(single);
    }
    return out;
}

// The integration's case of the sample in a geometry written as on the geometry file's
// lines 6 and 7 ("IBM\n0 165").
TeiCase integration_case(const Sample& sample, const std::string& geometry) {
    std::string line = std::string(sample.ion) + " " + std::to_string(sample.energy) + " " + geometry;
    std::replace(line.begin(), line.end(), '\n', ' ');
    for (const Layer& l : sample.layers) line += " | " + std::to_string(l.thickness) + " " + l.element;
    return parse_tei_case(line);
}

// Every preset's double scattering against the integration, in one geometry.
void check_presets(const Sample& sample, const std::string& geometry) {
    std::vector<std::string> ds_lines;
    for (const char* p : kPresets) ds_lines.push_back(std::string("ds ") + p);
    const RunSpectra run = run_program_spectra(sample, {geometry}, ds_lines);
    ASSERT_EQ(run.twice.size(), ds_lines.size());
    const TeiSpectrum oracle = two_event_integral(integration_case(sample, geometry));
    // VLK_DS_ORACLE_PRINT=1 prints the figures.
    const bool print = std::getenv("VLK_DS_ORACLE_PRINT") != nullptr;
    if (print) {
        std::printf("%-12s", "integration");
        for (const auto& r : kDsRanges) std::printf(" %9.1f", oracle.twice_counts(r[0], r[1]));
        std::printf("\n");
    }
    for (std::size_t k = 0; k < ds_lines.size(); ++k) {
        ASSERT_FALSE(run.twice[k].empty()) << kPresets[k];
        if (print) {
            std::printf("%-12s", kPresets[k]);
            for (const auto& r : kDsRanges) {
                const double ratio = counts_between(run.twice[k], 2.0, r[0], r[1]) / oracle.twice_counts(r[0], r[1]);
                std::printf(" %+8.1f%%", 100 * (ratio - 1));
            }
            std::printf("\n");
        }
        for (const auto& r : kDsRanges) {
            if (r[1] > sample.energy) continue;
            const double expected = oracle.twice_counts(r[0], r[1]);
            if (expected < 10) continue;
            EXPECT_NEAR(counts_between(run.twice[k], 2.0, r[0], r[1]) / expected, 1.0, 0.20)
                << kPresets[k] << ", " << r[0] << "-" << r[1] << " keV, integration " << expected;
        }
    }
}

const Sample kGoldOnSilicon{{{100, "Au"}, {20000, "Si"}}};
const Sample kPlatinumOnSilicon{{{300, "Pt"}, {20000, "Si"}}};
const Sample kCarbonOnGold{{{2000, "C"}, {20000, "Au"}}};
const Sample kTantalumOnSilicon{{{500, "Ta"}, {100000, "Si"}}, 1500, "1H"};

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
#define SKIP_UNLESS_OPTIMISED() GTEST_SKIP() << "runs in the optimised build (whole double-scattering runs)"
#else
#define SKIP_UNLESS_OPTIMISED() \
    do {                        \
    } while (false)
#endif

// Single scattering over the ranges from 200 keV on (below, where the paths out are longest,
// the program's straggling and floor take 1.5-4 % of the counts of 100-200 keV out of the
// range).
TEST(DsOracleRun, SingleScatteringIsTheIntegrationsInEverySetUpForm) {
    SKIP_UNLESS_OPTIMISED();
    const std::vector<std::string> geometries = {"IBM\n0 165",     "IBM\n60 165",       "General\n60 165 75",
                                                 "Cornell\n30 170", "General\n60 120 60", "IBM\n0 100"};
    for (const Sample* sample : {&kPlatinumOnSilicon, &kCarbonOnGold}) {
        const RunSpectra run = run_program_spectra(*sample, geometries, {""});
        ASSERT_EQ(run.single.size(), geometries.size());
        for (std::size_t g = 0; g < geometries.size(); ++g) {
            SCOPED_TRACE(sample->layers[0].element + std::string(", ") + geometries[g]);
            TeiCase c = integration_case(*sample, geometries[g]);
            c.twice = false;
            const TeiSpectrum oracle = two_event_integral(c);
            int compared = 0;
            for (const auto& r : kDsRanges) {
                if (r[0] < 200) continue;
                const double folded = oracle.single_counts(r[0], r[1]);
                double raw = 0;
                for (std::size_t i = 0; i < oracle.single_raw.size(); ++i) {
                    const double e = (static_cast<double>(i) + 0.5) * oracle.bin;
                    if (e >= r[0] && e < r[1]) raw += oracle.single_raw[i];
                }
                if (folded < 100 || std::fabs(folded / raw - 1) > 0.01) continue;
                ++compared;
                EXPECT_NEAR(counts_between(run.single[g], 2.0, r[0], r[1]) / folded, 1.0, 0.02)
                    << r[0] << "-" << r[1] << " keV";
            }
            EXPECT_GE(compared, 2);
        }
    }
}

// 1.5 MeV protons at 160 degrees on 500e15 at/cm2 of tantalum on silicon.
TEST(DsOracleRun, PresetsForProtonsAtNormalIncidence) {
    SKIP_UNLESS_OPTIMISED();
    check_presets(kTantalumOnSilicon, "IBM\n0 160");
}

TEST(DsOracleRun, PresetsUnderALightFilmOnAHeavySubstrate) {
    SKIP_UNLESS_OPTIMISED();
    check_presets(kCarbonOnGold, "IBM\n0 165");
}

// Under 300e15 at/cm2 of platinum at normal incidence every preset was 43-47 % above the
// integration over 100-200 keV while a ring's directions all lay near its middle.
TEST(DsOracleRun, PresetsAtNormalIncidenceUnderPlatinum) {
    SKIP_UNLESS_OPTIMISED();
    check_presets(kPlatinumOnSilicon, "IBM\n0 165");
}

TEST(DsOracleRun, PresetsAtNormalIncidenceWrittenAsGeneral) {
    SKIP_UNLESS_OPTIMISED();
    check_presets(kGoldOnSilicon, "General\n0 165 15");
}

TEST(DsOracleRun, PresetsTiltedIbm) {
    SKIP_UNLESS_OPTIMISED();
    check_presets(kPlatinumOnSilicon, "IBM\n60 165");
}

TEST(DsOracleRun, PresetsTiltedGeneralInThePlaneOfIncidence) {
    SKIP_UNLESS_OPTIMISED();
    check_presets(kPlatinumOnSilicon, "General\n60 165 75");
}

TEST(DsOracleRun, PresetsGeneralOutOfThePlaneOfIncidence) {
    SKIP_UNLESS_OPTIMISED();
    check_presets(kPlatinumOnSilicon, "General\n60 120 60");
}

TEST(DsOracleRun, PresetsCornell) {
    SKIP_UNLESS_OPTIMISED();
    check_presets(kGoldOnSilicon, "Cornell\n30 170");
}

// Forward scattering in the general geometry, as ERDA set-ups are written: 30 degrees with
// both tilts at 75 (in the plane of incidence, the detector on the beam's side of the
// normal). The general form took the detector of the supplementary angle, 150 degrees:
// 1/45 of these counts.
TEST(DsOracleRun, PresetsForwardGeneral) {
    SKIP_UNLESS_OPTIMISED();
    check_presets(kGoldOnSilicon, "General\n75 30 75");
}

TEST(DsOracleRun, PresetsGrazingExit) {
    SKIP_UNLESS_OPTIMISED();
    check_presets(kGoldOnSilicon, "IBM\n0 100");
}

}  // namespace
}  // namespace vlk
