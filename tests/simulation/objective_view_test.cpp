// The sample's objective on a view (what a thread that owns only a model, a work, derived
// tables and results evaluates on a set-up it shares) gives the figure and the spectra of the
// objective on the whole state bit for bit (layers of gamma-distributed thickness included),
// reads the flags a fit changes during a temperature from its arguments, not from the set-up
// or the run settings, and cannot write the set-up, the model or the run settings.
#include <gtest/gtest.h>

#include <bit>
#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "simulation/objective.h"
#include "support/objective_sample.h"

namespace vlk {
namespace {

template <class R>
concept setup_assignable = requires(R r) { r.geometry_setup.nch(1) = 0; };
template <class R>
concept model_assignable = requires(R r) { r.sample_layer.thick(1) = 0.0f; };
template <class R>
concept run_assignable = requires(R r) { r.run_options.log_cutoff_sq = 0.0f; };
template <class R>
concept work_assignable = requires(R r) { r.synthesis_memory(1).low_shift = 0; };

using Ob = SampleObjective;
static_assert(setup_assignable<Vlkcom&> && model_assignable<Vlkcom&> && run_assignable<Vlkcom&>);
static_assert(!setup_assignable<decltype((std::declval<const Ob&>().setup))>);
static_assert(!model_assignable<decltype((std::declval<const Ob&>().model))>);
static_assert(!run_assignable<decltype((std::declval<const Ob&>().run))>);
static_assert(work_assignable<decltype((std::declval<const Ob&>().work))>);
static_assert(!std::is_assignable_v<decltype((std::declval<const ObjectiveFlags&>().recalc(1))), bool>);
static_assert(requires(const Ob& ob, const ObjectiveFlags& f) {
    { NXRIDODA(ob, f) } -> std::same_as<float>;
});

struct Case {
    const char* name;
    const char* folder;
    const char* batch;
    std::vector<std::pair<std::string, std::string>> files;
};

std::vector<Case> cases() {
    return {{"rbs", "rbs", "ausio2si", {}},
            {"ebs", "ebs", "ausio2si", {}},
            {"nra", "nra", "lif", {}},
            {"nrp", "nrp", "al27pg", {}},
            {"pixe", "pixe", "steel", {}},
            {"erda", "erda", "erda", {}},
            // The third spectrum is added into the first.
            {"three-linked-spectra", "rbs", "ausio2si", {{"ausio2si.spc", testing::kThreeRbsSpectra}}},
            // The gold layer's thickness gamma-distributed (width 12 of 30): the view
            // averages over the thickness points in its own work, the moved model's layer
            // among them.
            {"gamma-thickness",
             "rbs",
             "ausio2si",
             {{"ausio2si.str", "1 100000\n3\nAu\n0 0\n0 0\nSiO2\n0 0\n0 0\nSi\n0 0\nS\nrough\n1 0 0\n0 0\n0 0\n0 0\n"},
              {"vlk.prf", "3\n30 1 0 0 12\n6500 0 1 0 0\n20000 0 0 1 0\n"}}}};
}

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

bool same_bits(const FArray<float, 2>& a, const FArray<float, 2>& b) {
    if (a.flat().size() != b.flat().size()) return false;
    for (std::size_t i = 0; i < a.flat().size(); ++i)
        if (bits(a.flat()[i]) != bits(b.flat()[i])) return false;
    return true;
}

// The state's objective and the view's on a moved model, each on its own work: plain
// squares, then the damped figure with a layer penalty, whose cut-off and reference the view
// takes from its flags while the state's run settings and work hold others.
TEST(ObjectiveView, GivesTheStateObjectiveBitForBitFromItsOwnWorkAndFlags) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        testing::ObjectiveSample sample(c.folder, c.batch, c.files);
        Vlkcom& v = sample.v;
        testing::evaluate(v);
        // A thread's own records, taken from the state after the set-up.
        Vlkcom own = v;
        FittedModel model = v.model();
        model.sample_layer.thick(1) *= 1.1f;
        v.model() = model;
        for (const bool damped : {false, true}) {
            SCOPED_TRACE(damped ? "damped" : "plain");
            if (damped) {
                v.run_options.x2_plain = false;
                v.run_options.log_cutoff_sq = 4.0f;
                v.simulation.layer_penalty_ref = 90.0f;
                v.run_options.schedule.layer_penalty = 5.0f;
            }
            const float state = testing::evaluate(v);
            ObjectiveFlags flags = objective_flags(v);
            // What the view must not read: the state's cut-off and its own work's reference.
            const float cutoff = v.run_options.log_cutoff_sq;
            v.run_options.log_cutoff_sq = 1.0e30f;
            own.simulation.layer_penalty_ref = 0.0f;
            const SampleObjective ob{v, v, v, model, v.latent, v.isample, own, own.derived_tables, own.spectrum_set,
                                     own.partial_spectra};
            const float view = NXRIDODA(ob, flags);
            v.run_options.log_cutoff_sq = cutoff;
            EXPECT_EQ(bits(view), bits(state));
            EXPECT_TRUE(same_bits(own.spectrum_set.totspc, v.spectrum_set.totspc));
            for (int g = 1; g <= v.sizing.ngeom(1); ++g) EXPECT_EQ(bits(own.spectrum_set.chig(g)), bits(v.spectrum_set.chig(g)));
            EXPECT_TRUE(own.spectrum_set.PIXEFIT == v.spectrum_set.PIXEFIT);
        }
    }
}

}  // namespace
}  // namespace vlk
