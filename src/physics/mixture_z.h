// Effective atomic number of a mixture of the sample's elements, for scaling straggling
// with depth: the atomic numbers weighted by a power law in the atomic fractions.
#pragma once

#include <span>

#include "datamodel/vlkcom.h"

namespace vlk {

// (sum c(i) z2(i)^(23/15))^(15/23) over the sample's elements i = 1 .. nels; c(0) is
// element 1. The fractions are taken as they are (a sum below 1 lowers the result).
float ZEQ(const RunSettings& run, const SampleSetup& setup, std::span<const float> c);
inline float ZEQ(const Vlkcom& v, std::span<const float> c) { return ZEQ(v, v, c); }

}  // namespace vlk
