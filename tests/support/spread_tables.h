// Spread tables that a test writes into the set-up by hand, made the model's as the set-up
// makes them: recorded with the model's detector FWHM and derived for every spectrum.
#pragma once

#include "datamodel/vlkcom.h"
#include "physics/derived_tables.h"

namespace vlk::testing {

inline void take_spread_tables(Vlkcom& v) {
    for (int g = 1; g <= v.sizing.ngeom(v.isample); ++g) {
        for (int i = 1; i <= v.sizing.nels; ++i) record_spread_fwhm(v, g, i, v.depth_tables);
        build_spread_tables(v, v, v, g, v.derived_tables);
    }
}

}  // namespace vlk::testing
