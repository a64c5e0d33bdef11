// One evaluation of the objective for a joint sample of RBS and a resonance scan: Al in Ti
// (500e15 at/cm2 Ti0.9Al0.1, then 400e15 and 600e15 Ti0.97Al0.03, on SiO2), 2000 keV 4He
// backscattered to 165 degrees (1024 channels, window 300-694), and a 61-point 27Al(p,g)
// scan from 985 to 1015 keV over the model resonance of examples/nrp (beam spread 1 keV
// FWHM, resonance width 0.1 keV). The sample is set up as a simulation-only run sets it up;
// every call then re-simulates both spectra and their figures as a step of the annealing
// does. BM_ObjectiveNrpScanAlone times the scan alone (the RBS spectrum left as it is), as
// after a move of the scan's own parameters; BM_ObjectiveNrpScanAveraged/f the same scan
// averaged by f (format line `32 61/f`), whose points are each the mean of the simulations of
// their f file points, so that it costs about as much as the unaveraged scan. Allocations per
// call are counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "allocation_count.h"
#include "datamodel/vlkcom.h"
#include "example_folder.h"
#include "rbs_example.h"
#include "simulation/objective.h"

namespace {

// The joint sample's files beside examples/nrp's cross section, in the current folder; the
// measured spectra are empty (the figure is then the simulation's own size).
void write_joint_sample(int averaged_by) {
    std::ofstream("joint.spc") << "rbs_ti.dat 10.0 rbs165 alti\nnrp_ti.dat 10.0 nrpti\n";
    std::ofstream("rbs165.geo") << "12\n300 694\n4He 4He\n2000\n15\nIBM\n0 165\n5\n2.0 0\n";
    const std::string format = averaged_by > 1 ? "32 " + std::to_string(64 / averaged_by) : "32";
    std::ofstream("nrpti.geo") << format << "\n1 61\n1H Al\n1000\n1.0 0.1\nIBM\n0 135\n100\n1 0\nAl al27pg_model.r33\n";
    std::ofstream("alti.str") << "1 100000\n3\nTi\n0 0\n0 0\nAl\n0 0\n0 0\nSiO2\n0 0\nS\n";
    std::ofstream("vlk.prf") << "4\n500 0.9 0.1 0\n400 0.97 0.03 0\n600 0.97 0.03 0\n30000 0 0 1\n";
    std::ofstream rbs("rbs_ti.dat");
    for (int c = 1; c <= 1024; ++c) rbs << c << ' ' << (c == 1 ? 1000 : 0) << '\n';
    std::ofstream nrp("nrp_ti.dat");
    for (int k = 0; k < 61; ++k) nrp << 985.0 + 0.5 * k << " 0\n";
}

void time_joint(benchmark::State& state, bool scan_alone, int averaged_by = 1) {
    vlk::bench::ExampleFolder folder("nrp");
    write_joint_sample(averaged_by);
    const std::unique_ptr<vlk::Vlkcom> v = vlk::bench::rbs_example_state(
        state, [](vlk::Vlkcom& w) { vlk::testing::set_up_objective_sample(w, "joint"); });
    if (!v) return;
    float x2 = 0;
    for (int g = 1; g <= 2; ++g) v->fit_flags.recalc(g) = true;
    vlk::NXRIDODA(*v, x2);
    const long before = vlk::bench::allocations();
    for (auto _ : state) {
        v->fit_flags.recalc(1) = !scan_alone;
        v->fit_flags.recalc(2) = true;
        vlk::NXRIDODA(*v, x2);
        benchmark::DoNotOptimize(x2);
    }
    state.counters["allocs_per_call"] = static_cast<double>(vlk::bench::allocations() - before) /
                                        static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["chi2"] = x2;
    // The scan's peak yield, to see that a faster scan gives the same curve.
    float peak = 0;
    for (int c = 1; c <= v->geometry_setup.nch(2); ++c) peak = std::max(peak, v->spectrum_set.totspc(c, 2));
    state.counters["scan_peak"] = peak;
    state.counters["scan_points"] = v->geometry_setup.nch(2);
}

// Hydrogen in SiNx:H by a model 1H(15N,ag)12C line (Breit-Wigner at 6385 keV, lab width 1.8
// keV, 130 mb/sr): layers of 60, 700 and 800e15 at/cm2 with 35, 20 and 10 % H (N 40, 45, 50 %,
// the rest Si) on 50,000e15 of Si, scanned from 6370 to 6798 keV in 108 points 4 keV apart,
// beam spread 3.0 keV FWHM, resonance width 1.8 keV, 135 degrees, 1257 msr, 1 uC a point.
// With deep_hydrogen a layer of 7,440e15 at/cm2 of pure 1H lies below the film, far below the
// depth the scan probes: a state the annealing met on the scan alone.
void write_h15n_sample(bool deep_hydrogen) {
    {
        std::ofstream r("h15n.r33");
        r << "Comment: model Breit-Wigner line\nVersion: R33\nSource: vlk bench\nName: vlk bench\n"
             "Reaction: 1H(15N,ag)12C\nDistribution: Energy\nMasses: 15.000, 1.000, 0.000, 16.000\n"
             "Zeds: 7, 1, 0, 8\nQvalue: 4965.00, 0.00, 0.00, 0.00, 0.00\nTheta: 0.00\n"
             "Sigfactors: 1.00, 0.00\nEnfactors: 1.00, 0.00, 0.00, 0.00\nUnits: mb\nData:\n";
        const double er = 6385, h = 0.9;
        auto line = [&](double x) { r << x << ", 0.0, " << 130 * h * h / ((x - er) * (x - er) + h * h) << ", 0.0\n"; };
        for (int k = 0; k < 90; ++k) line(er - 1000 + 10 * k);
        for (int k = 0; k < 90; ++k) line(er - 100 + k);
        for (int k = 0; k <= 200; ++k) line(er - 10 + 0.1 * k);
        for (int k = 11; k <= 100; ++k) line(er + k);
        for (int k = 11; k <= 100; ++k) line(er + 10 * k);
        r << "EndData:\n";
    }
    std::ofstream("h15n.spc") << "h15n.dat 1.0 h15n sinx\n";
    std::ofstream("h15n.geo") << "32\n1 1\n15N 1H\n6385\n3.0 1.8\nIBM\n0 135\n1257\n1 0\n1H h15n.r33\n";
    std::ofstream("sinx.str") << "1 100000\n3\nN\n0 0\n0 0\n1H\n0 0\n0 0\nSi\n0 0\nS\n";
    std::ofstream prf("vlk.prf");
    prf << (deep_hydrogen ? 5 : 4) << "\n60 0.40 0.35 0.25\n700 0.45 0.20 0.35\n800 0.50 0.10 0.40\n";
    if (deep_hydrogen) prf << "7440 0 1 0\n";
    prf << "50000 0 0 1\n";
    std::ofstream d("h15n.dat");
    for (int k = 0; k < 108; ++k) d << 6370 + 4 * k << " 0\n";
}

void time_h15n(benchmark::State& state, bool deep_hydrogen) {
    vlk::bench::ExampleFolder folder("nrp");
    write_h15n_sample(deep_hydrogen);
    const std::unique_ptr<vlk::Vlkcom> v = vlk::bench::rbs_example_state(
        state, [](vlk::Vlkcom& w) { vlk::testing::set_up_objective_sample(w, "h15n"); });
    if (!v) return;
    float x2 = 0;
    v->fit_flags.recalc(1) = true;
    vlk::NXRIDODA(*v, x2);
    const long before = vlk::bench::allocations();
    for (auto _ : state) {
        v->fit_flags.recalc(1) = true;
        vlk::NXRIDODA(*v, x2);
        benchmark::DoNotOptimize(x2);
    }
    state.counters["allocs_per_call"] = static_cast<double>(vlk::bench::allocations() - before) /
                                        static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["chi2"] = x2;
    float peak = 0, sum = 0;
    for (int c = 1; c <= v->geometry_setup.nch(1); ++c) {
        peak = std::max(peak, v->spectrum_set.totspc(c, 1));
        sum += v->spectrum_set.totspc(c, 1);
    }
    state.counters["scan_peak"] = peak;
    state.counters["scan_sum"] = sum;
}

void BM_ObjectiveRbsNrpJoint(benchmark::State& state) { time_joint(state, false); }
void BM_ObjectiveNrpScanAlone(benchmark::State& state) { time_joint(state, true); }
void BM_ObjectiveNrpScanAveraged(benchmark::State& state) {
    time_joint(state, true, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_ObjectiveRbsNrpJoint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectiveNrpScanAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectiveNrpScanAveraged)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
void BM_ObjectiveH15nScanTruth(benchmark::State& state) { time_h15n(state, false); }
void BM_ObjectiveH15nScanDeepHydrogen(benchmark::State& state) { time_h15n(state, true); }
BENCHMARK(BM_ObjectiveH15nScanTruth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectiveH15nScanDeepHydrogen)->Unit(benchmark::kMillisecond);

}  // namespace
