// The energy-spread rows of the spectrum being synthesised with its roughness and
// inclusions (written by the roughness driver into the work record at the start of the
// synthesis): the readers of the tables take the widths and beam spreads from there
// instead of from the straggling tables, which stay as the straggling pass left them.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// True when element e's rows of spectrum g are held with roughness.
inline bool rough_rows_held(const SpectrumWork& work, int g, int e) {
    return work.depth_slab.rough_spectrum == g && g > 0 && work.depth_slab.rough_rows_on(e);
}

}  // namespace vlk
