// The objective function on 2000 keV 4He backscattered at 165 degrees from 100e15 at/cm2 of
// gold on silicon, 1024 channels of 2 keV, detector resolution on (and, in the second
// benchmark, energy-loss straggling with depth); ZBL 2000 stopping, slab
// step from the stopping (as the set-up makes it), Andersen screening. Every allocation
// made during the timed calls is counted through the replaced global operator new and
// reported per call.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "allocation_count.h"
#include "bench_state.h"
#include "control/fundamental.h"
#include "datamodel/alloc_blocks.h"
#include "datamodel/vlkcom.h"
#include "depth/straggling_tables.h"
#include "elements/data_files.h"
#include "physics/channels.h"
#include "physics/detector_response.h"
#include "physics/energy_limits.h"
#include "physics/kinematics.h"
#include "physics/stopping_tables.h"
#include "physics/xsec_tables.h"
#include "simulation/objective.h"
#include "spread/depth_convolution.h"
#include "spread/straggling.h"


namespace {

std::unique_ptr<vlk::Vlkcom> gold_on_silicon() {
    using namespace vlk;
    auto v = bench::one_spectrum_state(2, 1024, 2000);
    BatchEntry& b = v->batch_entry;
    for (auto* l : {&b.link1, &b.link2, &b.link3}) l->allocate("link", 1, 1);
    b.geo_file.allocate("geo_file", 1, 1);
    b.geo_file(1, 1) = "bench.geo";
    b.structure_file.allocate("structure_file", 1);
    b.structure_file(1) = "bench.str";

    GeometrySetup& g = v->geometry_setup;
    g.is_rbs(1) = true;
    g.geometry(1) = 1;
    for (int leg = 1; leg <= 2; ++leg) {
        g.z1(1, leg) = 2;
        g.m1(1, leg) = 4.002603f;
        g.ion_name(1, leg) = "4He";
    }
    FArray<float, 2>& p = v->geo_params.exp_par;
    p(exp_slot::kGain, 1) = 2.0f;
    p(exp_slot::kOffset, 1) = 0.0f;
    p(exp_slot::kCharge, 1) = 10.0f;
    p(exp_slot::kBeamEnergy, 1) = 2000.0f;
    p(exp_slot::kScatteringAngle, 1) = 165.0f;
    p(exp_slot::kIncidenceAngle, 1) = 0.0f;
    p(exp_slot::kFwhm, 1) = 15.0f;
    g.nch(1) = 1024;
    g.nroi(1) = 1;
    g.roi_lo(1, 1) = 1;
    g.roi_hi(1, 1) = 1024;
    g.xnnstop(1) = 2000.0f * 1.05f / 1000.0f;
    g.scross(1) = 2000.0f * 1.05f / 1000.0f;
    v->fit_flags.recalc(1) = true;
    v->ds_setup.screen_code(1) = Screening::kAndersen;
    v->spread_setup.stragg_state(1) = StragglingState::kDetector;
    v->run_options.xdminx = 20.0f;
    v->run_options.x2_plain = true;
    v->simulation.layer_penalty_ref = 100.0f;

    const int z[] = {79, 14};
    const float m[] = {196.96657f, 28.0855f};
    for (int i = 1; i <= 2; ++i) {
        v->sample_element.z2(i) = z[i - 1];
        v->sample_element.m(i) = m[i - 1];
        v->sample_element.el_name(i) = i == 1 ? "Au" : "Si";
        v->sample_element.nisot(i) = 1;
        v->sample_element.MIST(i, 1) = m[i - 1];
        v->sample_element.ABUN(i, 1) = 1.0f;
        DATAIN(*v, v->iong, z[i - 1], m[i - 1], i);
        for (int leg = 1; leg <= 2; ++leg) {
            v->stopping_set.stop_model(1, leg, i) = StoppingModel::kZbl2000;
            v->stopping_set.scalese(1, i, leg) = 1.0f;
        }
        v->depth_tables.depth_mode(1, i) = DepthMode::kDetector;
    }
    NDATAIN(*v);
    load_stopc(*v);
    // Two molecules, Au and Si, one layer of each.
    v->sample.nlay = 2;
    for (int mol = 1; mol <= 2; ++mol) {
        v->sample_molecule.nsubmol(mol) = 1;
        v->sample_submolecule.nelsubmol(mol, 1) = 1;
        v->sample_submolecule.molsubcomp(mol, 1) = 1.0f;
        v->sample_submolecule.molcomp(mol, 1, 1) = 1.0f;
        v->sample_submolecule.molcomp_el(mol, 1, 1) = mol;
        v->sample_layer.atconc(mol, mol) = 1.0f;
    }
    v->sample_layer.thick(1) = 100.0f;
    v->sample_layer.thick(2) = 50000.0f;

    IANGLE_ONCE(*v);
    IANGLE(*v);
    IKINEM_SIGMA_ONCE(*v);
    IKINEM_SIGMA(*v);
    ISTOP(*v);
    EMINEDOUT(*v);
    for (int e = 1; e <= 2; ++e) CALC_SCREENING(*v, e);
    XFINMAX(*v, 1);
    ICONV(*v, v->iong);
    for (int c = 1; c <= 1024; ++c) v->fit_target.mcmcvar(c, 1) = 1.0f;
    return v;
}

// Times the objective function on the state, after one warm-up call that brings the
// scratch tables to their size; reports the allocations per call and the counts.
void time_objective(benchmark::State& state, vlk::Vlkcom& v) {
    float x2 = 0;
    vlk::NXRIDODA(v, x2);
    const long before = vlk::bench::allocations();
    for (auto _ : state) {
        v.fit_flags.recalc(1) = true;
        vlk::NXRIDODA(v, x2);
        benchmark::DoNotOptimize(x2);
    }
    const long allocations = vlk::bench::allocations() - before;
    state.counters["allocs_per_call"] =
        static_cast<double>(allocations) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    double total = 0;
    for (int c = 1; c <= 1024; ++c) total += v.spectrum_set.totspc(c, 1);
    state.counters["counts"] = total;
    state.counters["slabs"] = v.depth_slab.nslab;
}

void BM_SimulateAuSi(benchmark::State& state) {
    auto v = gold_on_silicon();
    time_objective(state, *v);
    state.counters["sublayer_step"] = v->geometry_setup.sublayer_step(1);
}
BENCHMARK(BM_SimulateAuSi)->Unit(benchmark::kMillisecond);

// The same with energy-loss straggling (Chu and Yang's corrections): the spread tables are
// built once, as a fit builds them per temperature, and every call convolves with depth.
void BM_SimulateAuSiStraggling(benchmark::State& state) {
    auto v = gold_on_silicon();
    v->spread_setup.stragg_state(1) = vlk::StragglingState::kStraggling;
    v->spread_setup.stragg_model(1) = vlk::StragglingModel::kChuYang;
    v->spread_setup.f_strag(1) = 1.0f;
    v->spread_setup.tschalar_on(1) = true;
    for (int e = 1; e <= 2; ++e) v->depth_tables.depth_mode(1, e) = vlk::DepthMode::kComputed;
    vlk::ZETA4STRAGG(*v, v->iong);
    vlk::STRAGGLING(*v, v->iong);
    time_objective(state, *v);
}
BENCHMARK(BM_SimulateAuSiStraggling)->Unit(benchmark::kMillisecond);

}  // namespace
