// One run of the X-ray yield engine, as every evaluation of a PIXE spectrum during a fit
// makes it: a two-layer sample of five elements under 3 MeV protons; and the copy of a PIXE
// sample's state that a thread of the simulation or of the annealing takes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "pixe/engine/entry.h"
#include "pixe/pixe_link.h"
#include "rbs_example.h"

namespace {

void BM_PixeEngineRun(benchmark::State& state) {
    using namespace vlk::zorix;
    const std::string data = std::string(VLK_BENCH_DATA) + "/";
    std::vector<int> z{26, 24, 28, 42, 14};
    std::vector<float> mass{55.847f, 51.996f, 58.69f, 95.94f, 28.086f};
    std::vector<float> amount{0.65f, 0.18f, 0.12f, 0.02f, 0.03f, 0, 0, 0, 0, 1};
    std::vector<float> thick{850, 1e5};
    std::vector<ElementResultRecord> results(z.size());
    ZorixInterface io;
    io.nlayers = 2;
    io.nelems = static_cast<int>(z.size());
    io.z = z;
    io.mass = mass;
    io.amount = amount;
    io.thick = thick;
    io.results = results;
    io.xener_file = data + "xener.dat";
    io.fck_file = data + "QV_PRA74.fck";
    io.xabs_file = data + "xabs.abs";
    io.calib_file = data + "sili_eff.dat";
    io.db_path = data;
    auto& e = io.experiment;
    e.ionSymbol = "H";
    e.Z1 = 1;
    e.A1 = 1;
    e.ionIsoMass = 1.008;
    e.beamEnergy = 3000;
    e.cosInc = 1;
    e.cosExit = 0.7071;
    e.cosRatio = 1 / 0.7071;
    e.finalEnergy = 100;
    e.solidAngleFrac = 1e-3;
    e.charge = 1;
    ZorixEngine engine;
    ZORIXMAIN(engine, io, 0);
    for (auto _ : state) {
        ZORIXMAIN(engine, io, 1);
        benchmark::DoNotOptimize(results[0].yield[1]);
    }
}
BENCHMARK(BM_PixeEngineRun)->Unit(benchmark::kMicrosecond);

// The bundled PIXE example's sample (steel under protons) set up for the objective, assigned
// to a state that holds an earlier copy: the engine's tables are shared, not copied.
void BM_StateCopyPixeExample(benchmark::State& state) {
    vlk::bench::ExampleFolder folder("pixe");
    const auto v = vlk::bench::rbs_example_state(
        state, [](vlk::Vlkcom& s) { vlk::testing::set_up_objective_sample(s, "steel"); });
    if (!v) return;
    vlk::Vlkcom copy = *v;
    for (auto _ : state) {
        copy = *v;
        benchmark::DoNotOptimize(copy.sample_layer.thick(1));
    }
}
BENCHMARK(BM_StateCopyPixeExample)->Unit(benchmark::kMillisecond);

// The PIXE part of that copy alone: the measured lines and the engine set up for the sample,
// which a copy shares (each evaluation runs the engine on work of its own).
void BM_PixeRecordsCopyPixeExample(benchmark::State& state) {
    vlk::bench::ExampleFolder folder("pixe");
    const auto v = vlk::bench::rbs_example_state(
        state, [](vlk::Vlkcom& s) { vlk::testing::set_up_objective_sample(s, "steel"); });
    if (!v) return;
    vlk::PixeRecords copy = v->pixe_records;
    for (auto _ : state) {
        copy = v->pixe_records;
        benchmark::DoNotOptimize(copy.pixe_mode);
    }
}
BENCHMARK(BM_PixeRecordsCopyPixeExample)->Unit(benchmark::kMicrosecond);

// One evaluation of the PIXE example's spectrum (the engine's run and the yields into the
// spectrum's slot), on the state as a fit evaluates it.
void BM_ObjectivePixeExample(benchmark::State& state) {
    vlk::bench::ExampleFolder folder("pixe");
    auto v = vlk::bench::rbs_example_state(
        state, [](vlk::Vlkcom& s) { vlk::testing::set_up_objective_sample(s, "steel"); });
    if (!v) return;
    for (auto _ : state) {
        vlk::CALL_ZORIXMAIN(*v, 1);
        benchmark::DoNotOptimize(v->spectrum_set.PIXEFIT(1, 1)[1]);
    }
}
BENCHMARK(BM_ObjectivePixeExample)->Unit(benchmark::kMicrosecond);

}  // namespace
