// Which ordered element pairs (first event, second event) a double-scattering pass
// computes, along forward and along backward directions: from the layer order, without
// the weakest pairs when pairs are chosen by weight, and under the per-element codes.
#pragma once

#include "dscatt/ds_work.h"

namespace vlk {

// Fills prec_fwd, prec_bwd and allow1 for the current pass; with "nolow" writes the derived
// codes into calc_ds(iong, .).
void PRECEDENCES(Vlkcom& v, DsWork& w);

}  // namespace vlk
