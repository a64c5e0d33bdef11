// The view an evaluation of one spectrum receives: the set-up, the model and the run
// settings are const through it (a write does not compile), the work, the derived tables and
// the results are writable, and every part is the state's own record.
#include <gtest/gtest.h>

#include <concepts>
#include <functional>
#include <type_traits>

#include "datamodel/spectrum_evaluation.h"
#include "depth/depth_energies.h"
#include "depth/auto_sublayers.h"
#include "depth/depth_grid.h"
#include "depth/low_energy.h"
#include "depth/resonance.h"
#include "depth/slab_stopping.h"
#include "depth/spectrum_nrp.h"
#include "depth/stopping_lookup.h"
#include "elements/inclusion_density.h"
#include "elements/molecule_density.h"
#include "depth/straggling_tables.h"
#include "physics/xsec_tables.h"
#include "pixe/pixe_link.h"
#include "simulation/depth_profile_data.h"
#include "simulation/gamma_recursion.h"
#include "simulation/gamma_threads.h"
#include "simulation/objective.h"
#include "simulation/simulation_driver.h"
#include "simulation/spectrum_profiles.h"
#include "simulation/spectrum_rbs.h"
#include "simulation/spectrum_workers.h"
#include "simulation/verbose_table.h"
#include "simulation/yield_mapping.h"
#include "spread/inclusions.h"
#include "spread/roughness.h"
#include "spread/roughness_models.h"
#include "toolbox/interpreter.h"
#include "toolbox/random.h"

