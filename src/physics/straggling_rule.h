// The energy-loss straggling rule: Bohr straggling, or Bohr straggling with the Chu
// correction, the effective charge and Yang's correlation term looked up in the
// per-spectrum straggling tables. The energy-spread code builds those tables; the rule
// lives here, below it, because the foil set-up uses it as well as the simulation.
#pragma once

#include "datamodel/vlkcom.h"

namespace vlk {

// Straggling variance (keV^2) of the particle of leg `leg` (1 beam, 2 detected particle)
// of spectrum g crossing nt (1e18 at/cm2) of element el (extended element index) at
// energy e keV. 0 for a neutral particle, a target of atomic number 0, or e <= 0.
float STRAGG2(const RunSettings& run, const SampleSetup& setup, int g, float e, float nt, int el, int leg);
inline float STRAGG2(const Vlkcom& v, int g, float e, float nt, int el, int leg) {
    return STRAGG2(v, v, g, e, nt, el, leg);
}

}  // namespace vlk
