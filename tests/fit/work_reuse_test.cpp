// An evaluation is a function of the set-up and the model alone. The annealing's threads
// hand each model to a work record that evaluated other models before, often several
// accepted moves away (other layer counts, compositions, calibrations): every model of a
// walk of accepted moves, evaluated on the walk's own work, gives the figure and the
// spectra that the same model gives on the fresh work of the sample's set-up, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <set>
#include <vector>

#include "fit/transit.h"
#include "simulation/objective.h"
#include "support/fitted_experiment.h"
#include "support/objective_sample.h"

namespace vlk {
namespace {

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// The spectra of the windows the figure reads, as bit patterns.
std::vector<std::uint32_t> window_bits(const SpectrumSet& spectra, const GeometrySetup& gs, int ngeom) {
    std::vector<std::uint32_t> b;
    for (int g = 1; g <= ngeom; ++g) {
        const ChannelSpan w = gs.window_span(g);
        for (int c = w.lo; c <= w.hi; ++c) b.push_back(bits(spectra.totspc(c, g)));
    }
    return b;
}

TEST(WorkReuse, EveryModelOfAWalkOfAcceptedMovesGivesTheFiguresOfAFreshWork) {
    constexpr int kSteps = 16;
    const std::pair<const char*, const char*> examples[] = {{"rbs", "ausio2si"}, {"ebs", "ausio2si"},
                                                            {"erda", "erda"},    {"ndp", "b10si"},
                                                            {"nra", "lif"},      {"nrp", "al27pg"}};
    for (const auto& [folder, batch] : examples) {
        SCOPED_TRACE(folder);
        testing::ObjectiveSample s(folder, batch);
        Vlkcom& v = s.v;
        RunOptions& ro = v.run_options;
        ro.fit_nlayers = ro.fit_thickness = ro.fit_composition = 1;
        v.sample.layer_limit = v.sample.nlay + 3;
        testing::fit_experiment_parameters(v);
        v.fit_flags.calib_moves_on = true;
        v.fit_run.var = 1.0f;
        const int ngeom = v.sizing.ngeom(v.isample);

        // The fresh work: what the sample's set-up left in the state's work, tables and results.
        const SpectrumWork start_work = v;
        const DerivedTables start_derived = v.derived_tables;
        const SpectrumSet start_spectra = v.spectrum_set;
        FArray<bool, 1> every;
        every.allocate("every", ngeom);
        every.fill(true);

        std::set<int> layer_counts;
        for (int step = 0; step < kSteps; ++step) {
            SCOPED_TRACE(step);
            TRANSIT(v);
            TRANSIT_CALIB(v);
            layer_counts.insert(v.sample.nlay);
            const float used = testing::evaluate(v);

            SpectrumWork work = start_work;
            DerivedTables derived = start_derived;
            SpectrumSet spectra = start_spectra;
            PartialSpectra partials;
            const SampleObjective fresh{v, v, v, v.model(), v.latent, v.isample, work, derived, spectra, partials};
            const float own = NXRIDODA(fresh, ObjectiveFlags{every, ro.log_cutoff_sq, v.simulation.layer_penalty_ref});

            EXPECT_EQ(bits(used), bits(own)) << used << " on the walk's work, " << own << " on a fresh one";
            EXPECT_TRUE(window_bits(v.spectrum_set, v.geometry_setup, ngeom) ==
                        window_bits(spectra, v.geometry_setup, ngeom));
        }
        EXPECT_GT(layer_counts.size(), 1u) << "the walk must change the layer count for the test to hold";
    }
}

}  // namespace
}  // namespace vlk