namespace vlk {
namespace {

// Whether an assignment to each kind of record compiles through a reference of type R.
template <class R>
concept geometry_assignable = requires(R r) { r.geometry_setup = r.geometry_setup; };
// Whether R holds the flags of the spectra to simulate (the fit's, not the set-up's).
template <class R>
concept holds_recalc_flags = requires(R r) { r.fit_flags.recalc(1); };
template <class R>
concept layer_assignable = requires(R r) { r.sample_layer.thick(1) = 0.0f; };
template <class R>
concept options_assignable = requires(R r) { r.run_options = r.run_options; };
template <class R>
concept work_assignable = requires(R r) { r.synthesis_memory(1).low_shift = 0; };
template <class R>
concept counts_assignable = requires(R r) { r.totspc(1, 1) = 0.0f; };
// A spread table or the double-scattering generation that a fit renews.
template <class R>
concept renewed_assignable = requires(R r) {
    r.depth_tables.depth(1, 1, 1, 1) = 0.0f;
    r.ds_tables.generation.renew();
};

using Ev = SpectrumEvaluation;

// The checks bite: through the whole state every one of these writes compiles.
static_assert(geometry_assignable<Vlkcom&> && holds_recalc_flags<Vlkcom&> && layer_assignable<Vlkcom&> &&
              options_assignable<Vlkcom&> && renewed_assignable<Vlkcom&>);

// Through the view the set-up, the renewed tables, the model and the run settings are read
// only.
static_assert(!geometry_assignable<decltype((std::declval<Ev&>().setup))>);
static_assert(!renewed_assignable<decltype((std::declval<Ev&>().renewed))>);
// The flags of the spectra to simulate are not part of the set-up: a fit that says what to
// simulate writes its own record.
static_assert(!holds_recalc_flags<decltype((std::declval<Ev&>().setup))>);
static_assert(!layer_assignable<decltype((std::declval<Ev&>().model))>);
static_assert(!options_assignable<decltype((std::declval<Ev&>().run))>);
// The set-up's cross-section tables among them: the screening factors and the cross sections
// (the built-in recoil table included) are made by the sample's set-up; an evaluation makes
// its own where the model moves them (DerivedTables).
template <class R>
concept screening_assignable = requires(R r) { r.xsec_table.screenin(1, 0, 1) = 1.0f; };
template <class R>
concept xsec_assignable = requires(R r) { r.xsec_table.ynr(1, 1, 1) = 1.0f; };
static_assert(screening_assignable<Vlkcom&> && !screening_assignable<decltype((std::declval<Ev&>().setup))>);
static_assert(xsec_assignable<Vlkcom&> && !xsec_assignable<decltype((std::declval<Ev&>().setup))>);

// The work and the results are written, through a const view too (as the objective's
// routines receive it).
static_assert(work_assignable<decltype((std::declval<const Ev&>().work))>);
static_assert(counts_assignable<decltype((std::declval<const Ev&>().spectra))>);

// The routines of the figure of merit take the view as const.
static_assert(std::is_invocable_v<decltype(&spectrum_figure_plain), const Ev&>);
static_assert(std::is_invocable_v<decltype(&spectrum_figure_log), const Ev&>);

// The synthesis of backscattering, recoil and reaction spectra from the depth grid on,
// the grid itself and the mappings take the view as const: they reach the set-up and the
// model through it, so they cannot write them.
static_assert(requires(const Ev& ev) { SPCTRM(ev); });
// The top of the spectrum path too: the dispatch by technique (which derives the model's
// tables into the view's), the depth pass and the layer compositions; a spectrum thread runs
// its evaluations through them on its own work.
static_assert(requires(const Ev& ev) {
    { simulate_technique(ev) } -> std::same_as<bool>;
    depth_pass(ev);
    MOLLAYERM(ev);
});
static_assert(requires(const Ev& ev) { SPCTRM_NRA(ev); });
static_assert(requires(const Ev& ev) { LAYERM(ev); });
static_assert(requires(const Ev& ev, float p) {
    EXPAND(ev, p, 1, 1);
    EXPANDAUTOL(ev, p, 1, 1);
    EXPANDNR(ev, p, 1, 1);
    WRITE_VERBOSITY3(ev, p, 1, 1);
});
// The energies of the grid (for spectra without the resonance-profiling terms), its
// stopping tables and the resonance averaging take the view too; the slab stopping reads
// the evaluation's records as const, from a view or from the state.
static_assert(requires(const Ev& ev, int pos) {
    EDOUT(ev);
    build_slab_stopping(ev);
    RESONANCE(ev, 2, 1, pos);
    SE(ev, 1, 100.0f, 2, 1);
});
// The excitation curve of a resonance scan, its slab terms and the grid refinement at the
// table energies take the view as well.
static_assert(requires(const Ev& ev) {
    SPCTRM_NRP(ev);
    resonance_profiling_terms(ev);
    LAYERMAUTO(ev);
});
// The low-energy pass takes the view: the spread tables it rebuilds are the work's, and its
// straggling and truncated-Gaussian steps read the evaluation's records as const.
static_assert(requires(const Ev& ev, const DetectedRange& r, float& x) {
    low_energy_beam(ev, r);
    low_energy_after_beam(ev, r);
    low_energy_reflection(ev, r);
    STRAGG2_LAYER(ev, 1, 100.0f, 2, 1.0f, 1);
    LOWE_DEPT(ev, 1, 2, 100.0f, x, x);
});
static_assert(std::is_convertible_v<const Vlkcom&, EvaluationReads> &&
              std::is_convertible_v<const Ev&, EvaluationReads>);
// Roughness and inclusions: the driver and every model take the view as const and write its
// work only; their lookups (energy-loss factors, inclusion stopping with the notes handed in,
// densities) read the records as const, so a const state serves them too.
static_assert(requires(const Ev& ev) {
    ROUGHNESS(ev);
    ROUGH_S(ev, 1);
    ROUGH_1(ev, 1);
    ROUGH_2(ev, 1);
    ROUGH_3(ev, 1);
    ROUGH_4(ev, 1);
    ROUGH_6(ev, 1);
    ROUGH_SPHERE(ev, 1);
    ROUGH_CYLINDER(ev, 1);
    DE_ROUGH_1(ev);
    DE_ROUGH_2(ev);
    DE_ROUGH_3(ev);
    DE_ROUGH_4(ev);
    DE_ROUGH_6(ev);
    DE_ROUGH_SPHERE(ev);
    DE_ROUGH_CYLINDER(ev);
    DS2(ev, 2, 1, 1);
    DE_DS2(ev, 2, 1);
});
static_assert(requires(const Vlkcom& v, SimulationNotes& notes) {
    EPSIL(v, 1, 2, 1);
    DE_EPSIL(v, 1, 2);
    SE_SPHERE(v, notes, 1, 10, 2, 1);
    SE_NONSPHERE(v, notes, 1, 10, 2, 1);
    DENS_VOID(v, 1);
    DENS_NONSPHERE(v, 1);
    DENS_SPHERE(v);
    DENS(v, 1);
    MOLATRHO_FULL(v, 1);
    LMED2_CYLINDER(v, 1, 1);
    A_V_SPHERE(v);
});

// The X-ray yields of a PIXE spectrum and the signal of a depth-profile spectrum are
// simulated on the view: the engine is reached through the const set-up, and each run's
// inputs and work belong to the evaluation.
static_assert(requires(const Ev& ev, const PixeLink& link, PixeRun& run) {
    CALL_ZORIXMAIN(ev);
    prepare_pixe_run(ev, link, run);
    SIMS(ev);
});
static_assert(!std::is_assignable_v<decltype((std::declval<Ev&>().setup.pixe_records.pixe_link->reference)), int>);

// The depth profiles of the final synthesis are read off the spectrum on the view; whether
// they are asked, and the depth of a detected energy, read the records as const.
static_assert(requires(const Ev& ev, const Vlkcom& v, float& x, int& flag) {
    POSTPRO(ev);
    depth_profiles_asked(ev, 1);
    depth_profiles_asked(v, 1);
    CHINTERP(ev, 1, 1, x, x, x, flag);
});

// The recursion over the thickness points of layers of gamma-distributed thickness runs on
// the sample's view, whose set-up and model are const (the points go into its work), and has
// no form that takes the whole state.
using Ob = SampleObjective;
static_assert(!geometry_assignable<decltype((std::declval<const Ob&>().setup))>);
static_assert(!renewed_assignable<decltype((std::declval<const Ob&>().renewed))>);
static_assert(!layer_assignable<decltype((std::declval<const Ob&>().model))>);
static_assert(requires(const Ob& ob, const StateSteps& steps, const std::function<void(float)>& leaf,
                       const FArray<bool, 1>& recalc) {
    INITIALISEVARS_GAMMA_IONG(ob, 1);
    for_each_thickness_combination(ob, 1, leaf);
    simulate_thickness_point(ob, 1, steps);
    accumulate_thickness_points(ob.spectra, ob.partials, ob, 1, 1.0f);
    RECURSIVECALL_CALC_FUNCTION_IONG(ob, 1, 1, steps);
    RECURSIVECALL_CALC_FUNCTION(ob, 1, steps);
    CLOSEVARS_GAMMA_IONG(ob, 1);
    simulate_thickness_points(ob, 1, steps);
    simulate_flagged(ob, recalc);
});
template <class R>
concept runs_the_recursion = requires(R r) {
    INITIALISEVARS_GAMMA_IONG(r, 1);
    RECURSIVECALL_CALC_FUNCTION_IONG(r, 1, 1);
    CLOSEVARS_GAMMA_IONG(r, 1);
};
static_assert(runs_the_recursion<const Ob&> && !runs_the_recursion<Vlkcom&>);

// Below the state's adapters (NXRIDODA, CALC_TOTSPC, simulate_spectrum, CALC_FUNCTION and
// CALC_FUNCTION_IONG on the state) the simulation of the flagged spectra, its spectrum
// threads, its thickness-point threads and the steps after each synthesis (noise, depth
// profiles) take the view, whose set-up, flags, model and run settings are const; beside it
// only what they write outside the view: the platform the thread count is read from (the
// pools are the view's work) and the run's random sequence the noise draws from. None of
// them accepts the whole state.
template <class R>
concept simulates_the_flagged = requires(R r, const FArray<bool, 1>& recalc, const CallerResources& res) {
    CALC_TOTSPC(r, recalc, res);
};
template <class R>
concept makes_the_steps = requires(R r, const CallerResources& res) {
    { state_steps(r, res, true) } -> std::same_as<StateSteps>;
};
template <class R>
concept enters_the_spectrum_threads = requires(R r, const FArray<bool, 1>& recalc, Platform& platform) {
    { simulate_flagged_in_threads(r, recalc, platform) } -> std::same_as<bool>;
    { evaluation_may_run_in_threads(r) } -> std::same_as<bool>;
};
template <class R>
concept enters_the_point_threads = requires(R r, Platform& platform) {
    { thickness_points_in_threads(r, 1, platform) } -> std::same_as<bool>;
};
template <class E>
concept adds_noise_and_profiles = requires(E e, RandomSeeds& random) {
    spectrum_noise_and_profiles(e, random, true);
    state_after_synthesis(e, random, true, true);
    state_noise(e, random);
};
static_assert(simulates_the_flagged<const Ob&> && !simulates_the_flagged<Vlkcom&>);
static_assert(makes_the_steps<const Ob&> && !makes_the_steps<Vlkcom&>);
static_assert(enters_the_spectrum_threads<const Ob&> && !enters_the_spectrum_threads<Vlkcom&> &&
              !enters_the_spectrum_threads<const Vlkcom&>);
static_assert(enters_the_point_threads<const Ob&> && !enters_the_point_threads<Vlkcom&>);
static_assert(adds_noise_and_profiles<const Ev&> && !adds_noise_and_profiles<Vlkcom&>);
// The steps refer to the view they are made on: not to a temporary one.
template <class R>
concept makes_steps_on_a_temporary_view = requires(R r, const CallerResources& res) {
    state_steps(sample_objective(r), res, true);
};
static_assert(!makes_steps_on_a_temporary_view<Vlkcom&>);
// The sample's view holds no flags of the spectra to simulate (they are handed in, read
// only); the pools of the threads are the view's work.
static_assert(!holds_recalc_flags<decltype((std::declval<const Ob&>().setup))> &&
              !holds_recalc_flags<const Ob&>);
static_assert(requires(const Ob& ob) { ob.work.simulation.worker_pool.workers.reset(); });
// The noise draws from the random sequence handed to it: the view's run settings hold the
// run's sequence as const, so nothing below the adapters draws from it through them.
template <class R>
concept draws_from = requires(R r) { RPOISSON(r.run_constants, 1.0f); };
static_assert(draws_from<Vlkcom&> && !draws_from<decltype((std::declval<const Ob&>().run))>);

// The cross-section lookups take the set-up and the derived tables as const.
static_assert(requires(const RunSettings& run, const SampleSetup& setup, const DerivedTables& derived, float& r) {
    INTERPOLATE_CROSSSECTION(run, setup, derived, 1, 1, 1.0f, 2.0f);
    CROSSSECTION_SCREENING(run, setup, derived, 1, 1, 1.0f, 2.0f, r, r);
});
// The depth formula is evaluated with the interpreter read only, on a stack of the caller's.
static_assert(requires(const InterpreterState& s, std::span<const float> x, std::span<float> stack) {
    EVALUATE(s, x, stack);
});

TEST(SpectrumEvaluation, ViewsTheStatesOwnRecordsOfTheSpectrum) {
    Vlkcom v;
    v.isample = 3;
    const SpectrumEvaluation ev = spectrum_evaluation(v, 2);
    EXPECT_EQ(ev.g, 2);
    EXPECT_EQ(ev.isample, 3);
    EXPECT_EQ(&ev.setup, &v.setup());
    EXPECT_EQ(&ev.renewed, &v.renewed());
    EXPECT_EQ(&ev.model, &v.model());
    EXPECT_EQ(&ev.run, static_cast<const RunSettings*>(&v));
    EXPECT_EQ(&ev.work, static_cast<SpectrumWork*>(&v));
    EXPECT_EQ(&ev.derived, &v.derived_tables);
    EXPECT_EQ(&ev.spectra, &v.spectrum_set);
    EXPECT_EQ(&ev.partials, &v.partial_spectra);
    EXPECT_EQ(&ev.latent, &v.latent);
}

}  // namespace
}  // namespace vlk
