// Reading a bundled example as a run reads it: the run options, the batch file and the
// sizing of sample 1 (start_example), then what the per-sample initialisation reads before
// the simulation: structure, element data, every geometry file, the measured spectra and
// the profile (read_example_inputs). The example's folder must be the current one.
#pragma once

#include <gtest/gtest.h>

#include "control/batch_file.h"
#include "control/command_line.h"
#include "control/fundamental.h"
#include "control/sample_sizing.h"
#include "datamodel/batch_tables.h"
#include "datamodel/vlkcom.h"
#include "elements/element_table.h"
#include "input/geometry_header.h"
#include "input/geometry_keywords.h"
#include "input/measured_spectra.h"
#include "input/profile_file.h"
#include "input/stopping_options.h"
#include "input/structure_init.h"
#include "input/text_file.h"
#include "control/spectrum_selection.h"

namespace vlk::testing {

inline void start_example(Vlkcom& v) {
    FUNDAMENTAL(v);
    READTCN(v, {"ausio2si", "0", "0", "1", "0", "0", "0"});
    ALLOC_VARS_0(v);
    SPEC(v);
    v.isample = 1;
    ALLOC_VARS(v);
}

// Spectrum g's geometry file: header, keyword section, then the stopping options from a
// second pass over the file.
inline void read_example_geometry(Vlkcom& v, int g) {
    GeometrySetup& gs = v.geometry_setup;
    select_spectrum(v, g);
    gs.is_rbs(g) = gs.is_erda(g) = gs.is_nra(g) = gs.is_ndp(g) = gs.is_pixe(g) = false;
    auto geo = TextFile::open(v.batch_entry.geo_file(v.isample, g));
    ASSERT_NE(geo, nullptr);
    IREADGEO(v, *geo);
    const int header_lines = geo->line_number();
    READMS(v, *geo);
    auto again = TextFile::open(v.batch_entry.geo_file(v.isample, g));
    READMS_STOP(v, *again, header_lines);
}

inline void read_example_inputs(Vlkcom& v) {
    INITSTRUCTURE(v);
    BUFFERS(v);
    ISOTOPES(v, v.run_options.isotopic_distribution == 1);
    v.sizing.nelstot = v.sizing.nels;
    for (int g = 1; g <= v.sizing.ngeom(1); ++g) read_example_geometry(v, g);
    READDATA(v);
    READPRF(v);
}

}  // namespace vlk::testing
