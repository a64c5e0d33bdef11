// One evaluation of the objective function for the bundled RBS example as shipped (2027 keV
// 4He on Au/SiO2/Si, 8192 channels, straggling with depth and detector resolution on): the
// sample is set up as a simulation-only run sets it up, then every call re-simulates the
// spectrum and its figure of merit as a fit step does. Allocations per call are counted.
// BM_ObjectiveRbsExampleRough: the same with rough layers; BM_ObjectiveRbsExampleSummed: summed
// by 8 on reading.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "allocation_count.h"
#include "datamodel/vlkcom.h"
#include "example_folder.h"
#include "rbs_example.h"
#include "simulation/objective.h"
#include "simulation/spectrum_workers.h"
#include "spread/depth_convolution.h"

namespace {

// Times the objective on the example in the current folder.
void time_objective(benchmark::State& state) {
    const std::unique_ptr<vlk::Vlkcom> v = vlk::bench::rbs_example_sample(state);
    if (!v) return;
    const int ngeom = v->sizing.ngeom(1);
    float x2 = 0;
    vlk::NXRIDODA(*v, x2);
    const long before = vlk::bench::allocations();
    for (auto _ : state) {
        for (int g = 1; g <= ngeom; ++g) v->fit_flags.recalc(g) = true;
        vlk::NXRIDODA(*v, x2);
        benchmark::DoNotOptimize(x2);
    }
    state.counters["allocs_per_call"] = static_cast<double>(vlk::bench::allocations() - before) /
                                        static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["chi2"] = x2;
    state.counters["slabs"] = v->depth_slab.nslab;
}

void BM_ObjectiveRbsExample(benchmark::State& state) {
    vlk::bench::ExampleFolder folder("rbs");
    time_objective(state);
}
BENCHMARK(BM_ObjectiveRbsExample)->Unit(benchmark::kMillisecond);

// The same sample with all three layers rough (layer roughness of Gaussian thickness
// spread: 5 in the Au, 300 in the SiO2, 1000 in the Si, 1e15 at/cm2).
void BM_ObjectiveRbsExampleRough(benchmark::State& state) {
    vlk::bench::ExampleFolder folder("rbs");
    std::ofstream("ausio2si.str") << "1 100000\n3\nAu\n0 0\n0 0\nSiO2\n0 0\n0 0\nSi\n0 0\nS\n"
                                     "rough\n1 0 0\n0 0\n0 0\n0 0\n";
    std::ofstream("vlk.prf") << "3\n30 1 0 0 5\n6500 0 1 0 300\n20000 0 0 1 1000\n";
    time_objective(state);
}
BENCHMARK(BM_ObjectiveRbsExampleRough)->Unit(benchmark::kMillisecond);

// The same spectrum summed on reading: the geometry file asks for 1024 channels, so the
// 8192 of the data file are summed by 8 (simulated on the file's channels, then summed).
void BM_ObjectiveRbsExampleSummed(benchmark::State& state) {
    vlk::bench::ExampleFolder folder("rbs");
    std::ifstream in("rbs160.geo");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::ofstream("rbs160.geo") << "12 1024" << text.substr(text.find('\n'));
    time_objective(state);
}
BENCHMARK(BM_ObjectiveRbsExampleSummed)->Unit(benchmark::kMillisecond);

// The low-energy shift of the RBS example's spectrum alone, as one synthesis makes it: the
// shift started, one deposit's width noted for every channel from the first window's first
// channel to the gold's surface channel (the widths growing with depth, as the straggling
// does), and the shift settled. What each evaluation of the objective spends on the shift
// beside its deposits.
void BM_LowShiftRbsExample(benchmark::State& state) {
    vlk::bench::ExampleFolder folder("rbs");
    const std::unique_ptr<vlk::Vlkcom> v = vlk::bench::rbs_example_sample(state);
    if (!v) return;
    float x2 = 0;
    vlk::NXRIDODA(*v, x2);
    const vlk::SpectrumEvaluation ev = vlk::spectrum_evaluation(*v, 1);
    const int lo = vlk::synthesis_windows(ev).lo;
    int top = lo;
    for (int e = 1; e <= v->sizing.nels; ++e) top = std::max(top, v->derived_tables.surface_channel(e, 1));
    top = std::min(top, vlk::synthesis_channels(ev));
    const long before = vlk::bench::allocations();
    for (auto _ : state) {
        vlk::start_low_shift(ev);
        for (int c = lo; c <= top; ++c)
            vlk::ask_low_shift(ev, 2.0f + 8.0f * static_cast<float>(top - c) / static_cast<float>(top - lo + 1),
                               3.034854f, c);
        vlk::settle_low_shift(ev);
        benchmark::DoNotOptimize(v->synthesis_memory(1).low_shift);
    }
    state.counters["allocs_per_call"] = static_cast<double>(vlk::bench::allocations() - before) /
                                        static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["channels"] = top - lo + 1;
    state.counters["shift"] = v->synthesis_memory(1).low_shift;
}
BENCHMARK(BM_LowShiftRbsExample)->Unit(benchmark::kMicrosecond);

// The RBS example with three spectra of the sample (the measured one at three charges), the
// spectra simulated in state.range(0) threads (VLK_THREADS): the gain of the threads over
// the serial run on this machine. With `new_setup`, the spread tables count as renewed
// before every evaluation (as after a straggling refresh), so that every thread derives its
// spread tables again.
void time_three_spectra(benchmark::State& state, bool new_setup) {
    vlk::bench::ExampleFolder folder("rbs");
    std::ofstream("ausio2si.spc") << "rbs_2027keV_He_AuSiO2Si.dat 3.2 rbs160 ausio2si\n"
                                     "rbs_2027keV_He_AuSiO2Si.dat 2.5 rbs160\n"
                                     "rbs_2027keV_He_AuSiO2Si.dat 2.0 rbs160\n";
    ::setenv("VLK_THREADS", std::to_string(state.range(0)).c_str(), 1);
    const std::unique_ptr<vlk::Vlkcom> v = vlk::bench::rbs_example_sample(state);
    if (!v) return;
    const int ngeom = v->sizing.ngeom(1);
    float x2 = 0;
    for (int g = 1; g <= ngeom; ++g) v->fit_flags.recalc(g) = true;
    vlk::NXRIDODA(*v, x2);
    for (auto _ : state) {
        if (new_setup) v->depth_tables.generation.renew();
        for (int g = 1; g <= ngeom; ++g) v->fit_flags.recalc(g) = true;
        vlk::NXRIDODA(*v, x2);
        benchmark::DoNotOptimize(x2);
    }
    ::unsetenv("VLK_THREADS");
    state.counters["spectra"] = ngeom;
    state.counters["threads"] = vlk::spectrum_thread_count(*v);
    state.counters["chi2"] = x2;
}

void BM_ObjectiveRbsThreeSpectra(benchmark::State& state) { time_three_spectra(state, false); }
void BM_ObjectiveRbsThreeSpectraNewSetup(benchmark::State& state) { time_three_spectra(state, true); }
BENCHMARK(BM_ObjectiveRbsThreeSpectra)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ObjectiveRbsThreeSpectraNewSetup)->Arg(3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
