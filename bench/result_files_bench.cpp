// All result files of a sample of three layers and one 1024-channel RBS spectrum, written
// into a temporary folder: the cost of the results report, the depth profiles, the profile
// written back, the fit and the partial-spectra files of one simulation-only run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "datamodel/alloc_blocks.h"
#include "datamodel/vlkcom.h"
#include "output/write.h"
#include "control/spectrum_selection.h"

namespace {

// Builds the state by hand instead of reading input files. The order matters: limits and counts
// come first, then ALLOC_VARS_1 and ALLOC_VARS_2, and only then the values of arrays that those
// two calls allocate, such as nch, thick and totspc.
std::unique_ptr<vlk::Vlkcom> make_sample() {
    auto v = std::make_unique<vlk::Vlkcom>();
    vlk::RunConstants& rc = v->run_constants;
    rc.maxlay = 100;
    rc.maxsubmol = 10;
    rc.maxfoillay = 10;
    rc.npargeo = 11;
    rc.maxnr = 100;
    rc.maxstopfile = 100;
    rc.nfoil_energies = 10;
    rc.max_gamma_points = 10;
    rc.short_name = "VLK";
    vlk::Sizing& s = v->sizing;
    s.nspec = 1;
    s.ngeom.allocate("ngeom", 1);
    s.ngeom(1) = 1;
    s.nels = s.nelstot = s.nelstot_final = 3;
    s.nmols = 3;
    s.nchcompr_max = s.nch_original = 1024;
    s.inlays = s.icross = s.innstop = s.nzeta = 100;
    v->isample = 1;
    select_spectrum(*v, 1);
    // These few arrays are allocated here directly, each with extent 1 for the single sample and
    // its single spectrum.
    v->geometry_setup.nmols_stop.allocate("nmols_stop", 1);
    v->batch_entry.sample_option.allocate("sample_option", 1);
    v->batch_entry.structure_file.allocate("structure_file", 1);
    v->batch_entry.geo_file.allocate("geo_file", 1, 1);
    v->batch_entry.data_format_code.allocate("data_format_code", 1);
    v->batch_entry.link1.allocate("link1", 1, 1);
    vlk::ALLOC_VARS_1(*v);
    vlk::ALLOC_VARS_2(*v);
    v->run_options.batch_file = "bench.spc";
    // The C array counts from 0 and the records from 1, hence names[m - 1]. Each molecule has one
    // submolecule made of one element.
    const char* names[] = {"Au", "O", "Si"};
    for (int m = 1; m <= 3; ++m) {
        v->sample_molecule.molname(m) = names[m - 1];
        v->sample_element.el_name(m) = names[m - 1];
        v->sample_molecule.nsubmol(m) = 1;
        v->sample_submolecule.nelsubmol(m, 1) = 1;
        v->sample_submolecule.moldens(m, 1) = 5;
        v->sample_submolecule.molsubcomp(m, 1) = 1;
        v->sample_element.m(m) = 20;
    }
    v->sample.nlay = 3;
    // Layer l holds molecule l alone: layer 2, for example, is 200 thick with fraction 1 of
    // molecule 2.
    for (int l = 1; l <= 3; ++l) {
        v->sample_layer.thick(l) = 100.0f * static_cast<float>(l);
        v->sample_layer.atconc(l, l) = 1;
    }
    vlk::GeometrySetup& g = v->geometry_setup;
    g.nch(1) = 1024;
    g.is_rbs(1) = true;
    g.xcmprfct(1) = 1;
    g.nroi(1) = 1;
    g.roi_lo(1, 1) = 1;
    g.roi_hi(1, 1) = 1024;
    v->detector_setup.omega(1) = 1;
    v->pileup_setup.live_real(1) = 1;
    v->spread_setup.tschalar_on(1) = true;
    // The simulated total lies 0.5 above the data in every channel: channel 10 holds 10 and 10.5.
    // The partial spectra are flat at 1, 2 and 3 and do not add up to that total.
    for (int c = 1; c <= 1024; ++c) {
        v->spectrum_set.data(c, 1) = static_cast<float>(c);
        v->spectrum_set.totspc(c, 1) = static_cast<float>(c) + 0.5f;
        for (int k = 1; k <= 3; ++k) v->partial_spectra.partial(k, c, 1) = static_cast<float>(k);
    }
    return v;
}

void BM_WriteAllResultFiles(benchmark::State& state) {
    // The process id keeps the folders of benchmarks running at the same time apart.
    const auto dir = std::filesystem::temp_directory_path() / ("vlk_bench_write_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The current folder belongs to the whole process, so it is saved here and restored before the
    // temporary folder is removed; otherwise later benchmarks would start in a deleted folder.
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    // Built once outside the loop, so the timing covers WRITE alone; every iteration writes the
    // same state into the same folder.
    auto v = make_sample();
    for (auto _ : state) vlk::WRITE(*v, 0.0f, vlk::WriteOptions{.final_simulation = true});
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteAllResultFiles)->Unit(benchmark::kMicrosecond);

}  // namespace
