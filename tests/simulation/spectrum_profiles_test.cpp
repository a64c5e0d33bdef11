// Depth profiles read off a measured spectrum: when the "measured" spectrum is the
// simulation of a known sample, dividing each channel's counts by the yield per atom of
// its depth slice must give the sample back (100 at.% of Au in the film, of Si below it),
// and the point-by-point ratio of measured to simulated counts is the cross-section ratio
// in use (1 for Rutherford).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "output/final_tables.h"
#include "simulation/simulation_driver.h"
#include "simulation/spectrum_profiles.h"
#include "sample_fixture.h"

namespace vlk {
namespace {

using namespace testing;

struct Row {
    float depth, percent, nm;
};

std::vector<Row> read_rows(const std::string& name, int headers) {
    std::ifstream in(name);
    std::string line;
    for (int i = 0; i < headers; ++i) std::getline(in, line);
    std::vector<Row> rows;
    Row r{};
    while (in >> r.depth >> r.percent >> r.nm) rows.push_back(r);
    return rows;
}

std::vector<std::pair<float, float>> read_pairs(const std::string& name) {
    std::ifstream in(name);
    std::vector<std::pair<float, float>> rows;
    float a = 0;
    float b = 0;
    while (in >> a >> b) rows.emplace_back(a, b);
    return rows;
}

// The synthesis hands its profiles back; the run driver writes them.
void simulate_and_write(Vlkcom& v) {
    CALC_FUNCTION_IONG(v);
    write_simulation_notes(v, v.simulation.notes);
}

// 100e15 at/cm2 of Au on Si; the final simulation of it taken as the measured spectrum.
struct MeasuredFilm {
    ScratchFolder folder;
    SimSample s{{kGoldDef, kSiliconDef}, {{100.0f, {1.0f, 0.0f}}, {5000.0f, {0.0f, 1.0f}}}, {.step = 1.0f}};
    Vlkcom& v = s.v;

    MeasuredFilm() {
        v.sample_submolecule.moldens(1, 1) = 5.90f;
        v.sample_submolecule.moldens(2, 1) = 4.98f;
        v.geometry_setup.profile_file.allocate("profile_file", 1, 2);
        v.geometry_setup.profile_file(1, 1) = "aupr0101.dat";
        v.geometry_setup.profile_file(1, 2) = "aupr0102.dat";
        v.batch_entry.sample_option(1) = 1;
        v.run_options.pbp_window.allocate("pbp_window", 2);
        v.simulation.flag_final = true;
        CALC_FUNCTION_IONG(v);
        for (int c = 1; c <= v.geometry_setup.nch(1); ++c) v.spectrum_set.data(c, 1) = v.spectrum_set.totspc(c, 1);
        // Only the spectrum of this simulation is wanted, not the profiles it handed back.
        v.simulation.notes = SimulationNotes{};
    }
};

TEST(POSTPRO, SimulatedSpectrumGivesTheSampleBack) {
    MeasuredFilm f;
    simulate_and_write(f.v);
    const std::vector<Row> au = read_rows("aupr0101.dat", 7);
    const std::vector<Row> si = read_rows("aupr0102.dat", 7);
    ASSERT_GT(au.size(), 50u);
    ASSERT_GT(si.size(), 50u);
    int checked = 0;
    for (const Row& r : au) {
        if (r.depth > 10.0f && r.depth < 90.0f) {
            EXPECT_NEAR(r.percent, 100.0f, 2.0f) << r.depth;
            EXPECT_NEAR(r.nm, r.depth / 5.90f, 0.02f * r.nm) << r.depth;
            ++checked;
        }
        if (r.depth > 150.0f && r.depth < 3000.0f) {
            EXPECT_NEAR(r.percent, 0.0f, 1.0f) << r.depth;
        }
    }
    // Down to 1400e15 at/cm2 of Si (detected energies above about 300 keV).
    for (const Row& r : si) {
        if (r.depth > 150.0f && r.depth < 1400.0f) {
            EXPECT_NEAR(r.percent, 100.0f, 2.0f) << r.depth;
            ++checked;
        }
    }
    EXPECT_GT(checked, 40);
    // The profile begins at the surface channel (no detector width: w = 0) and goes down
    // into the sample.
    EXPECT_NEAR(au.front().depth, 0.0f, 2.0f);
    EXPECT_GT(au.back().depth, 1000.0f);
}

TEST(POSTPRO, LinesWithoutADenominatorAreLeftOut) {
    // The film has no atomic density: its depths have no nm value, and its lines (and the
    // extrapolated ones above the surface) are left out; nothing is written as Inf or NaN.
    MeasuredFilm f;
    f.v.sample_submolecule.moldens(1, 1) = 0.0f;
    simulate_and_write(f.v);
    const std::vector<Row> au = read_rows("aupr0101.dat", 7);
    ASSERT_FALSE(au.empty());
    for (const Row& r : au) {
        EXPECT_GT(r.depth, 95.0f);
        EXPECT_TRUE(std::isfinite(r.percent) && std::isfinite(r.nm)) << r.depth;
    }
}

TEST(POSTPRO, PointByPointRatioIsTheCrossSectionRatioInRisingEnergy) {
    struct Case {
        int skip_first, skip_last;
    };
    std::size_t all = 0;
    for (const Case c : {Case{0, 0}, Case{2, 3}}) {
        MeasuredFilm f;
        f.v.run_options.pbp_par = 1;
        f.v.run_options.pbp_file = "pbp";
        f.v.run_options.pbp_window(1) = c.skip_first;
        f.v.run_options.pbp_window(2) = c.skip_last;
        simulate_and_write(f.v);
        const auto rows = read_pairs("pbp0101.dat");
        ASSERT_GT(rows.size(), 5u);
        if (c.skip_first == 0) {
            all = rows.size();
        } else {
            EXPECT_EQ(rows.size(), all - 5);
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_NEAR(rows[i].second, 1.0f, 1e-4f) << i;
            if (i > 0) {
                EXPECT_GT(rows[i].first, rows[i - 1].first) << i;
            }
        }
    }
}

TEST(POSTPRO, NoProfilesUnlessAskedInTheFinalSimulation) {
    MeasuredFilm f;
    std::remove("aupr0101.dat");
    f.v.batch_entry.sample_option(1) = 0;
    simulate_and_write(f.v);
    EXPECT_FALSE(std::ifstream("aupr0101.dat").good());
    f.v.batch_entry.sample_option(1) = 1;
    f.v.simulation.flag_final = false;
    CALC_FUNCTION_IONG(f.v);
    EXPECT_TRUE(f.v.simulation.notes.tables.empty());
    write_simulation_notes(f.v, f.v.simulation.notes);
    EXPECT_FALSE(std::ifstream("aupr0101.dat").good());
}

}  // namespace
}  // namespace vlk
