// Reading a bundled example's geometry file as the per-sample initialisation does: header,
// keyword section, then the stopping options from a second pass over the file.
#pragma once

#include <gtest/gtest.h>

#include "datamodel/vlkcom.h"
#include "input/geometry_header.h"
#include "input/geometry_keywords.h"
#include "input/stopping_options.h"
#include "input/text_file.h"

namespace vlk::testing {

inline void read_example_geometry(Vlkcom& v, int g) {
    GeometrySetup& gs = v.geometry_setup;
    v.iong = g;
    gs.is_rbs(g) = gs.is_erda(g) = gs.is_nra(g) = gs.is_ndp(g) = gs.is_pixe(g) = false;
    auto geo = TextFile::open(v.batch_entry.geo_file(v.isample, g));
    ASSERT_NE(geo, nullptr);
    IREADGEO(v, *geo);
    const int header_lines = geo->line_number();
    READMS(v, *geo);
    auto again = TextFile::open(v.batch_entry.geo_file(v.isample, g));
    READMS_STOP(v, *again, header_lines);
}

}  // namespace vlk::testing
