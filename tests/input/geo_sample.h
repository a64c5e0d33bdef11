// A sample of geometry files for the tests of the header reader: files written into a
// folder of their own, the batch tables pointing at them, and the per-sample set-up run in
// its order up to the header reads (first allocation block, channel counts, second block,
// resonance-profiling beam energies).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/alloc_blocks.h"
#include "input/channel_counts.h"
#include "input/geometry_header.h"
#include "input/nrp_energies.h"
#include "support/sample_setup.h"
#include "control/spectrum_selection.h"

namespace vlk::testing {

namespace fs = std::filesystem;

inline const fs::path kInputData = VLK_TEST_DATA;


// One spectrum: its geometry file and data file (full paths).
struct SpectrumFiles {
    std::string geo;
    std::string data;
};

struct GeoSampleOptions {
    int nels = 2;
    int max_channels = 1024;
    int fwhm_convolution = 0;
    int option_number = 0;  // 0: a simulation-only run
};

// Sample 1 of a batch of one, its spectra in the order given, sized by the channel-count
// pre-read. The console and the log go to the fake platform.
inline std::unique_ptr<Vlkcom> make_geo_sample(const std::vector<SpectrumFiles>& spectra,
                                               const GeoSampleOptions& o = {}) {
    const int ngeom = static_cast<int>(spectra.size());
    auto v = make_sample({ngeom, o.nels, o.nels, 1}, false);
    v->run_constants.pi = 3.14159265f;
    v->run_options.max_channels = o.max_channels;
    v->run_options.fwhm_convolution = o.fwhm_convolution;
    v->run_options.option_number = o.option_number;
    v->sizing.ngeomax = ngeom;
    BatchEntry& b = v->batch_entry;
    b.carga.allocate("carga", 1, ngeom);
    b.data_format_code.allocate("", ngeom);
    b.link1.allocate("", 1, ngeom);
    b.link2.allocate("", 1, ngeom);
    b.link3.allocate("", 1, ngeom);
    b.entry_name.allocate("", 1, ngeom);
    b.geo_file.allocate("", 1, ngeom);
    for (int g = 1; g <= ngeom; ++g) {
        b.geo_file(1, g) = spectra[static_cast<std::size_t>(g - 1)].geo;
        b.entry_name(1, g) = spectra[static_cast<std::size_t>(g - 1)].data;
    }
    GET_NCH_ORIGINAL(*v);
    ALLOC_VARS_2(*v);
    GET_E0_NRP(*v);
    return v;
}

// Reads the header of spectrum g as the per-sample set-up does; returns the open file,
// positioned where the keyword section begins.
inline std::unique_ptr<TextFile> read_header(Vlkcom& v, int g) {
    select_spectrum(v, g);
    GeometrySetup& gs = v.geometry_setup;
    gs.is_rbs(g) = gs.is_erda(g) = gs.is_nra(g) = gs.is_ndp(g) = gs.is_pixe(g) = false;
    auto file = TextFile::open(v.batch_entry.geo_file(1, g));
    EXPECT_NE(file, nullptr);
    IREADGEO(v, *file);
    return file;
}

}  // namespace vlk::testing
